#include "grouptalk/GroupChatView.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>

#include "calls/CallControl.h"
#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "grouptalk/GroupChatCell.h"
#include "grouptalk/GroupChatDelegate.h"
#include "grouptalk/GroupChatFootView.h"
#include "grouptalk/GroupChatHeadView.h"
#include "grouptalk/GroupChatListView.h"
#include "grouptalk/GroupChatTipView.h"
#include "platform/Dispatch.h"
#include "ui/RefreshListView.h"

namespace {

QPointer<GroupChatView> g_live;

const QString kRemove = QStringLiteral("移除");
const QString kRedial = QStringLiteral("重拨");

QColor buttonColor(const QString &title)
{
    return title == kRemove ? QColor::fromRgbF(1.0f, 0.231f, 0.188f) : QColor::fromRgbF(0.78f, 0.78f, 0.8f);
}

QList<SwipeButton> buttonsFor(const QStringList &titles)
{
    QList<SwipeButton> buttons;
    for (const QString &title : titles)
        buttons.append({ title, buttonColor(title) });
    return buttons;
}

} // namespace

GroupChatView::GroupChatView(const QRect &frame, GroupChatDelegate *delegate, QWidget *parent)
    : GroupChatBaseView(parent)
    , m_delegate(delegate)
{
    g_live = this;
    setGeometry(frame);
    if (m_delegate)
        m_chatObjectArray = m_delegate->getGroupMembers();
    m_chatHeadView = new GroupChatHeadView(QRect(0, 0, width(), kHeadHeight), delegate, this);
    m_chatListView = new GroupChatListView(QRect(0, kHeadHeight, width(), 0), this, this);
    m_chatListView->setDelegate(delegate);
    RefreshListView *list = m_chatListView->tableView();
    m_model = new GroupChatListModel(this);
    list->setModel(m_model);
    m_cellDelegate = new GroupChatCellDelegate(m_model, list);
    list->setItemDelegate(m_cellDelegate);
    list->viewport()->installEventFilter(this);
    connect(list, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { selectRow(index.row()); });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &first, const QModelIndex &last) { refreshSwipeCells(first.row(), last.row()); });
    m_chatTipView = new GroupChatTipView(QRect(0, kHeadHeight, width(), kTipHeight), this);
    m_chatTipView->setAutoFillBackground(true);
    QPalette tipPalette = m_chatTipView->palette();
    tipPalette.setColor(QPalette::Window, Qt::black);
    m_chatTipView->setPalette(tipPalette);
    m_tipOpacity = new QGraphicsOpacityEffect(m_chatTipView);
    m_tipOpacity->setOpacity(0);
    m_chatTipView->setGraphicsEffect(m_tipOpacity);
    m_chatTipView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_chatFootView = new GroupChatFootView(QRect(0, 0, width(), kFootHeight), delegate, this);
    layoutParts();
    // Starting to drag the list closes the row whose buttons show.
    connect(list, &RefreshListView::willBeginDragging, this, [this] {
        if (m_currentRightOpenSwipeCell && m_currentRightOpenSwipeCell->state() != SwipeableCell::Closed)
            hideSwipeCoverViewAction();
    });
    reloadTable();
}

GroupChatView::~GroupChatView()
{
    hideAlertView();
    if (g_live == this)
        g_live = nullptr;
    m_chatFootView->stopSecondTimer();
}

GroupChatView *GroupChatView::shareInstance()
{
    return g_live;
}

void GroupChatView::resizeEvent(QResizeEvent *)
{
    layoutParts();
}

// The desktop has no status bar, so the list takes all the height between the bars.
void GroupChatView::layoutParts()
{
    const int w = width();
    // The tip strip has a band of its own above the list: a tip never lies over the first member's row.
    const int list = std::max(0, height() - kHeadHeight - kTipHeight - kFootHeight);
    m_chatHeadView->setGeometry(0, 0, w, kHeadHeight);
    m_chatListView->setGeometry(0, kHeadHeight + kTipHeight, w, list);
    m_chatTipView->setGeometry(0, kHeadHeight, w, kTipHeight);
    m_chatFootView->setGeometry(0, kHeadHeight + kTipHeight + list, w, kFootHeight);
}

