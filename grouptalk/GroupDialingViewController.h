#pragma once

#include "ui/ViewController.h"

class GroupChatDelegate;
class GroupDialingView;

// The invitation screen of a group call: who invites, to which group, refuse and accept. A child of
// the group-call controller, shown first when the user is invited. GUI thread only.
class GroupDialingViewController : public ViewController
{
    Q_OBJECT
public:
    explicit GroupDialingViewController(GroupChatDelegate *delegate, QWidget *parent = nullptr);

    // The inviter's name and the group, read again from the call.
    void refreshGroupDialingViewUserInfo();

    void viewDidLoad() override;
    GroupDialingView *groupGialingView() const { return m_groupGialingView; }
    GroupChatDelegate *delegate() const { return m_delegate; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    GroupChatDelegate *m_delegate = nullptr;
    GroupDialingView *m_groupGialingView = nullptr;
};
