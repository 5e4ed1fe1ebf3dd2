#include "grouptalk/GroupTalkController.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QMutex>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

#include "contacts/SelectContactsView.h"
#include "core/CommonHelpers.h"
#include "core/CurrentInstanceSlots.h"
#include "core/ServiceTime.h"
#include "core/UserInfoManager.h"
#include "core/UserSession.h"
#include "shell/TabBarPanel.h"
#include "shell/VoxlAppDelegate.h"
#include "friends/FriendList.h"
#include "grouptalk/GroupTalkBL.h"
#include "grouptalk/GroupTalkCellContentView.h"
#include "grouptalk/GroupTalkCellDelegate.h"
#include "grouptalk/GroupTalkListModel.h"
#include "grouptalk/GroupTalkDetialController.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "ui/AlertView.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/NavigationStack.h"
#include "ui/QvProgressHUD.h"
#include "ui/RefreshScrollArea.h"
#include "ui/RowsAtListWidth.h"
#include "ui/ThemeConfigManager.h"

using CurrentInstanceSlots::Slot;

namespace {

constexpr int kRowHeight = 64;
constexpr int kOpenDelayMs = 150;
// Sideways travel before a press on a row becomes a swipe.

// An unreadable time counts as the earliest.
qint64 secsOrZero(const QDateTime &t)
{
    return t.isValid() ? t.toSecsSinceEpoch() : 0;
}

} // namespace

NaviTitleView::NaviTitleView(QWidget *parent)
    : QWidget(parent)
    , m_normalView(new QLabel(QStringLiteral("群聊"), this))
    , m_connectView(new QLabel(QStringLiteral("        连接中..."), this))
{
    for (QLabel *l : { m_normalView, m_connectView }) {
        QFont font = l->font();
        font.setPixelSize(20);
        font.setBold(true);
        l->setFont(font);
        l->setAlignment(Qt::AlignCenter);
    }
    applyTheme();
    m_connectView->hide();
    // A title only: it never takes a touch meant for the bar's buttons beside it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void NaviTitleView::applyTheme()
{
    m_color
        = ThemeConfigManager::sharedInstance()->themeColor(QStringLiteral("header_font_color"), Qt::white);
    for (QLabel *l : { m_normalView, m_connectView })
        l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(m_color.name()));
}

