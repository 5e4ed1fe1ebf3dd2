#include "grouptalk/GroupChatListView.h"

#include "ui/RefreshScrollArea.h"
#include "ui/YmrRefreshTableHeaderView.h"

GroupChatListView::GroupChatListView(
    const QRect &frame, YmrRefreshTableHeaderDelegate *refreshDelegate, QWidget *parent)
    : GroupChatBaseView(parent)
{
    setGeometry(frame);
    m_tableView = new RefreshScrollArea(this);
    m_tableView->setWidgetResizable(true);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setAutoFillBackground(true);
    QPalette palette = body->palette();
    palette.setColor(QPalette::Window, Qt::white);
    body->setPalette(palette);
    m_rowsLayout = new QVBoxLayout(body);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_rowsLayout->addStretch();
    m_tableView->setWidget(body);
    m_tableView->setGeometry(rect());
    m_tableView->addRefreshHeader(refreshDelegate)->refreshLastUpdatedDate();
}

void GroupChatListView::resizeEvent(QResizeEvent *)
{
    m_tableView->setGeometry(rect());
}
