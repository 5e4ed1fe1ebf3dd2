#include "grouptalk/GroupChatView.h"

#include <QDateTime>
#include <QFrame>
#include <QPalette>
#include <QPointer>
#include <QPushButton>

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
#include "ui/RefreshScrollArea.h"

namespace {

QPointer<GroupChatView> g_live;

const QString kRemove = QStringLiteral("移除");
const QString kRedial = QStringLiteral("重拨");

QColor buttonColor(const QString &title)
{
    return title == kRemove ? QColor::fromRgbF(1.0f, 0.231f, 0.188f) : QColor::fromRgbF(0.78f, 0.78f, 0.8f);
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
    connect(m_chatListView->tableView(), &RefreshScrollArea::willBeginDragging, this, [this] {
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
    const int list = std::max(0, height() - kHeadHeight - kFootHeight);
    m_chatHeadView->setGeometry(0, 0, w, kHeadHeight);
    m_chatListView->setGeometry(0, kHeadHeight, w, list);
    m_chatTipView->setGeometry(0, kHeadHeight, w, kTipHeight);
    m_chatFootView->setGeometry(0, kHeadHeight + list, w, kFootHeight);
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

// The rows are kept and refilled. A room tells every member's change, and in a room of a hundred each
// change used to build a hundred rows again: the GUI thread then stayed busy for the whole call.
void GroupChatView::reloadTable()
{
    if (m_currentRightOpenSwipeCell && m_currentRightOpenSwipeCell->state() != SwipeableCell::Closed)
        m_currentRightOpenSwipeCell->hideUtilityButtonsAnimated(false);
    m_currentRightOpenSwipeCell = nullptr;
    hideCovers();
    QVBoxLayout *rows = m_chatListView->rowsLayout();
    // Rows and their lines stand above one stretch, which stays last.
    if (rows->count() == 0)
        rows->addStretch();
    // A row may be reloaded away from under its own button press: a surplus row goes once it returns.
    while (m_cells.size() > m_chatObjectArray.size()) {
        const std::initializer_list<QWidget *> surplus { m_cells.takeLast(), m_lines.takeLast() };
        for (QWidget *w : surplus) {
            rows->removeWidget(w);
            w->hide();
            w->deleteLater();
        }
        m_contents.removeLast();
    }
    fillRows(0);
}

// Rows already built are refilled at once. New ones are built a batch per turn of the event loop: the
// first batch holds more than a screen, and a hundred members' rows built in one go held the GUI thread
// for about a tenth of a second as the call's list first filled.
void GroupChatView::fillRows(int from)
{
    QVBoxLayout *rows = m_chatListView->rowsLayout();
    const bool creater = m_delegate && m_delegate->isCreater();
    int built = 0;
    for (int i = from; i < m_chatObjectArray.size(); ++i) {
        const ChatCellObjectPtr &object = m_chatObjectArray.at(i);
        if (i == m_cells.size()) {
            if (built == kRowsPerTurn) {
                if (!m_fillQueued) {
                    m_fillQueued = true;
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            m_fillQueued = false;
                            fillRows(int(m_cells.size()));
                        },
                        Qt::QueuedConnection);
                }
                return;
            }
            ++built;
            auto *content = new GroupChatCell;
            auto *cell = new SwipeableCell(content);
            cell->setFixedHeight(GroupChatListView::kRowHeight);
            cell->setDelegate(this);
            connect(cell, &SwipeableCell::tapped, this, [this, cell] { selectRow(rowOf(cell)); });
            rows->insertWidget(rows->count() - 1, cell);
            auto *line = new QFrame;
            line->setFixedHeight(1);
            QPalette lineColour = line->palette();
            lineColour.setColor(QPalette::Window, QColor(224, 224, 224));
            line->setPalette(lineColour);
            line->setAutoFillBackground(true);
            rows->insertWidget(rows->count() - 1, line);
            m_cells.append(cell);
            m_lines.append(line);
            m_contents.append(content);
        }
        m_contents.at(i)->setChatCellObject(object);
        // The swipe buttons are made again only when the row's set changes.
        const QStringList titles = rowButtonTitles(object->groupMember->callStatus(), creater);
        QStringList shown;
        for (const QPushButton *button : m_cells.at(i)->rightButtons())
            shown.append(button->text());
        if (titles != shown) {
            QList<SwipeButton> buttons;
            for (const QString &title : titles)
                buttons.append({ title, buttonColor(title) });
            m_cells.at(i)->setRightUtilityButtons(buttons);
        }
    }
}

int GroupChatView::rowOf(SwipeableCell *cell) const
{
    return int(m_cells.indexOf(cell));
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
    if (row < 0 || row >= m_chatObjectArray.size())
        return;
    const GroupMemberPtr member = m_chatObjectArray.at(row)->groupMember;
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
        m_currentRightOpenSwipeCell = nullptr;
        hideCovers();
        return;
    }
    if (state != SwipeableCell::RightOpen)
        return;
    m_currentRightOpenSwipeCell = cell;
    // The row's top in this view already counts the list's top and its scroll position.
    const int y = cell->mapTo(this, QPoint(0, 0)).y();
    const int h = cell->height();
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
    const int row = rowOf(cell);
    cell->hideUtilityButtonsAnimated(true);
    hideCovers();
    if (row < 0)
        return;
    const GroupMemberPtr member = m_chatObjectArray.at(row)->groupMember;
    const QStringList titles = rowButtonTitles(member->callStatus(), m_delegate && m_delegate->isCreater());
    if (index < 0 || index >= titles.size())
        return;
    if (titles.at(index) == kRemove)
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
            RefreshScrollArea *table = m_chatListView->tableView();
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
