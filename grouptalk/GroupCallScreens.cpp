/*
 * Connects the group-call controller with its screens in both directions. Questions and actions
 * from a screen go through one ControllerDelegate per controller, which passes them on while the
 * controller lives. News from the controller reaches the screens through its signals, connected as
 * each screen is made. install() hands the three factories to GroupCallViews, so it has to run
 * before a view is asked for.
 */
#include "grouptalk/GroupCallScreens.h"

#include <QPointer>

#include "grouptalk/GroupCallViewController.h"
#include "grouptalk/GroupChatDelegate.h"
#include "grouptalk/GroupChatFootView.h"
#include "grouptalk/GroupChatHeadView.h"
#include "grouptalk/GroupChatLogView.h"
#include "grouptalk/GroupChatView.h"
#include "grouptalk/GroupChatViewController.h"
#include "grouptalk/GroupDialingViewController.h"

namespace {

// The screens' questions and actions, answered by the controller while it lives.
class ControllerDelegate : public QObject, public GroupChatDelegate
{
public:
    // The controller is the QObject parent: it owns this object, and delegateOf finds it again
    // among the controller's children.
    explicit ControllerDelegate(GroupCallViewController *controller)
        : QObject(controller)
        , m_c(controller)
    {
    }

    // Like the other actions below, this does nothing once the controller is gone.
    void acceptGroupChat() override
    {
        if (m_c)
            m_c->acceptGroupChat();
    }
    void refuseGroupChat() override
    {
        if (m_c)
            m_c->refuseGroupChat();
    }
    void levalGroupChat() override
    {
        if (m_c)
            m_c->levalGroupChat();
    }
    void groupChatInviteUser() override
    {
        if (m_c)
            m_c->groupChatInviteUser();
    }
    void showUserInfoByGroupMember(const GroupMemberPtr &member) override
    {
        if (m_c)
            m_c->showUserInfoByGroupMember(member);
    }
    void showGroupInfoByGroupID(const QString &groupId) override
    {
        if (m_c)
            m_c->showGroupInfoByGroupID(groupId);
    }
    void logCtrl() override
    {
        if (m_c)
            m_c->logCtrl();
    }
    void reCallUserByID(const QString &userId) override
    {
        if (m_c)
            m_c->reCallUserByID(userId);
    }
    // The callback is moved on to the controller. With the controller gone it is dropped uncalled,
    // so a caller must not count on an answer.
    void remoceUserByID(const QStringList &userIds, std::function<void(int)> removeBlock) override
    {
        if (m_c)
            m_c->remoceUserByID(userIds, std::move(removeBlock));
    }
    void setHandsFree(bool on) override
    {
        if (m_c)
            m_c->setHandsFree(on);
    }
    void setMicMute(bool mute) override
    {
        if (m_c)
            m_c->setMicMute(mute);
    }
    void proximityMonitorStart() override
    {
        if (m_c)
            m_c->proximityMonitorStart();
    }
    void proximityMonitorStop() override
    {
        if (m_c)
            m_c->proximityMonitorStop();
    }
    // As with removal, done is not called when the controller is gone.
    void loadGroupMeetData(std::function<void(int)> done) override
    {
        if (m_c)
            m_c->loadGroupMeetData(std::move(done));
    }

    QString getGroupTitle() const override
    {
        // The title and the inviter's name fall back to the base class's answer, so a screen still
        // has its default text. The other questions answer with an empty, null or false value.
        return m_c ? m_c->getGroupTitle() : GroupChatDelegate::getGroupTitle();
    }
    QString getGroupImagePath() const override { return m_c ? m_c->getGroupImagePath() : QString(); }
    QString getGroupChatInvitedName() const override
    {
        return m_c ? m_c->getGroupChatInvitedName() : GroupChatDelegate::getGroupChatInvitedName();
    }
    GroupObjectPtr getGroupChatObject() const override { return m_c ? m_c->getGroupChatObject() : nullptr; }
    QString getCurrentGroupID() const override { return m_c ? m_c->getCurrentGroupID() : QString(); }
    bool isCreater() const override { return m_c && m_c->isCreater(); }
    QList<ChatCellObjectPtr> getGroupMembers() const override
    {
        return m_c ? m_c->getGroupMembers() : QList<ChatCellObjectPtr>();
    }

private:
    QPointer<GroupCallViewController> m_c;
};

// Searches the children in turn and makes the delegate on the first request, so the dialing and
// the chat screen of one controller get the same object.
ControllerDelegate *delegateOf(GroupCallViewController *controller)
{
    // One answerer per controller, shared by its screens (no meta-object of its own, so no findChild).
    for (QObject *child : controller->children()) {
        if (auto *existing = dynamic_cast<ControllerDelegate *>(child))
            return existing;
    }
    return new ControllerDelegate(controller);
}

} // namespace

