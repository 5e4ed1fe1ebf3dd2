#include "grouptalk/GroupTalkDetialController.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>

#include <algorithm>
#include <functional>
#include <utility>

#include "account/UserBL.h"
#include "contacts/ContactInfoView.h"
#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "shell/VoxlAppDelegate.h"
#include "shell/NavigationController.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "grouptalk/GroupCallEntries.h"
#include "grouptalk/GroupDetailTitleView.h"
#include "grouptalk/GroupMemberInfoView.h"
#include "grouptalk/GroupTalkBL.h"
#include "grouptalk/GroupTalkController.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "ui/AlertView.h"
#include "ui/ElidingLabel.h"
#include "ui/NavigationStack.h"
#include "ui/QvProgressHUD.h"

namespace {

const QString kName = QStringLiteral("群名称");
const QString kLimit = QStringLiteral("群人数上限");
const QString kNick = QStringLiteral("我在本群的昵称");
const QString kDisturb = QStringLiteral("免打扰");

QString signedInUserId()
{
    return UserInfoManager::sharedInstance()->getLoginUserId();
}

const QString kAlertTitle = QStringLiteral("Voxlin提示您");

GroupMemberPtr ownMember(const GroupObjectPtr &group, const QString &me)
{
    for (const GroupMemberPtr &m : group ? group->members() : QList<GroupMemberPtr>())
        if (m && m->userId() == me)
            return m;
    return nullptr;
}

// What this screen changes in a group, from the one shown onto one fetched before the change.
void keepChangesMadeHere(const GroupObjectPtr &fetched, const GroupObjectPtr &shown)
{
    fetched->setReceiveMsg(shown->receiveMsg());
    fetched->setName(shown->name());
    fetched->setIsGrupName(shown->isGrupName());
    const QString me = signedInUserId();
    if (const GroupMemberPtr own = ownMember(shown, me))
        if (const GroupMemberPtr fetchedOwn = ownMember(fetched, me))
            fetchedOwn->setGroupNickName(own->groupNickName());
}

// A row that opens something on a click.
class TapRow : public QWidget
{
public:
    explicit TapRow(std::function<void()> action)
        : m_action(std::move(action))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
            m_action();
    }

private:
    std::function<void()> m_action;
};

// The editor a row opens, by its title; none for the other rows.
QString editorTitle(const QString &row)
{
    if (row == QStringLiteral("群名称"))
        return QStringLiteral("修改群名称");
    if (row == QStringLiteral("我在本群的昵称"))
        return row;
    return QString();
}

// Backgrounds are painted through palettes: a style sheet on a container styles every widget under it
// through the style sheet engine, and the grid of a hundred members then took long to come up.
void fillBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QWidget *section(QVBoxLayout *into)
{
    auto *box = new QFrame;
    fillBackground(box, Qt::white);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    into->addWidget(box);
    into->addSpacing(10);
    return box;
}

} // namespace

GroupTalkDetialController::GroupTalkDetialController(
    const GroupObjectPtr &group, const QString &fromClassName, QWidget *parent)
    : ViewController(QStringLiteral("GroupTalkDetialController"), parent)
    , m_currentGroupID(group ? group->groupId() : QString())
    , m_fromClassName(fromClassName)
    , m_groupBL(GroupTalkBL::create())
{
    CurrentInstanceSlots::set(CurrentInstanceSlots::Slot::GroupTalkDetialController, this);
    loadGroupInfoByGroupID(m_currentGroupID);
    if (!m_groupObj) {
        m_groupObj = group ? group : std::make_shared<GroupObject>();
        m_heldName = m_groupObj->name();
        m_heldReceive = m_groupObj->receiveMsg();
    }
}

GroupTalkDetialController::~GroupTalkDetialController()
{
    CurrentInstanceSlots::clear(CurrentInstanceSlots::Slot::GroupTalkDetialController, this);
}

