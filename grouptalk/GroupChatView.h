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
#include "grouptalk/HideSwipeCoverView.h"
#include "platform/TimerSource.h"
#include "ui/AlertView.h"
#include "ui/FrameAnimation.h"
#include "ui/SwipeableCell.h"
#include "ui/YmrRefreshTableHeaderView.h"

class GroupChatCell;
class QFrame;
class GroupChatDelegate;
class GroupChatFootView;
class GroupChatHeadView;
class GroupChatListView;
class GroupChatTipView;

// The in-call member list: the head bar, the call's members with their states, a short-lived tip strip
// over the top of the list and the foot bar. It decides nothing about the call: showing a member,
// redialling, removing and quitting go to the call through its delegate. The live view is in its slot.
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
    // New rows built in one turn of the event loop (more than a screen holds).
    static constexpr int kRowsPerTurn = 12;

    GroupChatView(const QRect &frame, GroupChatDelegate *delegate, QWidget *parent = nullptr);
    ~GroupChatView() override;

    static GroupChatView *shareInstance();

    void setChatViewTitle(const QString &title);
    // Takes the rows again from the call, rebuilds the list and tells the foot bar the user's own
    // microphone state.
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
    QList<SwipeableCell *> cells() const { return m_cells; }
    GroupChatCell *contentOf(int row) const { return m_contents.value(row); }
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

private:
    void layoutParts();
    void reloadTable();
    void fillRows(int from);
    void hideCovers();
    void closeOpenRow();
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
    QList<SwipeableCell *> m_cells;
    QList<GroupChatCell *> m_contents;
    QList<QFrame *> m_lines;
    QStringList m_kickedUserIDs;
    bool m_isLoading = false;
    bool m_fillQueued = false;
    bool m_removalIsQuit = false;
    QPointer<AlertView> m_alert;
    SwipeCovers m_covers;
    QPointer<SwipeableCell> m_currentRightOpenSwipeCell;
    // One pending selection per member.
    std::map<QString, std::unique_ptr<platform::CancellableTimer>> m_selections;
};
