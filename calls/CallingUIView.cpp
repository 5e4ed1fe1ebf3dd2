#include "calls/CallingUIView.h"

#include <QDateTime>
#include <QVariantMap>

#include <algorithm>

#include "calls/CallControl.h"
#include "calls/CallPeerLookups.h"
#include "calls/CallingObject.h"
#include "calls/LocalNotification.h"
#include "calls/PjSipObject.h"
#include "calls/ReplaceSystemDialAlertView.h"
#include "core/CommonHelpers.h"
#include "core/CurrentInstanceSlots.h"
#include "core/MyLog.h"
#include "core/UserInfoManager.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shell/AppServices.h"
#include "sip/CPjsua.h"
#include "sip/CallState.h"
#include "ui/ImageButton.h"
#include "ui/MainScreen.h"
#include "ui/QvProgressHUD.h"

using CurrentInstanceSlots::Slot;

namespace {

constexpr int kOutgoingCallType = 6205;
constexpr int kIncomingCallType = 6204;
constexpr int kReplaceDialCountLimit = 3;
// The price per minute the money-saved notice counts with when the server gave none.
constexpr double kDefaultMinutePrice = 0.2;

const QString kMicrophoneRefused
    = QStringLiteral("请在iPhone的设\"设置-隐私-麦克风\"选项中，允许Voxlin访问您的麦克风");

void showProgressMessage(const QString &text)
{
    QvProgressHUD::shareInstance()->ShowMessage(text);
}

void postDismissHeadView()
{
    platform::NotificationCenter::defaultCenter()->postNotification(QStringLiteral("nfDismissHeadView"));
}

// The notice that plays the money-saved animation on the screen the call was started from.
QString saveMoneyNotificationFor(const QString &dialView)
{
    if (dialView == u"DialController")
        return QStringLiteral("nfPlaySaveMoneyAnimationForDialController");
    if (dialView == u"ContactInfoView")
        return QStringLiteral("nfPlaySaveMoneyAnimationForContactInfoView");
    if (dialView == u"CallRecViewController")
        return QStringLiteral("nfPlaySaveMoneyAnimationForCallRecViewController");
    return QString();
}

} // namespace

CallingUIView *CallingUIView::sharedInstance()
{
    return CurrentInstanceSlots::current<CallingUIView>(Slot::CallingUIView);
}

void CallingUIView::startP2pCall(
    const QString &peerUserId, const QString &number, int callDir, const QString &callId)
{
    if (CallingUIView *open = sharedInstance()) {
        // One call at a time: a second start closes the open screen and places nothing.
        open->closeScreen(true);
        return;
    }
    // Not the key window: that may be a prompt, and the screen would close with it.
    QWidget *host = MainScreen::mainWindow();
    auto *screen = new CallingUIView(host);
    CurrentInstanceSlots::set(Slot::CallingUIView, screen);

    auto *settings = UserInfoManager::sharedInstance();
    settings->setCurrentCallIfSuc(callDir != kOutgoing);
    if (!request_microphone_permission()) {
        showProgressMessage(kMicrophoneRefused);
        if (callDir == kOutgoing) {
            screen->closeScreen(true);
            return;
        }
    }
    screen->internalP2pCall(peerUserId, number, callDir, callId);
    screen->StartCallingUI();
}

namespace {

// An answer given elsewhere (the desktop's notice) goes the way of the screen's own button: once, and
// only while the call still rings (the button is there).
void pressFootButton(ImageButton *(CallingFootView::*which)() const)
{
    CallingUIView *screen = CallingUIView::sharedInstance();
    if (!screen || screen->callDir() != CallingUIView::kIncoming || screen->isClosed())
        return;
    ImageButton *button = (screen->callingView()->callingFootView()->*which)();
    if (button && !button->isHidden() && button->isEnabled())
        button->click();
}

} // namespace

void CallingUIView::onAutoAccept()
{
    pressFootButton(&CallingFootView::acceptButton);
}

void CallingUIView::onAutoRefuse()
{
    pressFootButton(&CallingFootView::refuseButton);
}

