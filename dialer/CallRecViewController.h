// "通话详情": one history group of the call history, with the person or friend it belongs to, the
// group's calls, and the call, copy, contact and delete actions.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>

#include <vector>

#include "models/CallRecord.h"
#include "models/FriendInfo.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/ViewController.h"

class AspectImageView;
class ContactHeadView;
class ContactInfo;
class ContactTelCell;
class QScrollArea;
class QVBoxLayout;

// GUI thread only, like every screen.
class CallRecViewController : public ViewController, public ActionSheetDelegate, public AlertViewDelegate
{
    Q_OBJECT
public:
    CallRecViewController();
    ~CallRecViewController() override;

    // Called before the screen is shown: the record, the number and the name as the row showed them.
    void showCallRecView(const CallRecord &record, const QString &contactNum, const QString &name);

    void viewDidLoad() override;
    void playAnimation(int minutes, double money);
    void onEditContact();
    void onTouchUsrHead();
    // The long press of the number row (the only row that answers one).
    void contactCellLongPress();
    void copyWith();
    void deleteCallRec();
    void didSelectNumberRow();

    void actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex) override;
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

    static QString separatephoneNumber(const QString &number);
    static QString getCallType(int callType);
    static QString ConvertDateToHour(qint64 tick);
    static QString ConvertSecondsAndDirToStr(int seconds);
    // The record list row's height, its scroll view's height and its content height for n records.
    static int recordRowHeight(int records, bool groupTalk);
    static int recordScrollHeight(int records);

    bool isGroupTalk() const;
    QString contactNum() const { return _contactNum; }
    int groupId() const { return m_groupId; }
    const std::vector<CallRecord> &dataArray() const { return _dataArray; }
    ContactHeadView *headView() const { return _headView; }
    ContactTelCell *numberRow() const { return m_numberRow; }
    QWidget *recordRow() const { return m_recordRow; }
    QScrollArea *recordScroll() const { return m_recordScroll; }
    AspectImageView *userHeadImageView() const { return _userHeadImageView; }
    bool bigImageHaveDownloaded() const { return _userBigImageHaveDoownloaded; }
    ActionSheet *sheet() const { return m_sheet; }
    QString phoneNum() const { return m_phoneNum; }

    static const QString kNoNumber;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildHeader();
    void loadPhoto();
    void buildNumberRow();
    void buildRecordRow();
    void goBack();
    bool hasCallableNumber() const;
    void startFreeCall(const QString &number);

    CallRecord _callrec;
    qint64 m_tick = 0;
    int m_groupId = 0;
    std::vector<CallRecord> _dataArray;
    QString _contactNum;
    QString _name;
    std::shared_ptr<ContactInfo> _contactInfo;
    int _recordId = 0;
    FriendInfoPtr friendinfo;
    QString m_phoneNum;
    QScrollArea *m_table = nullptr;
    QVBoxLayout *m_tableLayout = nullptr;
    ContactHeadView *_headView = nullptr;
    ContactTelCell *m_numberRow = nullptr;
    QWidget *m_recordRow = nullptr;
    QScrollArea *m_recordScroll = nullptr;
    AspectImageView *_userHeadImageView = nullptr;
    bool _userBigImageHaveDoownloaded = false;
    QPointer<ActionSheet> m_sheet;
};