QString GroupTalkDetialController::ownNickName(const GroupObjectPtr &group, const QString &signedInUserId)
{
    const GroupMemberPtr m = ownMember(group, signedInUserId);
    if (!m)
        return QString();
    if (!m->groupNickName().isEmpty())
        return m->groupNickName();
    if (m->userBaseInfo() && !m->userBaseInfo()->nickname().isEmpty())
        return m->userBaseInfo()->nickname();
    return QStringLiteral("我");
}

void GroupTalkDetialController::loadGroupInfoByGroupID(const QString &groupId)
{
    m_meetUserIDs = m_chatBL.getSessionCallingMembers(groupId);
    QPointer<GroupTalkDetialController> self(this);
    const quint64 changesAtFetch = m_changesMade;
    const GroupObjectPtr local = m_groupBL->getGroupInfoByGroupID(groupId, false,
        [self, changesAtFetch](const GroupObjectPtr &group, const GroupTalkBL::Error &error) {
            if (!self)
                return;
            if (self->leaveWhenGone(error)) {
                self->m_startWhenFetched = false;
                if (auto *hud = QvProgressHUD::existingInstance())
                    hud->hideProgress();
                return;
            }
            const bool fetched = GroupTalkBL::succeeded(error) && group;
            if (fetched) {
                self->showTitle(QStringLiteral("群详情(%1人)").arg(group->members().size()));
                if (!group->groupId().isEmpty() && !group->members().isEmpty()) {
                    // Read before a change made here since, the group still holds what the change
                    // replaced: taken as it is, it would turn the switch back under the user and go
                    // out whole with the next change. The fetched group is stored after this block,
                    // so what it keeps here is what is stored too.
                    if (self->m_changesMade != changesAtFetch)
                        keepChangesMadeHere(group, self->m_groupObj);
                    self->m_groupObj = group;
                    self->m_heldName = group->name();
                    self->m_heldReceive = group->receiveMsg();
                    self->m_membersFetched = true;
                    // The grid is laid out once for the members fetched, beside the title that counts
                    // them; the running call's list only marks cells, so nothing moves under a finger
                    // after the screen has filled.
                    self->buildRows();
                    self->loadMeetCallArray();
                }
            }
            if (auto *hud = QvProgressHUD::existingInstance())
                hud->hideProgress();
            if (std::exchange(self->m_startWhenFetched, false)) {
                if (self->m_membersFetched)
                    self->startGroupChat();
                else
                    QvProgressHUD::shareInstance()->showFailInView(self, GroupTalkBL::failureText(error));
            }
        });
    if (local && !local->groupId().isEmpty()) {
        m_groupObj = local;
        m_heldName = local->name();
        m_heldReceive = local->receiveMsg();
    }
}

void GroupTalkDetialController::loadMeetCallArray()
{
    QPointer<GroupTalkDetialController> self(this);
    m_groupBL->getMeetCallInfoListById(m_currentGroupID,
        [self](const std::optional<QList<MeetCallObjectPtr>> &calls, const GroupTalkBL::Error &error) {
            if (!self || !GroupTalkBL::succeeded(error))
                return;
            self->m_meetCallObjArr = calls.value_or(QList<MeetCallObjectPtr>());
            QStringList ids;
            for (const MeetCallObjectPtr &call : self->m_meetCallObjArr)
                for (const GroupMemberPtr &m : call->memberList.value_or(QList<GroupMemberPtr>()))
                    if (m && !m->userId().isEmpty() && m->callStatus() == QLatin1String("200"))
                        ids.append(m->userId());
            self->m_meetUserIDs = ids;
            self->m_chatBL.addSessionCallingMembers(self->m_currentGroupID, ids);
            self->showMeetMembers();
        });
}

void GroupTalkDetialController::showMeetMembers()
{
    if (m_grid)
        m_grid->setMeetIds(m_meetUserIDs);
    if (m_startButton)
        m_startButton->setText(startButtonText());
}