CallingUIView::CallingUIView(QWidget *host)
    : QWidget(host)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The call view covers the screen whole and paints every pixel: said so, a repaint of the call screen
    // (a pulse frame, a talk second) stops here instead of repainting the tab shell under it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const QSize size = host ? host->size() : QSize(MainScreen::kWidth, MainScreen::kHeight);
    resize(size);
    m_callingView = new CallingView(this, size);
    m_callingView->delegate = this;
    platform::NotificationCenter::defaultCenter()->addObserver(
        this, QStringLiteral("p2pCallSignalChangeNotification"), [this](const platform::Notification &n) {
            // Handed on through the main queue, as the level may be reported from elsewhere.
            const int level = n.object.toInt();
            QPointer<CallingUIView> self(this);
            platform::dispatch_main_async([self, level] {
                if (self)
                    self->changeSignalStatus(level);
            });
        });
    platform::NotificationCenter::defaultCenter()->addObserver(this,
        QString::fromLatin1(PjSipObject::kRegisteredNotification),
        [this](const platform::Notification &) { checkCallAfterRegistration(); });
}

void CallingUIView::checkCallAfterRegistration()
{
    // A call on its way into a room is the room's to check; an outgoing call the service has not
    // routed yet (no ringing) ends by the no-answer rules.
    if (m_closed || m_isP2P2GroupChating || m_sipCallId.isEmpty())
        return;
    m_liveCheck.ask(
        CallLiveCheck::Kind::TwoParty, m_sipCallId, [this] { callLostWithService(); },
        [](const QString &line) { MyLog::sharedInstance()->printLogMsg(line); });
}

void CallingUIView::callLostWithService()
{
    if (m_closed || m_isP2P2GroupChating)
        return;
    // Only this screen's own call: the stack may already hold a newer one.
    sipHangupCall(m_sipCallId);
    LocalNotification::sharedInstance()->stopIncomingCall();
    setOnCallStateBtnUI(CALL_STATE_END);
    peerStop();
}

CallingUIView::~CallingUIView()
{
    writeCallRecord();
    // The extra hang-up of an outgoing call ends only this screen's own call: not a call another screen
    // has opened since, nor one with another peer.
    if (m_callDir == kOutgoing && !m_p2p2GroupChatEndCall && ownsCurrentSipCall())
        sipHangupCall();
    CurrentInstanceSlots::clear(Slot::CallingUIView, this);
}

bool CallingUIView::ownsCurrentSipCall() const
{
    if (CallingUIView *open = sharedInstance(); open && open != this)
        return false;
    CPjsua *sua = CPjsua::existingInstance();
    if (!sua || !sua->isInCall())
        return true;
    return QString::fromStdString(sua->peerUserName()) == m_peerUserId;
}

void CallingUIView::internalP2pCall(
    const QString &peerUserId, const QString &number, int callDir, const QString &callId)
{
    m_callNumber = clean_phone_number(number);
    m_callId = callId;
    if (callDir == kIncoming)
        m_sipCallId = callId;
    m_callDir = callDir;
    m_peerUserId = peerUserId;
    m_p2p2GroupChatEndCall = false;
    m_isP2P2GroupChating = false;
    if (callDir == kIncoming) {
        if (const FriendInfoPtr rosterFriend = CallPeerLookups::friendByVoxLinId(peerUserId)) {
            const UserBaseInfoPtr profile = rosterFriend->userBaseInfo();
            if (profile && !profile->phoneNum().isEmpty())
                m_callNumber = profile->phoneNum();
        }
    }
    initCallRec();
}

