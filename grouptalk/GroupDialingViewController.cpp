/*
 * Hosts the invitation view and keeps it the size of the controller. The view is made on load from
 * the delegate's current data, and a refresh pulls inviter and group from the delegate again.
 */
#include "grouptalk/GroupDialingViewController.h"

#include "grouptalk/GroupChatDelegate.h"
#include "grouptalk/GroupDialingView.h"

GroupDialingViewController::GroupDialingViewController(GroupChatDelegate *delegate, QWidget *parent)
    : ViewController(QStringLiteral("GroupDialingViewController"), parent)
    , m_delegate(delegate)
{
}

void GroupDialingViewController::viewDidLoad()
{
    m_groupGialingView = new GroupDialingView(rect(), m_delegate, this);
    m_groupGialingView->setDelegate(m_delegate);
}

void GroupDialingViewController::refreshGroupDialingViewUserInfo()
{
    // Until loading has run viewDidLoad, the view pointer used below is null.
    loadViewIfNeeded();
    if (!m_delegate)
        return;
    m_groupGialingView->headView()->setContactName(m_delegate->getGroupChatInvitedName());
    m_groupGialingView->centerView()->setGroupHeadImageAndName(m_delegate->getGroupChatObject());
}

void GroupDialingViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // A resize can come before loading.
    if (m_groupGialingView)
        m_groupGialingView->setGeometry(rect());
}