QString GroupTalkDetialController::startButtonText() const
{
    return m_meetUserIDs.isEmpty() ? QStringLiteral("发起群聊") : QStringLiteral("加入群聊");
}

void GroupTalkDetialController::showTitle(const QString &text)
{
    if (!m_titleView) {
        m_titleView = new GroupDetailTitleView(this);
        navigationItem().titleView = m_titleView;
        layoutTitleView();
    }
    m_titleView->setDetailTitle(text);
}

void GroupTalkDetialController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    layoutTitleView();
}

// The title spans the bar less 60 points on either side, from the width the screen has now.
void GroupTalkDetialController::layoutTitleView()
{
    if (!m_titleView)
        return;
    const QSize size(std::max(0, width() - 120), 44);
    if (m_titleView->size() == size)
        return;
    m_titleView->resize(size);
    emit navigationItemChanged();
}

void GroupTalkDetialController::viewDidLoad()
{
    showTitle(QStringLiteral("群详情(%1人)").arg(m_groupObj->members().size()));
    // Back also asks the group tab to reload, so a change made here shows in the list.
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    fillBackground(this, QColor(238, 238, 238));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("detailBody"));
    fillBackground(m_body, QColor(238, 238, 238));
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 10, 0, 0);
    m_bodyLayout->setSpacing(0);
    scroll->setWidget(m_body);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    buildRows();

    auto *center = platform::NotificationCenter::defaultCenter();
    for (const char *name : { "nfGroupChatBegin", "nfCurrentGroupChatEnd" })
        center->addObserver(this, QLatin1String(name),
            [this](const platform::Notification &) { loadGroupInfoByGroupID(m_currentGroupID); });
    center->addObserver(this, QStringLiteral("nfGroupChatEnd"), [this](const platform::Notification &) {
        m_chatBL.deleteSessionCallingByGroupID(m_currentGroupID);
        loadGroupInfoByGroupID(m_currentGroupID);
    });
    // An incoming call or invitation: the open question goes away unanswered.
    center->addObserver(
        this, QStringLiteral("nfGroupTalkHideAlertView"), [this](const platform::Notification &) {
            if (AlertView *alert = m_alert) {
                m_alert = nullptr;
                alert->dismissWithClickedButtonIndex(-1);
            }
        });
}

QString GroupTalkDetialController::rowValue(const QString &title) const
{
    const ElidingLabel *value = m_values.value(title);
    return value ? value->fullText() : QString();
}

