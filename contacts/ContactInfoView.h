#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "contacts/ContactHeadView.h"
#include "contacts/MultiSelectNumView.h"
#include "models/ContactInfo.h"
#include "models/FriendInfo.h"
#include "ui/ActionSheet.h"
#include "ui/ViewController.h"

class QScrollArea;
class QVBoxLayout;
class AspectImageView;
class ImageButton;

// The detail screen of one person: an address-book contact, a friend, a contact who is a friend, or
// another user of the service. It calls, sends an SMS or the card, invites, keeps favourites, edits and
// deletes. The newest one is reachable through its current-instance slot. GUI thread only.
class ContactInfoView : public ViewController,
                        public ContactHeadViewDelegate,
                        public MultiSelectNumDelegate,
                        public ActionSheetDelegate
{
    Q_OBJECT
public:
    // The kinds of table section.
    static inline const QString kPhoneSection = QStringLiteral("HAVEPHONENUM");
    static inline const QString kFriendSection = QStringLiteral("FRIENDINFO");
    static inline const QString kGroupSection = QStringLiteral("GROUPINFO");
    struct Section
    {
        int rowCount = 0;
        QString cellType;
    };
    enum InfoType { ContactOnly = 0, FriendOnly = 1, ContactAndFriend = 2 };
    // What the next number chosen is for.
    enum ChosenFor { ForMessage = 0, ForCard = 1, ForInvitation = 2 };

    explicit ContactInfoView(QWidget *parent = nullptr);
    ~ContactInfoView() override;
    static ContactInfoView *current();

    // Configure before the screen shows.
    void showContact(const ContactInfoPtr &contact, const QString &name);
    void showFriend(const FriendInfoPtr &friendInfo, const QString &name, const QString &groupName);
    // A tap on a number asks first, because a call ends the running group talk.
    void setForibitCallFriend(bool forbid) { m_foribitCallfriend = forbid; }

    void refreshContactInfo();
    void reloadTable();

    // Opens a detail screen on the navigation stack of `from` (or alone when it has none).
    static ContactInfoView *pushContact(
        ViewController *from, const ContactInfoPtr &contact, const QString &name);
    static ContactInfoView *pushFriend(
        ViewController *from, const FriendInfoPtr &friendInfo, const QString &name, const QString &groupName);

    // The favourite pulse.
    static void AnimationWithView(QWidget *view);

    // What the screen holds and shows.
    ContactInfoPtr contactInfo() const { return m_contactInfo; }
    FriendInfoPtr friendInfo() const { return m_friendInfo; }
    int infoType() const { return m_infoType; }
    int viewtype() const { return m_viewtype; }
    bool isMyFriend() const { return m_isMyFriend; }
    bool isInviteFriend() const { return m_isInviteFriend; }
    int sendMessageOrShareNameCard() const { return m_sendMessageOrShareNameCard; }
    QList<Section> contactInfoArray() const { return m_contactInfoArray; }
    ContactHeadView *headView() const { return m_headView; }
    bool hasMoreButton() const;
    // The row widget at a section and row; nullptr outside the table.
    QWidget *rowAt(int section, int row) const;
    // The title (or shown number) of a row.
    QString rowTitle(int section, int row) const;

    // Row actions as a tap or a long press does them.
    void didSelectRow(int section, int row);
    void contactCellLongPress(int section, int row);
    // The message, card and invitation actions, the "more" sheets, back.
    void leftButtonClick();
    void rightButtonClick();
    void inviteFriend();
    void onEditContact();
    void onEditFriend();
    void goBack();

    // ContactHeadViewDelegate
    void collectionButtonClick(QAbstractButton *button) override;
    void inviteFriendButton(QAbstractButton *button) override;
    void headButtonClick(QObject *recognizer) override;
    // MultiSelectNumDelegate
    void GiveSelectedNum(const QString &number) override;
    void GiveSelectedNumName(const QString &, const QString &) override { }
    // ActionSheetDelegate
    void actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The invitation text: the configured share message and link, else the built-in one.
    static QString inviteSmsBody();

protected:
    // A tap on the group and company rows.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setContactInfoList();
    void initHeaderView();
    void fillHeaderPhoto(const UserBaseInfoPtr &profile);
    void loadLargePhoto(const UserBaseInfoPtr &profile, bool announce);
    void profileFetched(const UserBaseInfoPtr &profile, int errorCode);
    void setCollectionButton();
    QWidget *makeRow(int section, int row);
    QWidget *makePhoneRow(int row);
    QWidget *makeFriendRow(int row);
    QWidget *makeGroupRow(int row);
    QString groupNamesText() const;
    void callNumber(const QString &number, bool askFirst);
    void startCall(const QString &number);
    void sendSMS();
    void pushCardPicker(const QString &number, const QString &name);
    void addFriendInfo(const QVariant &object, const QVariantMap &userInfo);
    void editContact();
    void confirmDelete(bool contact);
    void deleteContact();
    void deleteFriend();
    void onTouchUsrHead();
    void showNumberChooser();
    UserBaseInfoPtr profile() const;
    QString rawNumberOfRow(int section, int row) const;

    ContactInfoPtr m_contactInfo;
    FriendInfoPtr m_friendInfo;
    QString m_showName;
    QString m_groupName;
    int m_infoType = ContactOnly;
    int m_viewtype = 0;
    bool m_isMyFriend = false;
    int m_recordId = 0;
    int m_numCount = 0;
    int m_sendMessageOrShareNameCard = ForMessage;
    bool m_foribitCallfriend = false;
    bool m_isInviteFriend = false;
    QString m_phoneNum;
    bool m_userBigImageHaveDoownloaded = false;
    bool m_hasMoreButton = false;
    // The sheet shown last: 0 the contact sheet, 1 the friend sheet.
    int m_sheetFlag = 0;
    AspectImageView *m_userHeadImageView = nullptr;
    QPointer<ContactHeadView> m_headView;
    QList<Section> m_contactInfoArray;
    QScrollArea *m_tableView = nullptr;
    QWidget *m_tableContent = nullptr;
    QVBoxLayout *m_tableLayout = nullptr;
    QList<QList<QWidget *>> m_rows;
};