void CallingUIView::initCallRec()
{
    m_callRec = CallRecord();
    m_callRec.tick = QDateTime::currentSecsSinceEpoch();
    m_callRec.callType = m_callDir == kOutgoing ? kOutgoingCallType : kIncomingCallType;
    const FriendInfoPtr rosterFriend = CallPeerLookups::friendByPhoneNum(m_callNumber);
    const UserBaseInfoPtr profile = rosterFriend ? rosterFriend->userBaseInfo() : UserBaseInfoPtr();
    if (!CallingUIHooks::instance().isInAddressBookByNumber(m_callNumber) && profile
        && !profile->phoneNum().isEmpty())
        m_callNumber = profile->phoneNum();
    m_callRec.phone = m_callNumber;
    QString name = CallPeerLookups::contactNameByNumber(m_callNumber);
    if (name.isEmpty() || name == m_callNumber) {
        if (profile && !profile->nickname().isEmpty())
            name = profile->nickname();
        else if (rosterFriend && !rosterFriend->remark().isEmpty())
            name = rosterFriend->remark();
    }
    // The history drops a row without a name, so the number stands in when nothing better is known.
    m_callRec.name = name.isEmpty() ? m_callNumber : name;
}

void CallingUIView::StartCallingUI()
{
    CallingUIHooks::instance().hideCoveringViews();
    CallingObject::sharedInstance()->viewHideZuAlert();
    if (!m_modalShowed) {
        show();
        raise();
        m_modalShowed = true;
    }
    CallScreenHooks::instance().proximityMonitorStart();
    m_callingView->initModeUIWithCallDir(m_callDir);
    m_callingView->contactSetWithCallNumber(m_callNumber);
    if (m_callDir == kOutgoing && m_callStatus != -1) {
        sipLoadMediaInBackground();
        m_checkCallingStatus.start(kConnectionCheckMs, [this] { checkCallingStatus(); });
    }

    if (m_callDir == kIncoming) {
        setIncomingCallState();
        return;
    }
    QString peer = m_peerUserId;
    if (peer.isEmpty())
        peer = CallPeerLookups::strangerId(m_callNumber);
    if (peer.isEmpty())
        return; // the connection check ends the call
    m_peerUserId = peer;
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveRetryVoxLinId(peer);
    settings->saveCallerNum(m_callNumber);
    QPointer<CallingUIView> self(this);
    platform::dispatch_global_async([self, peer] {
        const int result = sipMakeCall(peer);
        if (result == 0)
            return;
        platform::dispatch_main_async([self] {
            if (!self || self->m_closed)
                return;
            self->setOnCallStateBtnUI(-1);
            platform::dispatch_main_async([self] {
                if (self)
                    self->performAlert();
            });
        });
    });
}

void CallingUIView::checkCallingStatus()
{
    if (m_callStatus != CALL_STATE_IDLE && m_callStatus != CALL_STATE_START)
        return;
    sipHangupCall();
    sipPlayCallNoticeSound(QStringLiteral("no_connect"));
    setOnCallStateBtnUI(CALL_STATE_CALLEE_CANNOT_CONNECT);
    performAlert();
}

void CallingUIView::watchMedia()
{
    // During the move into a group call the two-party stream gives way to the room's.
    m_mediaWatch.start(
        [this](long long quiet) {
            // Neither end may keep a call nobody hears any more: it ends as a call that cannot get
            // through, with a hang-up. The talk ended when the media stopped: the quiet seconds are
            // not talk time.
            MyLog::sharedInstance()->printLogMsg(
                QStringLiteral("No RTP or RTCP for %1 ms: the call is lost").arg(quiet));
            m_quietSeconds = int(quiet / 1000);
            setOnCallStateBtnUI(CALL_STATE_CALLEE_CANNOT_CONNECT);
            performAlert();
        },
        [this] { return m_isP2P2GroupChating; });
}

int CallingUIView::talkSeconds() const
{
    return std::max(0, m_callingView->getP2PCallSeconds() - m_quietSeconds);
}

void CallingUIView::performAlert()
{
    const int status = m_callStatus;
    peerStop();
    CallingObject::sharedInstance()->performAlert(status);
}

void CallingUIView::hideCallingUIView()
{
    m_checkCallingStatus.cancel();
    closeScreen(false);
    if (!m_replaceDialPrompt.isActive())
        deleteLater();
}

