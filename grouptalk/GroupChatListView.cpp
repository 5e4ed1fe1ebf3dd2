#include "grouptalk/GroupChatListView.h"

#include <QResizeEvent>
#include <QTimer>

#include "ui/RefreshListView.h"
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
    m_tableView->viewport()->installEventFilter(this);
    m_tableView->addRefreshHeader(refreshDelegate)->refreshLastUpdatedDate();
}

void GroupChatListView::resizeEvent(QResizeEvent *)
{
    m_tableView->setGeometry(rect());
}

// The rows are as wide as the list shows: when its width changes (its scroll bar comes or goes) they
// are laid out again, so that a row and a swiped row's buttons end at the list's seen edge.
bool GroupChatListView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tableView->viewport() && event->type() == QEvent::Resize) {
        auto *resize = static_cast<QResizeEvent *>(event);
        // After the layout that may be running: a scroll bar comes in the middle of one, which would
        // set the rows' old width again.
        if (resize->size().width() != resize->oldSize().width())
            QTimer::singleShot(0, m_tableView, [list = m_tableView] { list->doItemsLayout(); });
    }
    return GroupChatBaseView::eventFilter(watched, event);
}
