/*
 * Keeps the member list stretched over the whole screen, from the constructor on and again at each
 * resize. The log widget is optional: once handed over it is given the list's size and hidden, and
 * later resizes carry it along, shown or not.
 */
#include "grouptalk/GroupChatViewController.h"

#include <QResizeEvent>

#include "grouptalk/GroupChatView.h"

GroupChatViewController::GroupChatViewController(GroupChatDelegate *delegate, QWidget *parent)
    : ViewController(QStringLiteral("GroupChatViewController"), parent)
{
    setObjectName(QStringLiteral("GroupChatViewController"));
    if (parent)
        resize(parent->size());
    m_groupChatView = new GroupChatView(rect(), delegate, this);
}

void GroupChatViewController::setLogView(QWidget *logView)
{
    m_logView = logView;
    if (!logView)
        return;
    logView->setGeometry(m_groupChatView->rect());
    logView->hide();
}

void GroupChatViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    m_groupChatView->setGeometry(rect());
    if (m_logView)
        m_logView->setGeometry(m_groupChatView->rect());
}