void GroupTalkDetialController::buildRows()
{
    if (!m_bodyLayout)
        return;
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_values.clear();
    const bool editable = getShowAddAndCutButtonFlag();

    QWidget *members = section(m_bodyLayout);
    auto *gridHolder = new QWidget;
    m_grid = new GroupDetialHeadView(m_groupObj, m_meetUserIDs, editable, gridHolder);
    m_grid->setDelegate(this);
    if (m_isRemoveUser)
        m_grid->cutButtonAction();
    m_isRemoveUser = false;
    gridHolder->setFixedHeight(m_grid->height() + 8);
    members->layout()->addWidget(gridHolder);
    m_startButton = nullptr;
    if (editable) {
        m_startButton = new QPushButton(startButtonText());
        m_startButton->setFixedSize(290, 44);
        m_startButton->setStyleSheet(QStringLiteral(
            "QPushButton { color: white; font-size: 18px; background: #35b56a; border-radius: 4px; }"
            "QPushButton:pressed { background: #24894e; }"));
        connect(m_startButton, &QPushButton::clicked, this, &GroupTalkDetialController::startGroupChat);
        m_bodyLayout->addSpacing(10);
        m_bodyLayout->addWidget(m_startButton, 0, Qt::AlignHCenter);
        m_bodyLayout->addSpacing(20);
    }

    QWidget *info = section(m_bodyLayout);
    const QList<std::pair<QString, QString>> rows {
        { kName, m_groupObj->isGrupName() ? m_groupObj->name() : QStringLiteral("未命名") },
        { kLimit, QStringLiteral("%1人").arg(m_groupObj->maxMemberCount()) },
        { kNick, ownNickName(m_groupObj, signedInUserId()) },
        { kDisturb, QString() },
    };
    for (const auto &[title, value] : rows) {
        QWidget *row = nullptr;
        if (editorTitle(title).isEmpty())
            row = new QWidget;
        else
            row = new TapRow([this, t = editorTitle(title)] { openEditor(t); });
        row->setObjectName(title);
        row->setFixedHeight(44);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(15, 0, 15, 0);
        auto *t = new QLabel(title);
        QFont bold = t->font();
        bold.setPixelSize(17);
        bold.setBold(true);
        t->setFont(bold);
        h->addWidget(t);
        h->addStretch();
        if (title == kDisturb) {
            // The cell's accessory: the switch at the row's right end, centred in its height.
            m_switch = new SwitchButton;
            m_switch->setObjectName(QStringLiteral("disturbSwitch"));
            m_switch->setAccessibleName(kDisturb);
            m_switch->setChecked(!m_groupObj->receiveMsg());
            connect(m_switch, &QAbstractButton::toggled, this, [this] { changeSucceed(false); });
            h->addWidget(m_switch, 0, Qt::AlignVCenter);
        } else {
            // The group's name and the user's nickname in it are typed by users, up to their editors'
            // limits: the value takes the room the title leaves and ends in "…" where that is too little,
            // so that no name makes the page wider than the window.
            auto *v = new ElidingLabel;
            v->setStyleSheet(QStringLiteral("color: rgb(139, 139, 139); font-size: 15px;"));
            v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            v->setFullText(value);
            m_values.insert(title, v);
            h->addWidget(v, 1);
        }
        if (title == kDisturb) {
            QWidget *last = section(m_bodyLayout);
            last->layout()->addWidget(row);
        } else {
            info->layout()->addWidget(row);
        }
    }
    auto *note = new QLabel(QStringLiteral("开启免打扰后，您将不会收到该群发起的群聊呼叫提示。"));
    note->setWordWrap(true);
    note->setContentsMargins(13, 0, 13, 0);
    note->setStyleSheet(QStringLiteral("color: rgb(153, 153, 153); font-size: 14px;"));
    m_bodyLayout->addWidget(note);
    m_deleteButton = nullptr;
    if (editable) {
        m_deleteButton = new QPushButton(QStringLiteral("删除并退出"));
        m_deleteButton->setFixedSize(290, 44);
        m_deleteButton->setStyleSheet(QStringLiteral(
            "QPushButton { color: white; font-size: 18px; background: #e0483a; border-radius: 4px; }"
            "QPushButton:pressed { color: rgba(255,255,255,128); }"));
        connect(m_deleteButton, &QPushButton::clicked, this, &GroupTalkDetialController::deleteGroupChat);
        m_bodyLayout->addSpacing(15);
        m_bodyLayout->addWidget(m_deleteButton, 0, Qt::AlignHCenter);
        // The rest of the button's section and the table's empty footer: scrolled to the end, the
        // button stands clear of the window's bottom edge.
        m_bodyLayout->addSpacing(kRoomBelowDelete);
    }
    m_bodyLayout->addStretch();
}

