#pragma once

#include <QGraphicsOpacityEffect>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

#include "grouptalk/GroupCallSession.h"
#include "grouptalk/GroupChatBaseView.h"
#include "grouptalk/GroupChatCellDelegate.h"
#include "grouptalk/GroupChatListModel.h"
#include "grouptalk/HideSwipeCoverView.h"
#include "platform/TimerSource.h"
#include "ui/AlertView.h"
#include "ui/FrameAnimation.h"
#include "ui/RowSwipe.h"
#include "ui/SwipeableCell.h"
#include "ui/YmrRefreshTableHeaderView.h"

class GroupChatDelegate;
class GroupChatFootView;
class GroupChatHeadView;
class GroupChatListView;
class GroupChatTipView;

// The in-call member list: the head bar, the call's members with their states, a short-lived tip strip
// over the top of the list and the foot bar. It decides nothing about the call: showing a member,
// redialling, removing and quitting go to the call through its delegate. The live view is in its slot.
// The list is a model of the call's rows and a row painter, with no widget per row: only a row being
// swiped, or showing its buttons, holds a swipeable cell of its own.
class GroupChatView : public GroupChatBaseView,
                      public SwipeableCellDelegate,
                      public HideSwipeCoverViewDelegate,
                      public AlertViewDelegate,
                      public YmrRefreshTableHeaderDelegate
{
    Q_OBJECT
public:
    static constexpr int kHeadHeight = 50;
    static constexpr int kFootHeight = 82;
    static constexpr int kTipHeight = 25;
    static constexpr int kSelectionDelayMs = 150;
    static constexpr int kTipFadeMs = 3000;
    static constexpr qreal kTipAlpha = 0.7;

    GroupChatView(const QRect &frame, GroupChatDelegate *delegate, QWidget *parent = nullptr);
    ~GroupChatView() override;

    static GroupChatView *shareInstance();

    void setChatViewTitle(const QString &title);
    // Takes the rows again from the call, repaints the rows that changed (the whole list only when rows
    // came, went or moved) and tells the foot bar the user's own microphone state.
    void setGroupChatMembers();
    void setTipMessage(const QString &text);
    // Asks to remove that member, or to quit when it is the user's own id.
    void removeUserByID(const QString &userId);
    // Closes an open confirmation without acting on it.
    void hideAlertView();

    // The right-hand buttons of a row: by its status and whether the user created the call.
    static QStringList rowButtonTitles(const QString &status, bool userIsCreater);
    // The foot bar's (have microphone, fixed microphone) for a micType; none for an unknown one.
    static std::optional<std::pair<bool, bool>> micStateOf(const QString &micType);

    GroupChatHeadView *chatHeadView() const { return m_chatHeadView; }
    GroupChatListView *chatListView() const { return m_chatListView; }
    GroupChatTipView *chatTipView() const { return m_chatTipView; }
    GroupChatFootView *chatFootView() const { return m_chatFootView; }
    QList<ChatCellObjectPtr> chatObjectArray() const { return m_chatObjectArray; }
    QStringList kickedUserIDs() const { return m_kickedUserIDs; }
    bool isLoading() const { return m_isLoading; }
    AlertView *openAlert() const { return m_alert; }
    GroupChatListModel *model() const { return m_model; }
    // What a row shows, and where, as it is painted now at the list's width.
    GroupChatListModel::Seen rowView(int row) const { return m_model->seen(row); }
    GroupChatCellDelegate::Layout rowLayout(int row) const;
    // The swipeable cell of a row: the one it has while swiped or open, else a new one put over it, as
    // a sideways drag on the row does.
    SwipeableCell *swipeCell(int row);
    SwipeableCell *currentRightOpenSwipeCell() const { return m_currentRightOpenSwipeCell; }
    HideSwipeCoverView *upCoverView() const { return m_covers.up; }
    HideSwipeCoverView *downCoverView() const { return m_covers.down; }
    qreal tipAlpha() const { return m_tipOpacity->opacity(); }

    // A tap on a row: the member opens once the selection delay has passed.
    void selectRow(int row);

    // SwipeableCellDelegate
    void swipeableCellScrollingToState(SwipeableCell *cell, int state) override;
    void swipeableCellDidTriggerRightUtilityButtonWithIndex(SwipeableCell *cell, int index) override;
    bool swipeableCellShouldHideUtilityButtonsOnSwipe(SwipeableCell *) override { return true; }
    // HideSwipeCoverViewDelegate
    void hideSwipeCoverViewAction() override;
    // AlertViewDelegate
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;
    // YmrRefreshTableHeaderDelegate
    void ymrRefreshTableHeaderDidTriggerRefresh(YmrRefreshTableHeaderView *header) override;
    std::optional<QDateTime> ymrRefreshTableHeaderDataSourceLastUpdated(
        YmrRefreshTableHeaderView *header) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutParts();
    void reloadTable();
    void refreshSwipeCells(int first, int last);
    void dropClosedSwipeCell(SwipeableCell *cell);
    void hideCovers();
    void removeConfirmed();
    int rowOf(SwipeableCell *cell) const;

    GroupChatDelegate *m_delegate = nullptr;
    GroupChatHeadView *m_chatHeadView = nullptr;
    GroupChatListView *m_chatListView = nullptr;
    GroupChatTipView *m_chatTipView = nullptr;
    GroupChatFootView *m_chatFootView = nullptr;
    QGraphicsOpacityEffect *m_tipOpacity = nullptr;
    FrameAnimation m_tipFade;
    QList<ChatCellObjectPtr> m_chatObjectArray;
    GroupChatListModel *m_model = nullptr;
    GroupChatCellDelegate *m_cellDelegate = nullptr;
    QStringList m_kickedUserIDs;
    bool m_isLoading = false;
    bool m_removalIsQuit = false;
    // A press on a row and the sideways drag it may become.
    RowSwipe m_rowSwipe { [this](int row) { return swipeCell(row); } };
    QPointer<AlertView> m_alert;
    SwipeCovers m_covers;
    QPointer<SwipeableCell> m_currentRightOpenSwipeCell;
    // One pending selection per member.
    std::map<QString, std::unique_ptr<platform::CancellableTimer>> m_selections;
};
