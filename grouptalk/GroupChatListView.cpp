#include "grouptalk/GroupChatListView.h"

#include <QResizeEvent>

#include "ui/RefreshListView.h"
#include "ui/RowsAtListWidth.h"
#include "ui/YmrRefreshTableHeaderView.h"

GroupChatListView::GroupChatListView(
    const QRect &frame, YmrRefreshTableHeaderDelegate *refreshDelegate, QWidget *parent)
    : GroupChatBaseView(parent)
{
    setGeometry(frame);
    m_tableView = new RefreshListView(this);
    m_tableView->setObjectName(QStringLiteral("groupChatMemberList"));
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setUniformItemSizes(true);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar stands beside the rows, never over them: the rows are laid out from the width
    // it leaves.
    m_tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette palette = m_tableView->palette();
    palette.setColor(QPalette::Base, Qt::white);
    m_tableView->setPalette(palette);
    m_tableView->setGeometry(rect());
    // A row and a swiped row's buttons end at the list's seen edge.
    keepRowsAtListWidth(m_tableView);
    m_tableView->addRefreshHeader(refreshDelegate)->refreshLastUpdatedDate();
}

void GroupChatListView::resizeEvent(QResizeEvent *)
{
    m_tableView->setGeometry(rect());
}