void GroupTalkDetialController::startGroupChat()
{
    if (!networkReachableFlag) {
        QvProgressHUD::shareInstance()->showFailInView(this, QStringLiteral("网络异常，请检查网络"));
        return;
    }
    const QString me = signedInUserId();
    QStringList users;
    for (const GroupMemberPtr &m : m_groupObj->members())
        if (m && !m->userId().isEmpty())
            users.append(m->userId());
    // The stored group may be the list's header alone: a call started from it would ring nobody, so
    // it waits for the members the opening fetch brings.
    const bool onlyMe = std::all_of(users.begin(), users.end(), [&](const QString &id) { return id == me; });
    if (onlyMe && !m_membersFetched && !m_currentGroupID.isEmpty()) {
        m_startWhenFetched = true;
        QvProgressHUD::shareInstance()->showWating(this, QStringLiteral("请稍候"));
        return;
    }
    if (!users.contains(me))
        users.append(me);
    QString sessionId;
    const bool running = !m_meetCallObjArr.isEmpty();
    if (running) {
        sessionId = m_meetCallObjArr.first()->meetCallId;
        users = QStringList { me };
    } else {
        sessionId = GroupTalkController::groupChatSessionID(me, m_currentGroupID);
    }
    const auto &canJoin = GroupCallEntries::instance().isCanJoinChatWithMeetID;
    if (!m_currentGroupID.isEmpty() && !sessionId.isEmpty() && canJoin && !canJoin(sessionId)) {
        showAlert(new AlertView(
            kAlertTitle, QStringLiteral("您被管理员移出群了"), nullptr, QStringLiteral("知道了")));
        return;
    }
    const QString groupId = m_currentGroupID;
    const int dir = running && !groupId.isEmpty() && !sessionId.isEmpty() ? 3 : 1;
    platform::dispatch_main_async([me, groupId, sessionId, dir, users] {
        if (const auto &start = GroupCallEntries::instance().startGroupChatWithCaller)
            start(me, groupId, sessionId, dir, users, false);
    });
}

void GroupTalkDetialController::changeSucceed(bool isNameChange, const QString &)
{
    if (isNameChange) {
        // The editor put the new name on the group; it stays there only once the service has taken it,
        // so that nothing else sent meanwhile carries a name the service may refuse.
        m_nameWanted = m_groupObj->name();
        m_groupObj->setName(m_heldName);
    } else {
        // The switch shows the user's choice at once, through any rebuild of the rows.
        m_switchWanted = true;
        m_groupObj->setReceiveMsg(!(m_switch && m_switch->isChecked()));
    }
    sendWantedChange();
}

void GroupTalkDetialController::sendWantedChange()
{
    if (m_changeOut || (!m_nameWanted && !m_switchWanted))
        return;
    ++m_changesMade;
    m_changeOut = true;
    const std::optional<QString> name = std::exchange(m_nameWanted, std::nullopt);
    m_switchWanted = false;
    // A copy goes out: the worker reads it later, and the group shown here keeps what the service holds.
    auto sent = std::make_shared<GroupObject>();
    const GroupObject::Fields fields = m_groupObj->snapshot();
    sent->update([&](GroupObject::Fields &f) {
        f = fields;
        if (name)
            f.name = *name;
    });
    QPointer<GroupTalkDetialController> self(this);
    GroupTalkBL::create()->modifyGroupInfo(
        sent, [self, name, receive = fields.receiveMsg](const QString &, const GroupTalkBL::Error &error) {
            if (self)
                self->changeAnswered(name, receive, error);
        });
}

void GroupTalkDetialController::changeAnswered(
    const std::optional<QString> &sentName, bool sentReceive, const GroupTalkBL::Error &error)
{
    m_changeOut = false;
    if (GroupTalkBL::succeeded(error)) {
        m_heldReceive = sentReceive;
        if (sentName) {
            m_heldName = *sentName;
            m_groupObj->setName(*sentName);
            m_groupObj->setIsGrupName(true);
        }
    } else if (error && error->code == kApiTransportErrorCode) {
        // No answer: the service may have stored the change before it went quiet. What it holds is
        // asked for and shown, rather than a guess either way.
        askWhatTheServiceHolds(0);
        QvProgressHUD::shareInstance()->showFailInView(this, GroupTalkBL::failureText(error));
    } else {
        // Refused: the service holds what it held. The switch goes back, unless the user has moved it
        // again meanwhile; the name never left what the service holds.
        if (!m_switchWanted)
            m_groupObj->setReceiveMsg(m_heldReceive);
        if (!leaveWhenGone(error))
            QvProgressHUD::shareInstance()->showFailInView(this, GroupTalkBL::failureText(error));
    }
    buildRows();
    sendWantedChange();
}