void NaviTitleView::resizeEvent(QResizeEvent *event)
{
    m_normalView->setGeometry(rect());
    m_connectView->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void NaviTitleView::connectBegin()
{
    m_normalView->hide();
    m_connectView->show();
}

void NaviTitleView::connectEnd()
{
    m_connectView->hide();
    m_normalView->show();
}

GroupTalkController::GroupTalkController(QWidget *parent)
    : ViewController(QStringLiteral("GroupTalkController"), parent)
{
    CurrentInstanceSlots::set(Slot::GroupTalkController, this);
    connect(VoxlAppDelegate::sharedInstance(), &VoxlAppDelegate::isBackgroundChanged, this,
        [this](bool background, bool wasBackground) {
            if (!background && wasBackground)
                reFreashNetData();
        });
}

// The slot keeps its value: screens that reach the tab there check it is still alive.
GroupTalkController::~GroupTalkController() = default;

QString GroupTalkController::stringWithUUID()
{
    return QString::number(platform::TimerSource::instance()->nowMs() / 1000);
}

QString GroupTalkController::groupChatSessionID(const QString &callerUserId, const QString &)
{
    // Two ids made within one second would put two calls in one room: never repeat a second.
    static QMutex lock;
    static qint64 last = 0;
    QMutexLocker locker(&lock);
    qint64 secs = stringWithUUID().toLongLong();
    if (secs <= last)
        secs = last + 1;
    last = secs;
    return QStringLiteral("meet_%1_%2").arg(callerUserId).arg(secs);
}

void GroupTalkController::orderGroups(
    QList<GroupObjectPtr> &groups, const QHash<QString, GroupTopObjectPtr> &tops)
{
    for (const GroupObjectPtr &g : groups) {
        g->setFavoritCount(0);
        g->setSortTime(g->lastMeetCallTime());
        const GroupTopObjectPtr pin = tops.value(g->groupId());
        if (!pin)
            continue;
        g->setFavoritCount(1);
        // The pin was stamped on the device's clock, the last call on the service's: each is read in
        // its own zone, and a pin that wins is written as a service time, so that the texts the sort
        // compares are all in one zone.
        const QDateTime pinned = parse_datetime_string(pin->operateTime);
        if (secsOrZero(pinned) > secsOrZero(parse_service_time(g->lastMeetCallTime())))
            g->setSortTime(service_time_string(pinned));
    }
    std::stable_sort(groups.begin(), groups.end(), [](const GroupObjectPtr &a, const GroupObjectPtr &b) {
        if (a->favoritCount() != b->favoritCount())
            return a->favoritCount() > b->favoritCount();
        return a->sortTime() > b->sortTime();
    });
}

void GroupTalkController::viewDidLoad()
{
    auto *center = platform::NotificationCenter::defaultCenter();
    center->addObserver(this, QStringLiteral("nfGroupTalkControllerNoneAcceptMarkRedDotAndRefreshInfo"),
        [this](const platform::Notification &n) { tipArrived(n.object); });
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("GroupTalkController { background: white; }"));
    m_groupBL = GroupTalkBL::create();
    m_redDots = m_groupChatBL.groupRedDotDictionary();

    center->addObserver(
        this, QStringLiteral("nfThemePackChange004"), [this](const platform::Notification &) { reskin(); });
    makeRightButton();

    m_titleView = new NaviTitleView(this);
    navigationItem().titleView = m_titleView;
    layoutTitleView();

    m_groups = m_groupBL->getGroupListFromLocal();
    reorder();

    m_tableView = new RefreshScrollArea(this);
    m_tableView->setWidgetResizable(true);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list view stands in the pulling area at its full height, so the area scrolls it and pulls its
    // header; the view still paints only the rows in sight.
    auto *body = new QWidget;
    m_listLayout = new QVBoxLayout(body);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_model = new GroupTalkListModel(this);
    m_listView = new QListView;
    m_listView->setObjectName(QStringLiteral("groupListView"));
    m_listView->setModel(m_model);
    m_cellDelegate = new GroupTalkCellDelegate(m_model, m_listView);
    m_listView->setItemDelegate(m_cellDelegate);
    m_listView->setUniformItemSizes(true);
    m_listView->setFrameShape(QFrame::NoFrame);
    m_listView->setSelectionMode(QAbstractItemView::NoSelection);
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView->viewport()->installEventFilter(this);
    // The pulling area's scroll bar comes and goes as groups arrive and leave, and narrows or widens the
    // list.
    keepRowsAtListWidth(m_listView);
    connect(m_listView, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (const GroupObjectPtr group = m_model->group(index.row()))
            tapGroup(group);
    });
    m_listLayout->addWidget(m_listView);
    m_footer = new QWidget;
    m_footer->setFixedHeight(93);
    m_listLayout->addWidget(m_footer);
    m_listLayout->addStretch();
    m_tableView->setWidget(body);
    connect(m_tableView->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { revealMadeGroup(); });
    // A drag of the bar or a key moves the list as the user's own scroll does: the scroll to a made
    // group gives way (a scroll made by the program, ensureVisible, triggers no action).
    connect(m_tableView->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { m_madeGroupId.clear(); });
    m_callingTimer.setInterval(500);
    connect(&m_callingTimer, &QTimer::timeout, this, [this] {
        m_cellDelegate->nextCallingFrame();
        m_listView->viewport()->update();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
    m_tableView->addRefreshHeader(this);
    reloadTable();

    for (const char *name : { "nfGroupChatBegin", "nfCurrentGroupChatEnd" })
        center->addObserver(
            this, QLatin1String(name), [this](const platform::Notification &) { reFreashNetData(); });
    center->addObserver(this, QStringLiteral("nfGroupChatEnd"), [this](const platform::Notification &n) {
        const QString groupId = n.object.toMap().value(QStringLiteral("groupid")).toString();
        if (!groupId.isEmpty())
            m_groupChatBL.deleteSessionCallingByGroupID(groupId);
        reFreashNetData();
    });
    center->addObserver(this, GroupTalkBL::kGroupMadeNotification, [this](const platform::Notification &n) {
        groupMade(n.object.toMap().value(QStringLiteral("groupid")).toString());
    });
    center->addObserver(this, QStringLiteral("nfGroupTalkHideAlertView"), [](const platform::Notification &) {
        for (AlertView *alert : AlertView::visibleAlerts())
            if (alert->property("groupTalkDelete").isValid())
                alert->dismissWithClickedButtonIndex(-1);
    });
    // The tab outlives sign-ins: the groups and their red dots are the account's.
    UserSession::instance().addHolder(
        this,
        [this] {
            hideCovers();
            // A group tapped just before the end would open over the next account's tab.
            m_openTimer.cancel();
            if (m_tableView)
                m_tableView->setEnabled(true);
            m_madeGroupId.clear();
            m_groups.clear();
            m_redDots.clear();
            reloadTable();
        },
        [this] {
            m_groupBL = GroupTalkBL::create();
            m_redDots = m_groupChatBL.groupRedDotDictionary();
            m_groups = m_groupBL->getGroupListFromLocal();
            reorder();
            reloadTable();
            reFreshGroupData();
        });
    reFreshGroupData();
}

void GroupTalkController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    layoutTitleView();
}

