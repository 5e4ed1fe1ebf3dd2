#pragma once

#include <QPointer>
#include <QStringList>

#include "contacts/ContactTipsView.h"
#include "platform/gui/SmsComposer.h"
#include "settings/SmsBatchSender.h"
#include "settings/SmsInvitation.h"
#include "ui/ViewController.h"

class QLineEdit;
class QListWidget;
class QPushButton;

// "短信分享": the address-book numbers that are not friends', by section, to choose and invite by SMS.
// Thirty or more chosen numbers go out in batches of 30, each further batch after a confirmation.
// GUI thread only, like every screen.
class FriendRecommendView : public ViewController, public ContactTipsOwner
{
    Q_OBJECT
public:
    FriendRecommendView();
    ~FriendRecommendView() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void UpdateIPhoneContacts();
    void SelectAllAction();
    void leftBtn();
    void rightBtn();
    void setRightButton();
    void onGoBack();
    // "+": asks for a number; the answer comes later, through addNumber.
    void addNumToListClick();
    // The typed number of addNumToListClick: true when it was added.
    bool addNumber(const QString &number);
    void mySearchAction(const QString &text);
    void setSearchText(const QString &text);
    // A tap on a row of the list as shown now.
    void selectRow(int row);
    void gotoSMSUI();
    void sendMSGWithPerGroup();
    void messageComposeFinished(platform::SmsComposer::Result result);
    // The 40-point tip bar at the foot of the list.
    void addTipsView();
    QWidget *tipsTableView() const override;

    // Hands in a candidate list built elsewhere (on a worker); runs on the GUI thread.
    void setCandidates(const SmsEntries &entries);
    const SmsEntries &candidates() const { return _iphoneContacts; }
    QStringList chosenNumbers() const { return _listForSMS; }
    bool groupSend() const { return m_batches.groupSend(); }
    int currentMsgCount() const { return m_batches.currentMsgCount(); }
    bool rightTabSelected() const { return m_rightSelected; }
    QListWidget *tableView() const { return _tableView; }
    QLineEdit *searchBar() const { return _searchBar; }
    QPushButton *rightTabButton() const { return m_rightButton; }
    // The entry shown at a row (nullptr for a section header).
    std::shared_ptr<ShareAndNewSmsInfo2> entryAtRow(int row) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutList();
    void applyCandidates(const SmsEntries &entries);
    void reloadData();
    void initRightContents();
    void askForNextBatch();
    void alertClicked(int index);

    SmsEntries _iphoneContacts;
    SmsSections _tableContents;
    SmsSections _rightTableContents;
    SmsEntries _searchResults;
    QStringList _listForSMS;
    QStringList _keys;
    bool _bShowSearch = false;
    int _selectAllFlag = 0;
    SmsBatchSender m_batches;
    bool m_rightSelected = false;
    bool m_loaded = false;
    // A load handed in later than one still running on the worker wins over it.
    int m_loadGeneration = 0;
    QListWidget *_tableView = nullptr;
    QLineEdit *_searchBar = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_selectAll = nullptr;
    QPushButton *m_leftButton = nullptr;
    QPushButton *m_rightButton = nullptr;
    QWidget *m_tabbar = nullptr;
    QPointer<ContactTipsView> m_tips;
    QList<std::shared_ptr<ShareAndNewSmsInfo2>> m_rowEntries;
};
