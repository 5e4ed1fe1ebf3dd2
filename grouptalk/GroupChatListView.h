#pragma once

#include <QVBoxLayout>
#include <QWidget>

#include "grouptalk/GroupChatBaseView.h"

class GroupChatDelegate;
class RefreshScrollArea;
class YmrRefreshTableHeaderDelegate;

// The member list's holder: a scrolling list of 50-point rows with the pull-to-refresh header above
// its content. The member view fills and answers it.
class GroupChatListView : public GroupChatBaseView
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 50;

    GroupChatListView(
        const QRect &frame, YmrRefreshTableHeaderDelegate *refreshDelegate, QWidget *parent = nullptr);

    RefreshScrollArea *tableView() const { return m_tableView; }
    // Where the rows go, top to bottom; a stretch closes the list.
    QVBoxLayout *rowsLayout() const { return m_rowsLayout; }
    void setDelegate(GroupChatDelegate *delegate) { m_delegate = delegate; }
    GroupChatDelegate *delegate() const { return m_delegate; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    RefreshScrollArea *m_tableView = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    GroupChatDelegate *m_delegate = nullptr;
};