// The title spans the bar less 80 points on either side, from the width the screen has now: it is
// built before the screen is in its window, at another width.
void GroupTalkController::layoutTitleView()
{
    if (!m_titleView)
        return;
    const QSize size(std::max(0, width() - 160), 44);
    if (m_titleView->size() == size)
        return;
    m_titleView->resize(size);
    emit navigationItemChanged();
}

void GroupTalkController::makeRightButton()
{
    for (const QPointer<QWidget> &old : std::as_const(navigationItem().rightItems))
        if (old)
            old->deleteLater();
    auto *add = new ImageButton(this);
    add->setFixedSize(53, 44);
    add->setBackgroundImages(Image::imageNamed(QStringLiteral("group_createCluste_n.png")),
        Image::imageNamed(QStringLiteral("group_createCluste_h.png")));
    add->setObjectName(QStringLiteral("createGroupButton"));
    connect(add, &QAbstractButton::clicked, this, &GroupTalkController::addGroup);
    navigationItem().rightItems = { add };
}

// A new theme: the title colour, the create button and the rows' pictures follow it.
void GroupTalkController::reskin()
{
    if (m_titleView)
        m_titleView->applyTheme();
    if (YmrRefreshTableHeaderView *header = m_tableView ? m_tableView->refreshHeader() : nullptr)
        header->onThemePackChange();
    makeRightButton();
    emit navigationItemChanged();
    reloadTable();
}

void GroupTalkController::viewWillAppear(bool)
{
    if (m_tableView)
        m_tableView->setEnabled(true);
    refreshGroupChatTabarRedDot();
}

bool GroupTalkController::listAcceptsTouches() const
{
    return m_tableView && m_tableView->isEnabled();
}

void GroupTalkController::reorder()
{
    orderGroups(m_groups, m_groupTopBL.getLocalTopList());
}

void GroupTalkController::reFreshGroupData()
{
    m_titleView->connectBegin();
    QPointer<GroupTalkController> self(this);
    // An answer for an account whose session has ended since is not shown.
    const quint64 session = UserSession::instance().generation();
    m_groupBL->getGroupListFromWeb(
        [self, session](const QList<GroupObjectPtr> &groups, const GroupTalkBL::Error &error) {
            if (!self)
                return;
            if (UserSession::instance().generation() != session) {
                self->m_titleView->connectEnd();
                return;
            }
            if (!error || error->code == 0) {
                self->m_groups = groups;
                self->reorder();
                self->reloadTable();
            }
            self->m_titleView->connectEnd();
        });
}

void GroupTalkController::reFreashNetData()
{
    if (!m_groupBL)
        return;
    QPointer<GroupTalkController> self(this);
    const quint64 session = UserSession::instance().generation();
    m_groupBL->getGroupListFromWeb(
        [self, session](const QList<GroupObjectPtr> &groups, const GroupTalkBL::Error &error) {
            if (!self)
                return;
            ++self->m_reloadAnswers;
            if (UserSession::instance().generation() != session)
                return;
            if (!GroupTalkBL::succeeded(error))
                return;
            self->m_groups = groups;
            for (const GroupObjectPtr &g : groups)
                if (g->currentCallCount() == 0)
                    self->m_groupChatBL.deleteSessionCallingByGroupID(g->groupId());
            self->refreshGroupChatTabarRedDot();
            self->reorder();
            self->reloadTable();
        });
}

void GroupTalkController::groupMade(const QString &groupId)
{
    // The layer stored the group before it told: it shows at once, and the reload brings the list
    // in step with the service (and lists the group where its maker stored nothing). A group made
    // for an account signed out since is not in this account's store.
    m_madeGroupId = groupId;
    const bool listed = std::any_of(
        m_groups.cbegin(), m_groups.cend(), [&](const GroupObjectPtr &g) { return g->groupId() == groupId; });
    if (!listed) {
        if (const GroupObjectPtr stored = m_groupChatBL.getGroupObjectByGroupID(groupId)) {
            m_groups.append(stored);
            reorder();
            reloadTable();
        }
    }
    reFreashNetData();
}

