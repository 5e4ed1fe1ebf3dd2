#pragma once

#include <QWidget>

#include "grouptalk/GroupChatBaseView.h"

class GroupChatDelegate;
class RefreshListView;
class YmrRefreshTableHeaderDelegate;

// The member list's holder: a list of painted 50-point rows with the pull-to-refresh header above its
// content. The member view gives it its model and row painter and answers it.
class GroupChatListView : public GroupChatBaseView
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 50;

    GroupChatListView(
        const QRect &frame, YmrRefreshTableHeaderDelegate *refreshDelegate, QWidget *parent = nullptr);

    RefreshListView *tableView() const { return m_tableView; }
    void setDelegate(GroupChatDelegate *delegate) { m_delegate = delegate; }
    GroupChatDelegate *delegate() const { return m_delegate; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    RefreshListView *m_tableView = nullptr;
    GroupChatDelegate *m_delegate = nullptr;
};