void GroupTalkDetialController::askWhatTheServiceHolds(int attempt)
{
    // A few seconds apart, for as long as a restarted service takes to serve again.
    constexpr int kChecks = 10;
    constexpr int kCheckGapMs = 2000;
    m_heldCheck.cancel();
    QPointer<GroupTalkDetialController> self(this);
    const quint64 changesAtAsk = m_changesMade;
    m_groupBL->getGroupInfoByGroupID(m_currentGroupID, false,
        [self, attempt, changesAtAsk](const GroupObjectPtr &group, const GroupTalkBL::Error &error) {
            if (!self || self->leaveWhenGone(error))
                return;
            if (GroupTalkBL::succeeded(error) && group) {
                // A change sent since carries its own answer.
                if (self->m_changesMade != changesAtAsk || self->m_changeOut)
                    return;
                self->m_heldName = group->name();
                self->m_heldReceive = group->receiveMsg();
                self->m_groupObj->setName(group->name());
                self->m_groupObj->setReceiveMsg(group->receiveMsg());
                self->buildRows();
                return;
            }
            if (error && error->code == kApiTransportErrorCode && attempt + 1 < kChecks)
                self->m_heldCheck.start(kCheckGapMs, [self, attempt] {
                    if (self)
                        self->askWhatTheServiceHolds(attempt + 1);
                });
        });
}

void GroupTalkDetialController::headerTapToCell(const GroupMemberPtr &member)
{
    ViewController *screen = memberDetailScreen(member, false);
    if (!screen)
        return;
    if (NavigationStack *nav = navigationController())
        nav->pushViewController(withBottomBarHidden(screen), true);
    else
        delete screen;
}

ViewController *GroupTalkDetialController::memberDetailScreen(const GroupMemberPtr &member, bool fromCall)
{
    if (!member)
        return nullptr;
    const UserBaseInfoPtr base = member->userBaseInfo();
    FriendInfoPtr known;
    QString name;
    bool byPhone = false;
    if (const auto byNumber
        = FriendContactMapObj::instance()->getDataByPhoneNumber(base ? base->phoneNum() : QString());
        byNumber && byNumber->friendInfo()) {
        known = byNumber->friendInfo();
        name = known->showContactName();
        byPhone = true;
    } else if (const FriendInfoPtr friendInfo
        = FriendList::sharedInstance()->getFriendByVoxLinId(member->userId())) {
        known = friendInfo;
        const UserBaseInfoPtr p = friendInfo->userBaseInfo();
        name = p && !p->nickname().isEmpty()  ? p->nickname()
            : !friendInfo->remark().isEmpty() ? friendInfo->remark()
                                              : (p ? p->phoneNum() : QString());
    }
    if (known) {
        auto *info = new ContactInfoView;
        info->showFriend(known, name, member->groupNickName());
        // A call placed from a friend found by number, opened from a group call, ends that call first.
        if (fromCall && byPhone)
            info->setForibitCallFriend(true);
        return info;
    }
    if (member->userId() == signedInUserId()) {
        auto self = std::make_shared<FriendInfo>();
        const UserBaseInfoPtr own = UserBL().getLocalFriendInfoById(signedInUserId());
        self->setUserBaseInfo(own);
        if (own) {
            self->setPhoneNumFormat1(own->phoneNum());
            self->setVoxlinId(own->voxlinId());
        }
        auto *info = new ContactInfoView;
        info->showFriend(self, member->showName(), QString());
        return info;
    }
    auto *stranger = new GroupMemberInfoView(member);
    stranger->setTitle(QStringLiteral("成员详情"));
    return stranger;
}