void GroupTalkController::ymrRefreshTableHeaderDidTriggerRefresh(YmrRefreshTableHeaderView *)
{
    // The reload is asked for at once and the header returns without waiting for its answer: the list
    // changes under it when the answer comes.
    QPointer<GroupTalkController> self(this);
    platform::dispatch_main_async([self] {
        if (!self)
            return;
        self->reFreashNetData();
        if (YmrRefreshTableHeaderView *header = self->m_tableView->refreshHeader())
            header->ymrRefreshScrollViewDataSourceDidFinishedLoading(self->m_tableView);
    });
}

std::optional<QDateTime> GroupTalkController::ymrRefreshTableHeaderDataSourceLastUpdated(
    YmrRefreshTableHeaderView *)
{
    return QDateTime::currentDateTime();
}

void GroupTalkController::tipArrived(const QVariant &object)
{
    const QVariantMap info = object.toMap();
    const QString groupId = info.value(QStringLiteral("groupId")).toString();
    const QString content = info.value(QStringLiteral("content")).toString();
    if (!groupId.isEmpty() && !content.isEmpty())
        m_redDots.insert(groupId, content);
    reFreashNetData();
}

void GroupTalkController::refreshGroupChatTabarRedDot()
{
    if (!m_redDots.isEmpty())
        return;
    UserInfoManager::sharedInstance()->saveGroupChatRedDot(false);
    if (auto *panel = CurrentInstanceSlots::current<TabBarPanel>(Slot::TabBarPanel))
        panel->refreshRedDot();
}

void GroupTalkController::reloadTable()
{
    if (!m_listView)
        return;
    m_openCell = nullptr;
    m_rowSwipe.reset();
    hideCovers();
    // A reset also lets go of the swipeable cell of an open row.
    m_model->setTips(m_redDots);
    m_model->setGroups(m_groups);
    m_listView->setFixedHeight(int(m_groups.size()) * (GroupTalkCellDelegate::kRowHeight + 1));
    const bool calling = std::any_of(
        m_groups.cbegin(), m_groups.cend(), [](const GroupObjectPtr &g) { return g->currentCallCount() > 0; });
    if (calling && !m_callingTimer.isActive())
        m_callingTimer.start();
    else if (!calling)
        m_callingTimer.stop();
    // The empty-list view is made anew each time it shows, so it takes the current theme's pictures.
    if (m_emptyView)
        m_emptyView->deleteLater();
    m_emptyView = nullptr;
    m_footer->setVisible(!m_groups.isEmpty());
    if (m_groups.isEmpty())
        makeEmptyView();
    revealMadeGroup();
}

void GroupTalkController::revealMadeGroup()
{
    if (m_madeGroupId.isEmpty() || !m_listView || !m_tableView->widget())
        return;
    const int row = m_model->rowOf(m_madeGroupId);
    if (row < 0)
        return;
    const QRect rect = m_listView->visualRect(m_model->index(row));
    const QPoint top = m_listView->viewport()->mapTo(m_tableView->widget(), rect.topLeft());
    // The list's new height reaches the scroll range a moment later: the range's change asks again.
    m_tableView->ensureVisible(top.x(), top.y() + rect.height() / 2, 0, rect.height() / 2 + 1);
}