// Needs a non-null parent, whose size it copies.
QWidget *GroupCallScreens::makeDialingView(GroupCallViewController *controller, QWidget *parent)
{
    auto *screen = new GroupDialingViewController(delegateOf(controller), parent);
    // Sized before the view is loaded, so loading already sees the final size.
    screen->resize(parent->size());
    screen->loadViewIfNeeded();
    // Both the group's data and the inviter may become known after the screen is up, and either
    // one refreshes the same user info.
    QObject::connect(controller, &GroupCallViewController::groupObjectChanged, screen,
        &GroupDialingViewController::refreshGroupDialingViewUserInfo);
    QObject::connect(controller, &GroupCallViewController::inviterChanged, screen,
        &GroupDialingViewController::refreshGroupDialingViewUserInfo);
    return screen;
}

QWidget *GroupCallScreens::makeChatView(GroupCallViewController *controller, QWidget *parent)
{
    auto *screen = new GroupChatViewController(delegateOf(controller), parent);
    GroupChatView *view = screen->groupChatView();
    // The lambdas below hold the controller weakly and check it before use. They may hold view as
    // a plain pointer, because view is the receiver and the connection ends with it.
    QPointer<GroupCallViewController> c(controller);
    auto refresh = [view, c] {
        if (!c)
            return;
        view->setGroupChatMembers();
        view->setChatViewTitle(c->getGroupTitle());
    };
    // A change of rows refreshes the title as well as the members.
    QObject::connect(controller, &GroupCallViewController::rowsChanged, view, refresh);
    // New group data changes the title alone, so the member list is not rebuilt for it.
    QObject::connect(controller, &GroupCallViewController::groupObjectChanged, view, [view, c] {
        if (c)
            view->setChatViewTitle(c->getGroupTitle());
    });
    QObject::connect(controller, &GroupCallViewController::tip, view, &GroupChatView::setTipMessage);
    // The foot view is the receiver of these four, so its buttons follow the controller's state
    // and not just their own taps.
    QObject::connect(controller, &GroupCallViewController::userEnterGroupChatInFootView, view->chatFootView(),
        &GroupChatFootView::userEnterGroupChatInFootView);
    QObject::connect(controller, &GroupCallViewController::enterGroupChatFreeHand, view->chatFootView(),
        &GroupChatFootView::enterGroupChatFreeHand);
    QObject::connect(controller, &GroupCallViewController::micMuteChanged, view->chatFootView(),
        &GroupChatFootView::showMicMute);
    QObject::connect(controller, &GroupCallViewController::handsFreeChanged, view->chatFootView(),
        &GroupChatFootView::showHandsFree);
    // Alerts can be open in the list or in the head view, so both are told to close.
    QObject::connect(controller, &GroupCallViewController::closingAlerts, view, [view] {
        view->hideAlertView();
        view->chatHeadView()->hideAlertView();
    });
    return screen;
}

namespace {

QWidget *makeLogView(GroupCallViewController *controller, QWidget *parent)
{
    auto *log = new GroupChatLogView(parent);
    QObject::connect(controller, &GroupCallViewController::logTextAdded, log, &GroupChatLogView::settext);
    // The parent may be some other widget; the cast then gives null and the log is simply not
    // registered with a chat screen.
    if (auto *screen = qobject_cast<GroupChatViewController *>(parent))
        screen->setLogView(log);
    return log;
}

} // namespace

// Plain assignments that replace whatever factories were set before.
void GroupCallScreens::install()
{
    GroupCallViews &views = GroupCallViews::instance();
    views.dialingView = makeDialingView;
    views.chatView = makeChatView;
    views.logView = makeLogView;
}