QStringList GroupChatView::rowButtonTitles(const QString &status, bool userIsCreater)
{
    if (status == GroupMemberCallStatus::kInCall)
        return userIsCreater ? QStringList { kRemove } : QStringList();
    if (status == GroupMemberCallStatus::kCalling || status == GroupMemberCallStatus::kRinging)
        return { kRemove };
    return { kRedial, kRemove };
}

std::optional<std::pair<bool, bool>> GroupChatView::micStateOf(const QString &micType)
{
    if (micType == QLatin1String("no"))
        return std::pair { false, false };
    if (micType == QLatin1String("fix"))
        return std::pair { true, true };
    if (micType == QLatin1String("flow"))
        return std::pair { true, false };
    return std::nullopt;
}

// The call tells every member's change by handing all its rows over again: only rows that show
// something else are repainted, and the list is laid out again only when rows came, went or moved. An
// open row stays open while its member stays where he is with the same buttons.
void GroupChatView::reloadTable()
{
    const bool creater = m_delegate && m_delegate->isCreater();
    QPointer<SwipeableCell> open = m_currentRightOpenSwipeCell;
    const int openRow = open ? rowOf(open) : -1;
    const QStringList openButtons = m_model->seen(openRow).buttons;
    const bool relaid = m_model->setRows(m_chatObjectArray, creater);
    if (relaid) {
        // The list let go of every row's cell.
        m_rowSwipe.reset();
    }
    if (relaid || (open && (openRow < 0 || m_model->seen(openRow).buttons != openButtons))) {
        if (open)
            open->hideUtilityButtonsAnimated(false);
        m_currentRightOpenSwipeCell = nullptr;
        hideCovers();
    }
}

// A row that holds a cell shows the member's change in it too.
void GroupChatView::refreshSwipeCells(int first, int last)
{
    RefreshListView *list = m_chatListView->tableView();
    for (int row = first; row <= last; ++row) {
        auto *cell = qobject_cast<SwipeableCell *>(list->indexWidget(m_model->index(row)));
        if (!cell)
            continue;
        if (auto *content = qobject_cast<GroupChatCell *>(cell->contentView()))
            content->setChatCellObject(m_model->row(row));
        // The swipe buttons are made again only when the row's set changes.
        const QStringList titles = m_model->seen(row).buttons;
        QStringList shown;
        for (const QPushButton *button : cell->rightButtons())
            shown.append(button->text());
        if (titles != shown)
            cell->setRightUtilityButtons(buttonsFor(titles));
    }
}

GroupChatCellDelegate::Layout GroupChatView::rowLayout(int row) const
{
    return GroupChatCellDelegate::layout(m_model->seen(row), m_chatListView->tableView()->viewport()->width());
}

SwipeableCell *GroupChatView::swipeCell(int row)
{
    RefreshListView *list = m_chatListView->tableView();
    const QModelIndex index = m_model->index(row);
    const ChatCellObjectPtr object = m_model->row(row);
    if (!index.isValid() || !object)
        return nullptr;
    if (auto *existing = qobject_cast<SwipeableCell *>(list->indexWidget(index)))
        return existing;
    auto *content = new GroupChatCell;
    content->setChatCellObject(object);
    content->setAutoFillBackground(true);
    QPalette white = content->palette();
    white.setColor(QPalette::Window, Qt::white);
    content->setPalette(white);
    auto *cell = new SwipeableCell(content);
    cell->setProperty("userId", object->groupMember->userId());
    cell->setRightUtilityButtons(buttonsFor(m_model->seen(row).buttons));
    cell->setDelegate(this);
    const QPointer<GroupChatView> self(this);
    connect(cell, &SwipeableCell::tapped, this, [self, cell] {
        if (self)
            self->selectRow(self->rowOf(cell));
    });
    list->setIndexWidget(index, cell);
    // In its row at once: the list places its row widgets only at its next layout.
    cell->setGeometry(list->visualRect(index));
    return cell;
}

