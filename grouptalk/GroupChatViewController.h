#pragma once

#include <QPointer>

#include "ui/ViewController.h"

class GroupChatDelegate;
class GroupChatView;

// The in-call screen of a group call: the member list with its head and foot bars over the whole
// screen, and the call log laid over it, hidden until asked for. The rules of the member rows live in
// the group call's session (GroupCallSession); this screen only holds and lays out what shows them.
// GUI thread only, like every screen.
class GroupChatViewController : public ViewController
{
    Q_OBJECT
public:
    explicit GroupChatViewController(GroupChatDelegate *delegate, QWidget *parent = nullptr);

    GroupChatView *groupChatView() const { return m_groupChatView; }
    QWidget *logView() const { return m_logView; }
    // The call log comes from its own factory, made over this screen after it.
    void setLogView(QWidget *logView);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    GroupChatView *m_groupChatView = nullptr;
    QPointer<QWidget> m_logView;
};
