#include "grouptalk/GroupTalkController.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QMutex>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

#include "contacts/SelectContactsView.h"
#include "core/CommonHelpers.h"
#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "core/shell/TabBarPanel.h"
#include "core/shell/VoxlAppDelegate.h"
#include "friends/FriendList.h"
#include "grouptalk/GroupTalkBL.h"
#include "grouptalk/GroupTalkCellContentView.h"
#include "grouptalk/GroupTalkDetialController.h"
#include "platform/NotificationCenter.h"
#include "ui/AlertView.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/NavigationStack.h"
#include "ui/QvProgressHUD.h"
#include "ui/ThemeConfigManager.h"

using CurrentInstanceSlots::Slot;

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
constexpr int kRowHeight = 64;
constexpr int kOpenDelayMs = 150;

qint64 parsedSecs(const QString &text)
{
    const QDateTime t = QDateTime::fromString(text, kTimeFormat);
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
        if (parsedSecs(pin->operateTime) > parsedSecs(g->lastMeetCallTime()))
            g->setSortTime(pin->operateTime);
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
    m_titleView->resize(std::max(160, width() - 160), 44);
    navigationItem().titleView = m_titleView;
    emit navigationItemChanged();

    m_groups = m_groupBL->getGroupListFromLocal();
    reorder();

    m_tableView = new QScrollArea(this);
    m_tableView->setWidgetResizable(true);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_listBody = new QWidget;
    m_listLayout = new QVBoxLayout(m_listBody);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_tableView->setWidget(m_listBody);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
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
    center->addObserver(this, QStringLiteral("nfGroupTalkHideAlertView"), [](const platform::Notification &) {
        for (AlertView *alert : AlertView::visibleAlerts())
            if (alert->property("groupTalkDelete").isValid())
                alert->dismissWithClickedButtonIndex(-1);
    });
    reFreshGroupData();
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
    m_groupBL->getGroupListFromWeb(
        [self](const QList<GroupObjectPtr> &groups, const GroupTalkBL::Error &error) {
            if (!self)
                return;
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
    m_groupBL->getGroupListFromWeb(
        [self](const QList<GroupObjectPtr> &groups, const GroupTalkBL::Error &error) {
            if (!self)
                return;
            ++self->m_reloadAnswers;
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
    if (!m_listLayout)
        return;
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    m_cells.clear();
    m_openCell = nullptr;
    hideCovers();
    m_emptyView = nullptr;
    if (m_groups.isEmpty()) {
        m_emptyView = new QWidget;
        m_emptyView->setObjectName(QStringLiteral("groupEmptyView"));
        m_emptyView->setFixedHeight(460);
        auto *picture = new QLabel(m_emptyView);
        const QPixmap none = Image::builtinImageNamed(QStringLiteral("group_none.png"));
        picture->setPixmap(none);
        picture->setGeometry((320 - none.width()) / 2, 45, none.width(), none.height());
        auto *text = new QLabel(
            QStringLiteral(
                "拒绝冰冷的文字聊天，拿起Voxlin和父母、三五好友随时随地语音群聊吧，让我们一起重拾那份温情。"),
            m_emptyView);
        text->setGeometry(15, 185, 290, 60);
        text->setWordWrap(true);
        QFont font = text->font();
        font.setPixelSize(14);
        text->setFont(font);
        auto *start = new ImageButton(m_emptyView);
        start->setText(QStringLiteral("发起群聊"));
        start->setObjectName(QStringLiteral("emptyCreateGroupButton"));
        start->setGeometry(66, 270, 187, 42);
        start->setBackgroundImages(Image::imageNamed(QStringLiteral("contact_invite_cell_n.png")),
            Image::imageNamed(QStringLiteral("contact_invite_cell_h.png")), true);
        start->setTitleColor(Qt::white);
        QFont startFont = start->font();
        startFont.setPixelSize(18);
        start->setFont(startFont);
        connect(start, &QAbstractButton::clicked, this, &GroupTalkController::addGroup);
        m_listLayout->addWidget(m_emptyView);
        m_listLayout->addStretch();
        return;
    }
    for (const GroupObjectPtr &g : m_groups) {
        auto *content = new GroupTalkCellContentView;
        content->loadData(g);
        content->redDotImageView()->setVisible(m_redDots.contains(g->groupId()));
        content->setGroupChatTipMessage(m_redDots.value(g->groupId()));
        auto *row = new SwipeableCell(content);
        row->setFixedHeight(kRowHeight);
        const bool pinned = g->favoritCount() == 1;
        // The palette, not a style sheet: a sheet on the row would also paint behind the red dot.
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, pinned ? QColor(236, 248, 242) : QColor(Qt::white));
        content->setPalette(palette);
        const QColor grey = QColor::fromRgbF(0.78f, 0.78f, 0.80f);
        const QColor red = QColor::fromRgbF(1.0f, 0.231f, 0.188f);
        row->setRightUtilityButtons({ { pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶"), grey },
            { QStringLiteral("删除"), red } });
        row->setDelegate(this);
        QPointer<GroupTalkController> self(this);
        connect(row, &SwipeableCell::tapped, this, [self, g] {
            if (self)
                self->tapGroup(g);
        });
        m_listLayout->addWidget(row);
        m_cells.append(row);
        auto *line = new QFrame;
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: rgb(224, 224, 224);"));
        m_listLayout->addWidget(line);
        m_rows.append(content);
    }
    m_listLayout->addStretch();
}

GroupObjectPtr GroupTalkController::groupOfCell(SwipeableCell *cell) const
{
    const qsizetype at = m_cells.indexOf(cell);
    return at >= 0 && at < m_groups.size() ? m_rows.at(at)->groupObj() : nullptr;
}

void GroupTalkController::swipeableCellScrollingToState(SwipeableCell *cell, int state)
{
    if (state == SwipeableCell::Closed) {
        if (m_openCell == cell)
            m_openCell = nullptr;
        hideCovers();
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
    group->setSortTime(now_datetime_string());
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
        QvProgressHUD::shareInstance()->showFailInView(
            self, error ? error->description : QStringLiteral("服务器忙，请稍后再试！"));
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
    for (GroupTalkCellContentView *row : m_rows)
        if (row->groupObj() == group)
            row->redDotImageView()->hide();
    if (NavigationStack *nav = navigationController())
        nav->pushViewController(withBottomBarHidden(new GroupTalkDetialController(group)), true);
}

void GroupTalkController::addGroup()
{
    FriendList::sharedInstance()->sortAllFriendListArray();
    auto *picker = SelectContactsView::forGroupCreation(FriendList::sharedInstance()->allFriendListArray());
    picker->setTitle(QStringLiteral("Voxlin好友"));
    SelectContactsView::pushOver(this, picker);
}