// A row back at rest gives up its cell: the painter draws it again.
void GroupChatView::dropClosedSwipeCell(SwipeableCell *cell)
{
    const QPointer<SwipeableCell> closed(cell);
    const QPointer<GroupChatView> self(this);
    QTimer::singleShot(0, this, [self, closed] {
        if (!self || !closed || closed->state() != SwipeableCell::Closed || closed == self->m_rowSwipe.swiping())
            return;
        RefreshListView *list = self->m_chatListView->tableView();
        const QModelIndex index = self->m_model->index(self->rowOf(closed));
        if (index.isValid() && list->indexWidget(index) == closed)
            list->setIndexWidget(index, nullptr);
    });
}

bool GroupChatView::eventFilter(QObject *watched, QEvent *event)
{
    RefreshListView *list = m_chatListView ? m_chatListView->tableView() : nullptr;
    if (list && watched == list->viewport() && m_rowSwipe.filter(list, event))
        return true;
    return GroupChatBaseView::eventFilter(watched, event);
}

int GroupChatView::rowOf(SwipeableCell *cell) const
{
    return cell ? m_model->rowOf(cell->property("userId").toString()) : -1;
}

void GroupChatView::setChatViewTitle(const QString &title)
{
    m_chatHeadView->setHeadTitle(title);
}

void GroupChatView::setGroupChatMembers()
{
    m_chatObjectArray = m_delegate ? m_delegate->getGroupMembers() : QList<ChatCellObjectPtr>();
    reloadTable();
    const QString self = UserInfoManager::sharedInstance()->getLoginUserId();
    for (const ChatCellObjectPtr &row : std::as_const(m_chatObjectArray)) {
        if (row->groupMember->userId() != self)
            continue;
        if (const auto mic = micStateOf(row->groupMember->micType()))
            m_chatFootView->setGroupChatFootViewByHaveMic(mic->first, mic->second, row->isCreateor);
        return;
    }
}

void GroupChatView::setTipMessage(const QString &text)
{
    m_tipFade.cancel();
    m_tipOpacity->setOpacity(kTipAlpha);
    m_chatTipView->showMessage(text);
    m_tipFade.start(
        kTipFadeMs, [this](double p) { m_tipOpacity->setOpacity(kTipAlpha * (1.0 - p)); },
        [this] { m_tipOpacity->setOpacity(0); }, FrameAnimation::Curve::Linear);
}

void GroupChatView::selectRow(int row)
{
    const ChatCellObjectPtr object = m_model->row(row);
    if (!object)
        return;
    const GroupMemberPtr member = object->groupMember;
    auto &timer = m_selections[member->userId()];
    if (!timer)
        timer = std::make_unique<platform::CancellableTimer>();
    // A second tap within the delay replaces the pending one: the member opens once.
    timer->start(kSelectionDelayMs, [this, member] {
        if (m_delegate)
            m_delegate->showUserInfoByGroupMember(member);
    });
}

void GroupChatView::swipeableCellScrollingToState(SwipeableCell *cell, int state)
{
    if (state == SwipeableCell::Closed) {
        if (m_currentRightOpenSwipeCell == cell || !m_currentRightOpenSwipeCell) {
            m_currentRightOpenSwipeCell = nullptr;
            hideCovers();
        }
        dropClosedSwipeCell(cell);
        return;
    }
    if (state != SwipeableCell::RightOpen)
        return;
    // One open row at a time.
    if (m_currentRightOpenSwipeCell && m_currentRightOpenSwipeCell != cell)
        m_currentRightOpenSwipeCell->hideUtilityButtonsAnimated(false);
    m_currentRightOpenSwipeCell = cell;
    // The row's top in this view already counts the list's top and its scroll position; its height is
    // the row's, without the separator below it.
    const int y = cell->mapTo(this, QPoint(0, 0)).y();
    const int h = GroupChatCellDelegate::kRowHeight;
    const int w = width();
    const QRect up(0, 44, w, std::max(0, y - 44));
    const QRect down(0, y + h, w, std::max(0, height() - y - h - 84));
    m_covers.showAround(this, this, up, down);
}