void GroupTalkController::makeEmptyView()
{
    m_emptyView = new QWidget;
    m_emptyView->setObjectName(QStringLiteral("groupEmptyView"));
    m_emptyView->setMinimumHeight(460);
    // Picture, text and button stacked by a layout, each centred in the width the list has: the
    // picture is taller than the gap the phone's frames leave it above the text.
    auto *stack = new QVBoxLayout(m_emptyView);
    stack->setContentsMargins(15, 45, 15, 0);
    stack->setSpacing(0);
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("groupEmptyPicture"));
    const QPixmap none = Image::builtinImageNamed(QStringLiteral("group_none.png"));
    picture->setPixmap(none);
    // In points: the drawing is rendered at the screen's density, and its pixel size would widen the
    // view past the list, pushing everything off-centre and cutting the text.
    picture->setFixedSize(none.deviceIndependentSize().toSize());
    stack->addWidget(picture, 0, Qt::AlignHCenter);
    stack->addSpacing(20);
    auto *text = new QLabel(QStringLiteral(
        "拒绝冰冷的文字聊天，拿起Voxlin和父母、三五好友随时随地语音群聊吧，让我们一起重拾那份温情。"));
    text->setObjectName(QStringLiteral("groupEmptyText"));
    text->setWordWrap(true);
    QFont font = text->font();
    font.setPixelSize(14);
    text->setFont(font);
    stack->addWidget(text);
    stack->addSpacing(25);
    auto *start = new ImageButton;
    start->setText(QStringLiteral("发起群聊"));
    start->setObjectName(QStringLiteral("emptyCreateGroupButton"));
    start->setFixedSize(187, 42);
    stack->addWidget(start, 0, Qt::AlignHCenter);
    stack->addStretch();
    start->setBackgroundImages(Image::imageNamed(QStringLiteral("contact_invite_cell_n.png")),
        Image::imageNamed(QStringLiteral("contact_invite_cell_h.png")), true);
    start->setTitleColor(Qt::white);
    QFont startFont = start->font();
    startFont.setPixelSize(18);
    start->setFont(startFont);
    connect(start, &QAbstractButton::clicked, this, &GroupTalkController::addGroup);
    m_listLayout->insertWidget(2, m_emptyView);
}

GroupTalkCellDelegate::Shown GroupTalkController::rowView(int row) const
{
    return m_cellDelegate ? m_cellDelegate->shown(row) : GroupTalkCellDelegate::Shown();
}

SwipeableCell *GroupTalkController::swipeCell(int row)
{
    const QModelIndex index = m_model ? m_model->index(row) : QModelIndex();
    const GroupObjectPtr g = m_model ? m_model->group(row) : nullptr;
    if (!index.isValid() || !g)
        return nullptr;
    if (auto *existing = qobject_cast<SwipeableCell *>(m_listView->indexWidget(index)))
        return existing;
    auto *content = new GroupTalkCellContentView;
    m_cellDelegate->load(content, row);
    auto *cell = new SwipeableCell(content);
    cell->setProperty("groupId", g->groupId());
    const QColor grey = QColor::fromRgbF(0.78f, 0.78f, 0.80f);
    const QColor red = QColor::fromRgbF(1.0f, 0.231f, 0.188f);
    cell->setRightUtilityButtons({ { g->favoritCount() == 1 ? QStringLiteral("取消置顶") : QStringLiteral("置顶"),
                                       grey },
        { QStringLiteral("删除"), red } });
    cell->setDelegate(this);
    QPointer<GroupTalkController> self(this);
    connect(cell, &SwipeableCell::tapped, this, [self, g] {
        if (self)
            self->tapGroup(g);
    });
    m_listView->setIndexWidget(index, cell);
    return cell;
}

// A row back at rest gives up its cell: the painter draws it again.
void GroupTalkController::dropClosedSwipeCell(SwipeableCell *cell)
{
    QPointer<SwipeableCell> closed(cell);
    QPointer<GroupTalkController> self(this);
    QTimer::singleShot(0, this, [self, closed] {
        if (!self || !closed || closed->state() != SwipeableCell::Closed || closed == self->m_rowSwipe.swiping())
            return;
        const int row = self->m_model->rowOf(closed->property("groupId").toString());
        const QModelIndex index = self->m_model->index(row);
        if (index.isValid() && self->m_listView->indexWidget(index) == closed)
            self->m_listView->setIndexWidget(index, nullptr);
    });
}

bool GroupTalkController::eventFilter(QObject *watched, QEvent *event)
{
    // The user's own scrolling or tapping takes over from the scroll to a made group.
    if (m_listView && watched == m_listView->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel))
        m_madeGroupId.clear();
    if (m_listView && watched == m_listView->viewport() && m_rowSwipe.filter(m_listView, event))
        return true;
    return ViewController::eventFilter(watched, event);
}

GroupObjectPtr GroupTalkController::groupOfCell(SwipeableCell *cell) const
{
    return cell && m_model ? m_model->group(m_model->rowOf(cell->property("groupId").toString())) : nullptr;
}

void GroupTalkController::swipeableCellScrollingToState(SwipeableCell *cell, int state)
{
    if (state == SwipeableCell::Closed) {
        if (m_openCell == cell)
            m_openCell = nullptr;
        hideCovers();
        dropClosedSwipeCell(cell);
        return;
    }
    if (state != SwipeableCell::RightOpen)
        return;
    m_openCell = cell;
    // Everything above and below the open row is covered, so the next touch there only closes it.
    const QRect row(cell->mapTo(this, QPoint(0, 0)), cell->size());
    m_covers.showAround(this, this, QRect(0, 0, width(), std::max(0, row.top())),
        QRect(0, row.bottom() + 1, width(), std::max(0, height() - row.bottom() - 1)));
}