void GroupTalkDetialController::headerTapRemoveMember(const GroupMemberPtr &member)
{
    if (!member)
        return;
    QvProgressHUD::shareInstance()->showWating(this, QStringLiteral("请稍候"));
    QPointer<GroupTalkDetialController> self(this);
    m_groupBL->quitGroup(
        m_currentGroupID, { member->userId() }, [self](const QString &, const GroupTalkBL::Error &error) {
            if (!self)
                return;
            if (!GroupTalkBL::succeeded(error)) {
                if (!self->leaveWhenGone(error))
                    QvProgressHUD::shareInstance()->showFailInView(self, GroupTalkBL::failureText(error));
                return;
            }
            // The next grid opens with its remove buttons showing, as the user left it.
            self->m_isRemoveUser = true;
            self->loadGroupInfoByGroupID(self->m_currentGroupID);
        });
}

int GroupTalkDetialController::memberLimit() const
{
    // The configuration's "maxusercount", as the picker and the group-call screen read it; the
    // service gives its groups the same limit, so the shown one and the enforced one agree.
    return UserInfoManager::sharedInstance()->getMaxGroupChatMemberCount();
}

void GroupTalkDetialController::headerViewBtnAdd()
{
    if (m_groupObj->members().size() >= memberLimit()) {
        QvProgressHUD::shareInstance()->showSucessMsgWithView(this, QStringLiteral("群人数已达上限"));
        return;
    }
    m_inviteFriendFlag = true;
    QSet<QString> memberIds;
    for (const GroupMemberPtr &m : m_groupObj->members())
        if (m)
            memberIds.insert(m->userId());
    QList<FriendInfoPtr> candidates;
    for (const FriendInfoPtr &f : FriendList::sharedInstance()->allFriendListArray())
        if (f && !memberIds.contains(f->voxlinId()))
            candidates.append(f);
    auto *picker = SelectContactsView::forFriends(SelectContactsView::InviteToGroup, candidates);
    picker->setTitle(QStringLiteral("邀请好友"));
    picker->setDelegate(this);
    SelectContactsView::pushOver(this, picker);
}

void GroupTalkDetialController::btnStartAction(const QList<PickerMember> &members, SelectContactsView *picker)
{
    if (!m_inviteFriendFlag)
        return;
    const int have = int(m_groupObj->members().size());
    const int limit = memberLimit();
    if (limit >= have + int(members.size())) {
        inviteFriend(members);
        if (picker && picker->navigationController())
            picker->navigationController()->popViewController(true);
        m_inviteFriendFlag = false;
        return;
    }
    const QString message = limit - have < 1 ? QStringLiteral("群人数已达上限")
                                             : QStringLiteral("您只能再邀请%1人加入").arg(limit - have);
    showAlert(new AlertView(kAlertTitle, message, nullptr, QString(), { QStringLiteral("确定") }));
}

void GroupTalkDetialController::inviteFriend(const QList<PickerMember> &members)
{
    QvProgressHUD::shareInstance()->showWating(this, QStringLiteral("正在拉入群"));
    QStringList ids;
    for (const PickerMember &m : members)
        ids.append(m.userId);
    QPointer<GroupTalkDetialController> self(this);
    m_groupBL->joinGroup(
        m_currentGroupID, false, ids, [self](const QString &, const GroupTalkBL::Error &error) {
            if (!self)
                return;
            if (GroupTalkBL::succeeded(error)) {
                self->loadGroupInfoByGroupID(self->m_currentGroupID);
                QvProgressHUD::shareInstance()->hideProgress();
            } else if (!self->leaveWhenGone(error)) {
                QvProgressHUD::shareInstance()->showFailInView(self, GroupTalkBL::failureText(error));
                // The group changed under the user (the service's 101): show it as it is now.
                if (error && error->code == 101)
                    self->loadGroupInfoByGroupID(self->m_currentGroupID);
            }
            self->m_inviteFriendFlag = true;
        });
}