void CallingUIView::setOnCallStateBtnUI(int state)
{
    // The outgoing call's id is learnt once the service has routed it: from then on it can tell
    // whether it still holds the call.
    if (m_callDir == kOutgoing && m_sipCallId.isEmpty()
        && (state == CALL_STATE_RINGING || state == CALL_STATE_BUILT) && ownsCurrentSipCall())
        m_sipCallId = sipCurrentCallId();
    m_callStatus = state;
    m_callingView->setCallStatusTipsByCallStatus(state);
}

void CallingUIView::setIncomingCallState()
{
    m_callingView->setIncomingCallStatusTips();
}

void CallingUIView::peerAccept()
{
    UserInfoManager::sharedInstance()->setCurrentCallIfSuc(false);
    m_callingView->showCallingUI();
    m_callingView->peerAccept();
    watchMedia();
}

void CallingUIView::peerStop()
{
    m_checkCallingStatus.cancel();
    m_mediaWatch.stop();
    m_liveCheck.cancel();
    m_callingView->peerStop();
    onP2pCallCloseWithGroupChat(false);
}

void CallingUIView::netFromWifiTo3G()
{
    m_callingView->showNetFromWifiTo3GTip();
}

void CallingUIView::endP2pCallActionWithGroupChat(bool groupChat)
{
    m_checkCallingStatus.cancel();
    CallingObject::sharedInstance()->cancelAllTransform();
    m_p2p2GroupChatEndCall = groupChat;
    onP2pCallCloseWithGroupChat(groupChat);
}

void CallingUIView::closeScreen(bool animated)
{
    Q_UNUSED(animated) // the desktop screen goes at once either way
    if (m_closed)
        return;
    m_closed = true;
    m_mediaWatch.stop();
    // A check still asking (it retries while the service's web API is away) has nobody left to tell.
    m_liveCheck.cancel();
    postDismissHeadView();
    CallScreenHooks::instance().proximityMonitorStop();
    if (m_modalShowed) {
        m_callingView->peerStop();
        hide();
        m_modalShowed = false;
    }
    // A closed screen no longer holds the slot: the next call starts even while this one waits for
    // its last prompt.
    CurrentInstanceSlots::clear(Slot::CallingUIView, this);
    if (!m_replaceDialPrompt.isActive())
        deleteLater();
}

void CallingUIView::onP2pCallCloseWithGroupChat(bool groupChat)
{
    if (m_closed)
        return;
    if (!groupChat && m_callStatus != CALL_STATE_END && m_callStatus != CALL_STATE_FAILED_WITH_OTHER_ERR)
        sipHangupCall();

    auto *settings = UserInfoManager::sharedInstance();
    const int holding = settings->getHoldingTime();
    const int seconds = talkSeconds();
    bool moneyStepDone = false;
    if (m_callDir == kOutgoing && seconds > holding) {
        moneyStepDone = true;
        const int minutes = seconds / 60 + (seconds % 60 != 0 ? 1 : 0);
        const double price = settings->getAMinuteSpendMoney();
        const float money = float(minutes) * float(price > 0 ? price : kDefaultMinutePrice);
        const QString name = saveMoneyNotificationFor(
            platform::UserDefaults::standard()->value(QStringLiteral("CURRENTDIALVIEW")).toString());
        if (!name.isEmpty()) {
            platform::NotificationCenter::defaultCenter()->postNotification(name,
                QVariantMap {
                    { QStringLiteral("time"), minutes }, { QStringLiteral("money"), double(money) } });
        }
    }
    if (seconds >= 1) {
        settings->setInComingAndOutGoingCount(
            std::min(settings->inComingAndOutGoingCount() + 1, kReplaceDialCountLimit));
    }
    bool promptDue = false;
    if (seconds >= settings->getInviteTime()) {
        if (moneyStepDone)
            CallingObject::sharedInstance()->alertInviteFriendDelay();
        else
            CallingObject::sharedInstance()->alertInviteFriend();
    } else if (seconds >= 1 && !groupChat) {
        promptDue = true;
    }
    if (promptDue) {
        if (seconds < holding) {
            showInComingAndOutGoingDialog();
        } else {
            // The screen lives on, out of its slot, until its delayed prompt has run.
            m_replaceDialPrompt.start(kReplaceDialPromptDelayMs, [this] {
                showInComingAndOutGoingDialog();
                deleteLater();
            });
        }
    }
    closeScreen(!groupChat);
}

