#pragma once

#include <QColor>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QListView>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "grouptalk/GroupChatBL.h"
#include "grouptalk/GroupChatTopBL.h"
#include "grouptalk/GroupObject.h"
#include "grouptalk/GroupTalkCellDelegate.h"
#include "grouptalk/GroupTopObject.h"
#include "grouptalk/HideSwipeCoverView.h"
#include "platform/TimerSource.h"
#include "ui/RowSwipe.h"
#include "ui/SwipeableCell.h"
#include "ui/ViewController.h"
#include "ui/YmrRefreshTableHeaderView.h"

class GroupTalkBL;
class GroupTalkListModel;
class RefreshScrollArea;

// The title of the group tab: "群聊", or a connecting text while the first load runs.
class NaviTitleView : public QWidget
{
    Q_OBJECT
public:
    explicit NaviTitleView(QWidget *parent = nullptr);
    void connectBegin();
    void connectEnd();
    bool connecting() const { return !m_connectView->isHidden(); }
    // The theme's header colour, white when it names none.
    void applyTheme();
    QColor textColor() const { return m_color; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_normalView;
    QLabel *m_connectView;
    QColor m_color;
};

// The group tab: the user's groups from the store, then from the service; pinned first; tips and red
// dots; pin, unpin, delete-and-quit; a tap opens the group's detail. GUI thread only.
class GroupTalkController : public ViewController,
                            public SwipeableCellDelegate,
                            public HideSwipeCoverViewDelegate,
                            public YmrRefreshTableHeaderDelegate
{
    Q_OBJECT
public:
    explicit GroupTalkController(QWidget *parent = nullptr);
    ~GroupTalkController() override;

    // Whole seconds of the current time as text.
    static QString stringWithUUID();
    // "meet_<caller>_<seconds>"; never the same id twice in this process.
    static QString groupChatSessionID(const QString &callerUserId, const QString &groupId);

    // Pinned first, then by the later of pin and last call time, newest first.
    static void orderGroups(QList<GroupObjectPtr> &groups, const QHash<QString, GroupTopObjectPtr> &tops);

    void reFreashNetData();
    void reFreshGroupData();

    void pinGroup(const GroupObjectPtr &group);
    void unpinGroup(const GroupObjectPtr &group);
    // Quits and deletes after the user confirmed.
    void quitAndDeleteGroup(const GroupObjectPtr &group);
    void deleteGroupAsked(const GroupObjectPtr &group);
    void tapGroup(const GroupObjectPtr &group);
    void addGroup();

    const QList<GroupObjectPtr> &groups() const { return m_groups; }
    const QHash<QString, QString> &groupRedDotDictionary() const { return m_redDots; }
    NaviTitleView *titleView() const { return m_titleView; }
    // The list: a model of the groups, one view, one row painter; no widget per row. Only a row being
    // swiped, or showing its buttons, holds a swipeable cell of its own.
    QListView *listView() const { return m_listView; }
    GroupTalkListModel *model() const { return m_model; }
    // What that row shows, as it is drawn now.
    GroupTalkCellDelegate::Shown rowView(int row) const;
    // The swipeable cell of a row: the one it has while swiped or open, else a new one put over it, as a
    // sideways drag on the row does.
    SwipeableCell *swipeCell(int row);
    SwipeableCell *currentRightOpenSwipeCell() const { return m_openCell; }
    HideSwipeCoverView *upCoverView() const { return m_covers.up; }
    HideSwipeCoverView *downCoverView() const { return m_covers.down; }
    // The empty-list view below the list, while there are no groups.
    QWidget *emptyView() const { return m_groups.isEmpty() ? m_emptyView.data() : nullptr; }
    bool listAcceptsTouches() const;
    // How many reloads have been answered, whatever the answer.
    int reloadAnswers() const { return m_reloadAnswers; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void swipeableCellScrollingToState(SwipeableCell *cell, int state) override;
    void swipeableCellDidTriggerRightUtilityButtonWithIndex(SwipeableCell *cell, int index) override;
    bool swipeableCellShouldHideUtilityButtonsOnSwipe(SwipeableCell *) override { return true; }
    void hideSwipeCoverViewAction() override;

    // Pull to refresh: a pull reloads from the service; the header goes back at once.
    RefreshScrollArea *tableView() const { return m_tableView; }
    void ymrRefreshTableHeaderDidTriggerRefresh(YmrRefreshTableHeaderView *header) override;
    std::optional<QDateTime> ymrRefreshTableHeaderDataSourceLastUpdated(YmrRefreshTableHeaderView *) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutTitleView();
    void reloadTable();
    void makeEmptyView();
    void dropClosedSwipeCell(SwipeableCell *cell);
    void refreshGroupChatTabarRedDot();
    void openGroup(const GroupObjectPtr &group);
    void reorder();
    void tipArrived(const QVariant &object);
    // The service made a group the user asked for.
    void groupMade(const QString &groupId);
    // Scrolls the list so that the group the user made last shows whole, once its row is listed and the
    // list has its height; until the user touches the list.
    void revealMadeGroup();
    GroupObjectPtr groupOfCell(SwipeableCell *cell) const;
    void hideCovers();
    void makeRightButton();
    void reskin();

    QList<GroupObjectPtr> m_groups;
    QHash<QString, QString> m_redDots;
    std::shared_ptr<GroupTalkBL> m_groupBL;
    GroupChatTopBL m_groupTopBL;
    GroupChatBL m_groupChatBL;
    NaviTitleView *m_titleView = nullptr;
    RefreshScrollArea *m_tableView = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    GroupTalkListModel *m_model = nullptr;
    GroupTalkCellDelegate *m_cellDelegate = nullptr;
    QListView *m_listView = nullptr;
    QWidget *m_footer = nullptr;
    QPointer<QWidget> m_emptyView;
    QPointer<SwipeableCell> m_openCell;
    // A press on a row and the sideways drag it may become.
    RowSwipe m_rowSwipe { [this](int row) { return swipeCell(row); } };
    // Moves the talking animation of the rows with a running call.
    QTimer m_callingTimer;
    SwipeCovers m_covers;
    platform::CancellableTimer m_openTimer;
    int m_reloadAnswers = 0;
    // The group the user just made, to be scrolled into view: a new group has no call yet and so sorts
    // last, out of view below a long list.
    QString m_madeGroupId;
};