ModifyGroupTalkInfoViewController *GroupTalkDetialController::openEditor(const QString &title)
{
    auto *editor = new ModifyGroupTalkInfoViewController(title, m_groupObj);
    editor->setDelegate(this);
    m_nameBeforeEdit = m_groupObj->name();
    const GroupMemberPtr own = ownMember(m_groupObj, signedInUserId());
    m_nickBeforeEdit = own ? own->groupNickName() : QString();
    if (editor->nickNameMode())
        editor->setGroupNickName(rowValue(kNick));
    if (NavigationStack *nav = navigationController())
        nav->pushViewController(withBottomBarHidden(editor), true);
    return editor;
}

void GroupTalkDetialController::changeGroupNameSucceed()
{
    changeSucceed(true, m_nameBeforeEdit);
}

void GroupTalkDetialController::changeMyGroupNickNameSucceed()
{
    ++m_changesMade;
    QPointer<GroupTalkDetialController> self(this);
    const GroupObjectPtr group = m_groupObj;
    const QString me = signedInUserId();
    const QString previous = m_nickBeforeEdit;
    GroupTalkBL::create()->modifyGroupMemberInfo(
        group, [self, group, me, previous](const QString &, const GroupTalkBL::Error &error) {
            if (!GroupTalkBL::succeeded(error)) {
                // A refused nickname must not stay in the group as if it had been taken, in the group
                // sent nor in one fetched meanwhile that kept it.
                for (const GroupObjectPtr &g : { group, self ? self->m_groupObj : group })
                    if (const GroupMemberPtr m = ownMember(g, me))
                        m->setGroupNickName(previous);
                if (self && !self->leaveWhenGone(error))
                    QvProgressHUD::shareInstance()->showFailInView(self, GroupTalkBL::failureText(error));
            }
            if (self)
                self->buildRows();
        });
}

void GroupTalkDetialController::deleteGroupChat()
{
    auto *alert = new AlertView(kAlertTitle, QStringLiteral("是否退出并删除群"), nullptr,
        QStringLiteral("取消"), { QStringLiteral("确定") });
    QPointer<GroupTalkDetialController> self(this);
    connect(alert, &AlertView::clickedButtonAtIndex, this, [self](int index) {
        if (!self || index != 1)
            return;
        self->m_groupBL->quitGroup(
            self->m_currentGroupID, {}, [self](const QString &, const GroupTalkBL::Error &error) {
                if (!self)
                    return;
                if (error && (error->code == 0 || error->code == GroupTalkBL::kNotMemberErrno))
                    self->goBack();
                else
                    QvProgressHUD::shareInstance()->showFailInView(self, GroupTalkBL::failureText(error));
            });
    });
    showAlert(alert);
}

void GroupTalkDetialController::showAlert(AlertView *alert)
{
    m_alert = alert;
    QPointer<GroupTalkDetialController> self(this);
    connect(alert, &AlertView::clickedButtonAtIndex, this, [self, alert] {
        if (self && self->m_alert == alert)
            self->m_alert = nullptr;
    });
    alert->show();
}

bool GroupTalkDetialController::leaveWhenGone(const GroupTalkBL::Error &error)
{
    if (!error || (error->code != GroupTalkBL::kNotMemberErrno && error->code != GroupTalkBL::kNoGroupErrno))
        return false;
    if (std::exchange(m_leaving, true))
        return true;
    const QString why = error->code == GroupTalkBL::kNotMemberErrno ? QStringLiteral("您被管理员移出群了")
        : error->description.isEmpty()                                 ? QStringLiteral("群不存在")
                                                                       : error->description;
    auto *alert = new AlertView(kAlertTitle, why, nullptr, QStringLiteral("知道了"));
    // However the alert goes (its button, or put away by an incoming call), the screen goes with it.
    connect(alert, &AlertView::clickedButtonAtIndex, this, [this] { goBack(); });
    showAlert(alert);
    return true;
}

void GroupTalkDetialController::goBack()
{
    if (NavigationStack *nav = navigationController())
        nav->popViewController(true);
    if (auto *list
        = CurrentInstanceSlots::current<GroupTalkController>(CurrentInstanceSlots::Slot::GroupTalkController))
        list->reFreashNetData();
}