void GroupChatView::hideCovers()
{
    m_covers.hide();
}

void GroupChatView::hideSwipeCoverViewAction()
{
    hideCovers();
    if (m_currentRightOpenSwipeCell)
        m_currentRightOpenSwipeCell->hideUtilityButtonsAnimated(true);
}

void GroupChatView::swipeableCellDidTriggerRightUtilityButtonWithIndex(SwipeableCell *cell, int index)
{
    const ChatCellObjectPtr object = m_model->row(rowOf(cell));
    // The button pressed is the one the row shows.
    const QList<QPushButton *> buttons = cell->rightButtons();
    const QString title = index >= 0 && index < buttons.size() ? buttons.at(index)->text() : QString();
    cell->hideUtilityButtonsAnimated(true);
    hideCovers();
    if (!object || title.isEmpty())
        return;
    const GroupMemberPtr member = object->groupMember;
    if (title == kRemove)
        removeUserByID(member->userId());
    else if (m_delegate)
        m_delegate->reCallUserByID(member->userId());
}

void GroupChatView::removeUserByID(const QString &userId)
{
    if (userId.isEmpty())
        return;
    hideAlertView();
    m_kickedUserIDs = { userId };
    m_removalIsQuit = userId == UserInfoManager::sharedInstance()->getLoginUserId();
    auto *alert = new AlertView(groupCallAlertTitle(),
        m_removalIsQuit ? QStringLiteral("是否确定退出群聊") : QStringLiteral("是否确定移除"), this,
        QStringLiteral("取消"), { QStringLiteral("确定") });
    m_alert = alert;
    alert->show();
}

void GroupChatView::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    if (alert != m_alert)
        return;
    m_alert = nullptr;
    if (buttonIndex != 1 || !m_delegate)
        return;
    if (m_removalIsQuit)
        m_delegate->levalGroupChat();
    else if (!m_kickedUserIDs.isEmpty())
        removeConfirmed();
}

// Members already in the call the controller kicks itself; for the others it answers once the
// server removed them, and the conference is told to drop exactly those.
void GroupChatView::removeConfirmed()
{
    const QStringList ids = m_kickedUserIDs;
    const QPointer<QObject> self = this;
    m_delegate->remoceUserByID(ids, [self, ids](int errorCode) {
        if (self && errorCode == 0)
            confKick(ids);
    });
}

void GroupChatView::hideAlertView()
{
    if (AlertView *alert = m_alert) {
        m_alert = nullptr;
        alert->setDelegate(nullptr);
        alert->dismissWithClickedButtonIndex(0);
    }
}

void GroupChatView::ymrRefreshTableHeaderDidTriggerRefresh(YmrRefreshTableHeaderView *)
{
    m_isLoading = true;
    // The reload may end after the screen: the pointer is taken now, while it surely lives.
    const QPointer<QObject> self = this;
    auto finished = [this, self](int) {
        // Once more onto the main queue, so the end comes after the reload's own completion.
        platform::dispatch_main_async(self, [this] {
            m_isLoading = false;
            UserInfoManager::sharedInstance()->setLastmodified(datetime_string(QDateTime::currentDateTime()));
            RefreshListView *table = m_chatListView->tableView();
            if (YmrRefreshTableHeaderView *header = table->refreshHeader())
                header->ymrRefreshScrollViewDataSourceDidFinishedLoading(table);
        });
    };
    if (m_delegate)
        m_delegate->loadGroupMeetData(finished);
    else
        finished(0);
}

std::optional<QDateTime> GroupChatView::ymrRefreshTableHeaderDataSourceLastUpdated(
    YmrRefreshTableHeaderView *)
{
    return QDateTime::currentDateTime();
}
