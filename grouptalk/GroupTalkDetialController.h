#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include "contacts/SelectContactsView.h"
#include "grouptalk/GroupChatBL.h"
#include "grouptalk/GroupDetialHeadView.h"
#include "grouptalk/GroupObject.h"
#include "grouptalk/GroupTalkBL.h"
#include "grouptalk/MeetCallObject.h"
#include "grouptalk/ModifyGroupTalkInfoViewController.h"
#include "platform/TimerSource.h"
#include "ui/SwitchButton.h"
#include "ui/ViewController.h"

class AlertView;
class ElidingLabel;
class GroupDetailTitleView;

// One group's details: member grid, name, member limit, own nickname, do-not-disturb, the group call
// button and delete-and-quit. Read-only when opened from a running group call. GUI thread only.
class GroupTalkDetialController : public ViewController,
                                  public GroupHeaderViewDelegate,
                                  public ModifyGroupTalkInfoDelegate,
                                  public SelectContactsViewDelegate
{
    Q_OBJECT
public:
    explicit GroupTalkDetialController(
        const GroupObjectPtr &group, const QString &fromClassName = QString(), QWidget *parent = nullptr);
    ~GroupTalkDetialController() override;

    bool getShowAddAndCutButtonFlag() const { return m_fromClassName.isEmpty(); }
    GroupObjectPtr groupObject() const { return m_groupObj; }
    GroupDetialHeadView *grid() const { return m_grid; }
    // The whole value the row of this title shows (the row may shorten it with "…").
    QString rowValue(const QString &title) const;
    QPushButton *startButton() const { return m_startButton; }
    QPushButton *deleteButton() const { return m_deleteButton; }
    // Below 删除并退出 when the screen is scrolled to its end.
    static constexpr int kRoomBelowDelete = 16 + 80;
    SwitchButton *disturbSwitch() const { return m_switch; }

    // The own nickname row's text: group nickname, else profile nickname, else "我"; "" when not a member.
    static QString ownNickName(const GroupObjectPtr &group, const QString &loginUserId);

    void loadGroupInfoByGroupID(const QString &groupId);
    void startGroupChat();
    // Sends the do-not-disturb or a new name (the editor has put it on the group); a refusal puts the
    // previous state back, an unanswered change shows what the service holds. One change is out at a
    // time: one asked meanwhile goes when the answer is in, built from what the service holds then.
    void changeSucceed(bool isNameChange, const QString &previousName = QString());

    void headerTapToCell(const GroupMemberPtr &member) override;
    // The screen a tapped member opens: a friend's contact detail (found by number or by user id), the
    // user's own, else the member information screen. From a group call, a friend found by number is
    // marked so that calling him ends the group call.
    static ViewController *memberDetailScreen(const GroupMemberPtr &member, bool fromCall);
    void headerTapRemoveMember(const GroupMemberPtr &member) override;
    void headerViewBtnAdd() override;

    // The editors: the name row and the own nickname row open them.
    ModifyGroupTalkInfoViewController *openEditor(const QString &title);
    void changeGroupNameSucceed() override;
    void changeMyGroupNickNameSucceed() override;

    // The invite picker's confirmation: sends the picks when they fit under the member limit.
    void btnStartAction(const QList<PickerMember> &members, SelectContactsView *picker) override;
    void inviteFriend(const QList<PickerMember> &members);
    bool inviteFriendFlag() const { return m_inviteFriendFlag; }
    // The alert this screen shows now, if any.
    AlertView *currentAlert() const { return m_alert; }

    void viewDidLoad() override;
    GroupDetailTitleView *titleView() const { return m_titleView; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showTitle(const QString &text);
    void layoutTitleView();
    int memberLimit() const;
    void buildRows();
    void loadMeetCallArray();
    void showMeetMembers();
    QString startButtonText() const;
    void deleteGroupChat();
    void goBack();
    void showAlert(AlertView *alert);
    // True when the service's answer says the group is no longer the user's: the screen tells him and
    // goes back to the list, which reloads without it.
    bool leaveWhenGone(const GroupTalkBL::Error &error);
    // The next change asked for, when none is out.
    void sendWantedChange();
    void changeAnswered(const std::optional<QString> &sentName, bool sentReceive, const GroupTalkBL::Error &error);
    // After a change that got no answer: the name and switch the service holds, asked for until it
    // answers (a service coming back from a restart), and shown.
    void askWhatTheServiceHolds(int attempt);

    GroupDetailTitleView *m_titleView = nullptr;
    GroupObjectPtr m_groupObj;
    QString m_currentGroupID;
    QString m_fromClassName;
    QList<MeetCallObjectPtr> m_meetCallObjArr;
    QStringList m_meetUserIDs;
    std::shared_ptr<GroupTalkBL> m_groupBL;
    GroupChatBL m_chatBL;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    GroupDetialHeadView *m_grid = nullptr;
    SwitchButton *m_switch = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QHash<QString, ElidingLabel *> m_values;
    QPointer<AlertView> m_alert;
    bool m_inviteFriendFlag = false;
    bool m_isRemoveUser = false;
    // The opening fetch brought the group's members; a start asked before it waits for them.
    bool m_membersFetched = false;
    bool m_startWhenFetched = false;
    // What the open editor may change, to put back when the service refuses it.
    QString m_nameBeforeEdit;
    QString m_nickBeforeEdit;
    bool m_leaving = false;
    // Counts the changes sent from here, so that a fetch answered before one keeps it.
    quint64 m_changesMade = 0;
    // The name the service holds, as far as its answers tell; the group shows it and every change
    // carries it, but for the rename being sent.
    QString m_heldName;
    bool m_heldReceive = true;
    // What the user asked for and is not sent yet, and whether a change is out.
    std::optional<QString> m_nameWanted;
    bool m_switchWanted = false;
    bool m_changeOut = false;
    platform::CancellableTimer m_heldCheck;
};