void GroupTalkController::swipeableCellDidTriggerRightUtilityButtonWithIndex(SwipeableCell *cell, int index)
{
    const GroupObjectPtr group = groupOfCell(cell);
    if (!group)
        return;
    if (index == 0) {
        cell->hideUtilityButtonsAnimated(false);
        group->favoritCount() == 1 ? unpinGroup(group) : pinGroup(group);
    } else if (index == 1) {
        deleteGroupAsked(group);
    }
}

void GroupTalkController::hideSwipeCoverViewAction()
{
    hideCovers();
    if (m_openCell)
        m_openCell->hideUtilityButtonsAnimated(true);
}

void GroupTalkController::hideCovers()
{
    m_covers.hide();
}

void GroupTalkController::pinGroup(const GroupObjectPtr &group)
{
    m_groupTopBL.updateGroupID(group->groupId(), true);
    group->setSortTime(service_time_string(QDateTime::currentDateTime()));
    group->setFavoritCount(1);
    reorder();
    reloadTable();
}

void GroupTalkController::unpinGroup(const GroupObjectPtr &group)
{
    m_groupTopBL.deleteGroupChatTopObject(group->groupId());
    group->setFavoritCount(0);
    group->setSortTime(group->lastMeetCallTime());
    reorder();
    reloadTable();
}

void GroupTalkController::deleteGroupAsked(const GroupObjectPtr &group)
{
    auto *alert = new AlertView(QStringLiteral("Voxlin提示您"), QStringLiteral("是否退出并删除群"), nullptr,
        QStringLiteral("取消"), { QStringLiteral("确定") });
    alert->setProperty("groupTalkDelete", true);
    QPointer<GroupTalkController> self(this);
    connect(alert, &AlertView::clickedButtonAtIndex, this, [self, group](int index) {
        if (self && index == 1)
            self->quitAndDeleteGroup(group);
    });
    alert->show();
}

void GroupTalkController::quitAndDeleteGroup(const GroupObjectPtr &group)
{
    QvProgressHUD::shareInstance()->showWating(this, QStringLiteral("请稍后"));
    QPointer<GroupTalkController> self(this);
    const QString groupId = group->groupId();
    m_groupBL->quitGroup(groupId, {}, [self, groupId](const QString &, const GroupTalkBL::Error &error) {
        if (!self)
            return;
        if (error && (error->code == 0 || error->code == 105)) {
            self->m_groups.erase(std::remove_if(self->m_groups.begin(), self->m_groups.end(),
                                     [&](const GroupObjectPtr &g) { return g->groupId() == groupId; }),
                self->m_groups.end());
            self->reloadTable();
            QvProgressHUD::shareInstance()->hideProgress();
            self->m_redDots.remove(groupId);
            self->m_groupChatBL.deleteGroupRedDot(groupId);
            self->refreshGroupChatTabarRedDot();
            return;
        }
        if (self->m_openCell)
            self->m_openCell->hideUtilityButtonsAnimated(true);
        QvProgressHUD::shareInstance()->showFailInView(self, GroupTalkBL::failureText(error));
    });
}

void GroupTalkController::tapGroup(const GroupObjectPtr &group)
{
    if (!listAcceptsTouches())
        return;
    m_tableView->setEnabled(false);
    QPointer<GroupTalkController> self(this);
    m_openTimer.start(kOpenDelayMs, [self, group] {
        if (self)
            self->openGroup(group);
    });
}

void GroupTalkController::openGroup(const GroupObjectPtr &group)
{
    m_redDots.remove(group->groupId());
    m_groupChatBL.deleteGroupRedDot(group->groupId());
    refreshGroupChatTabarRedDot();
    m_model->setTips(m_redDots);
    if (NavigationStack *nav = navigationController())
        nav->pushViewController(withBottomBarHidden(new GroupTalkDetialController(group)), true);
}

void GroupTalkController::addGroup()
{
    auto *picker = SelectContactsView::forGroupCreation(FriendList::sharedInstance()->allFriendListArray());
    picker->setTitle(QStringLiteral("Voxlin好友"));
    SelectContactsView::pushOver(this, picker);
}