void CallingUIView::showInComingAndOutGoingDialog()
{
    auto *settings = UserInfoManager::sharedInstance();
    if (settings->inComingAndOutGoingCount() < kReplaceDialCountLimit)
        return;
    if (settings->hideInComingAndOutGoingDialog())
        return;
    ReplaceSystemDialAlertView::presentOver(parentWidget());
}

void CallingUIView::writeCallRecord()
{
    if (!m_callingView)
        return;
    m_callRec.seconds = talkSeconds();
    m_callRec.groupID = UserInfoManager::sharedInstance()->getCallRecordGroupID(m_callNumber);
    const auto &hooks = CallingUIHooks::instance();
    m_callRec.messageId = m_callId;
    const bool known = !m_callId.isEmpty() && hooks.callRecordMessageIdExists(m_callId);
    if (!known)
        hooks.addCallRecord(m_callRec);
    hooks.updateCallRecord();
}

void CallingUIView::acceptAction()
{
    m_callingView->showCallingUI();
    platform::dispatch_global_async([] { sipAnswerCall(); });
}

void CallingUIView::refuseAction()
{
    CallingObject::sharedInstance()->noteRefusedCall(m_callId);
    sipRefuseCall();
    m_checkCallingStatus.cancel();
    closeScreen(true);
}

void CallingUIView::p2pGroupChatAction()
{
    m_callingView->callingOperateView()->setGroupChatButtonEnable(0);
    m_callingView->callingMidView()->setP2P2GroupChatTipMessage(QStringLiteral("正在转群聊..."));
    const auto &judge = CallingUIHooks::instance().judgeEnableP2P2GroupChat;
    const auto &uuid = CallingUIHooks::instance().stringWithUUID;
    const QString seconds = uuid ? uuid() : QString::number(QDateTime::currentSecsSinceEpoch());
    const QString callId = m_callId.isEmpty() ? QStringLiteral("_") + seconds : m_callId;
    QPointer<CallingUIView> self(this);
    auto answer = [self](int code, const QVariantMap &reply) {
        const QString group = reply.value(QStringLiteral("group")).toString();
        if (code == 0 && group == u"true") {
            if (!self || self->m_closed)
                return;
            self->enterGroupChat();
            return;
        }
        if (self) {
            self->m_callingView->callingOperateView()->setGroupChatButtonEnable(1);
            self->m_callingView->callingMidView()->setP2P2GroupChatTipMessage(QString());
        }
        showProgressMessage(
            group == u"false" ? QStringLiteral("对方版本过低") : QStringLiteral("转群聊失败，请重试"));
    };
    if (!judge) {
        answer(-1, {});
        return;
    }
    judge(m_peerUserId, QStringLiteral("group"), callId, answer);
}

void CallingUIView::enterGroupChat()
{
    const QString me = UserInfoManager::sharedInstance()->getLoginUserId();
    const auto &makeId = CallingUIHooks::instance().groupChatSessionID;
    const QString sessionId = makeId
        ? makeId(me, QString())
        : QStringLiteral("meet_%1_%2").arg(me).arg(QDateTime::currentSecsSinceEpoch());
    if (confP2PEnter(QString(), sessionId, { me, m_peerUserId }) == 0)
        m_isP2P2GroupChating = true;
}

void CallingUIView::changeSignalStatus(int level)
{
    m_callingView->changeSignalStatusWithLevel(level);
}

void CallingUIView::callingViewEndAction(CallingView *, QWidget *)
{
    if (m_isP2P2GroupChating)
        confLeave();
    endP2pCallActionWithGroupChat(false);
}

void CallingUIView::callingViewRefuseAction(CallingView *, QWidget *)
{
    refuseAction();
}

void CallingUIView::callingViewAcceptAction(CallingView *, QWidget *)
{
    acceptAction();
}

void CallingUIView::callingViewTapHeadAction(CallingView *, QWidget *)
{
    // The full-screen avatar viewer belongs to the shared image views, not built yet.
}
