// The call-event hub against the in-process service: commands the service pushes over the app's SIP
// registration, a second sign-in elsewhere, missed calls the service reports, the caller's number the
// service vouches for, and whether a peer can take a group call. Time runs on a manual timer source.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>

#include <memory>
#include <vector>

#include "SipSessionFixture.h"
#include "calls/CallPeerLookups.h"
#include "calls/CallingBands.h"
#include "calls/CallingObject.h"
#include "calls/CallingUIHooks.h"
#include "calls/CallingUIView.h"
#include "calls/PjSipObject.h"
#include "calls/conference/ZQConference.h"
#include "core/CommonHelpers.h"
#include "core/MyLog.h"
#include "core/StringCipher.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "platform/gui/AppLifecycle.h"
#include "platform/DeviceIdentity.h"
#include "platform/Dispatch.h"
#include "platform/gui/Notifier.h"
#include "platform/UserDefaults.h"
#include "support/SipPeerProcess.h"
#include "ui/AlertView.h"
#include "ui/ImageButton.h"

namespace {

const QString kCaller = QStringLiteral("13800000009");

class CallHub : public SipSessionFixture
{
protected:
    PjSipDelegate *receiver() override { return CallingObject::sharedInstance(); }

    void SetUp() override
    {
        server.setSipSide({ [this](const QString &user) { return sip.groupCapable(user); },
            [this](const QString &user, const QJsonObject &command) {
                return sip.pushCommand(user, command);
            } });
        SipSessionFixture::SetUp();
        if (HasFatalFailure())
            return;
        platform::Notifier::setInstance(&notifier);
        auto &history = CallingUIHooks::instance();
        history.addCallRecord = [this](const CallRecord &row) { rows.push_back(row); };
        history.callRecordMessageIdExists = [this](const QString &id) {
            return std::any_of(
                rows.begin(), rows.end(), [&](const CallRecord &r) { return r.messageId == id; });
        };
        history.updateCallRecord = [this] { ++historyReloads; };
        CallPeerLookups::instance().nameByPhoneNumber = [](const QString &number) {
            return number == kCaller ? QStringLiteral("张三") : QString();
        };
        CallingObjectHooks::instance().addOrInsertGroupChat = [this](const QVariantMap &params) {
            groupTips.append(params.value(QStringLiteral("tipcontent")).toString());
        };
        CallingObjectHooks::instance().kickingCurrentCount = [this] { ++kicks; };
        CallingObjectHooks::instance().friendReverseMatch = [this](const QString &message) {
            friendMatches.append(QJsonDocument::fromJson(message.toUtf8()).object().value("id").toString());
        };
        setActive(true);
        sipLogin();
        ASSERT_TRUE(waitRegistered());
    }
    void TearDown() override
    {
        SipSessionFixture::TearDown();
        CallingObject::shutDown();
        platform::Notifier::setInstance(nullptr);
        server.setSipSide({});
    }

    static void setActive(bool active)
    {
        platform::AppLifecycle::instance()->setState(
            active ? platform::AppLifecycle::State::Active : platform::AppLifecycle::State::Background);
    }

    // Pushes a command to the signed-in app, then a marker command behind it, and waits until the
    // marker has been carried out: by then the first one has been handled (or dropped) too. The marker
    // carries no id, so the last received id stays the command's own.
    void push(const QJsonObject &command)
    {
        auto *settings = UserInfoManager::sharedInstance();
        settings->saveUpdateNewIcon(0);
        ASSERT_TRUE(sip.pushCommand(userId, command));
        const QString marker = QStringLiteral("marker-%1").arg(++m_markers);
        ASSERT_TRUE(sip.pushCommand(userId,
            QJsonObject { { "errno", 0 }, { "content", "" }, { "cmd", "check_update" },
                { "data", QJsonObject { { "type", "app_version" }, { "v", marker } } } }));
        ASSERT_TRUE(testutil::waitUntil([&] { return settings->getUpdateNewIcon() == 1; }));
        settings->saveUpdateNewIcon(0);
    }

    static QJsonObject missedCall(
        const QString &id, const QString &content = QStringLiteral("#username#给您打过电话"))
    {
        QJsonObject command { { "errno", 0 }, { "cmd", "missed_call" }, { "content", content },
            { "data",
                QJsonObject { { "callerTel", "0086" + kCaller }, { "time", "2026-12-14 10:00:00" } } } };
        if (!id.isEmpty())
            command.insert(QStringLiteral("id"), id);
        return command;
    }

    QStringList shownTexts() const
    {
        QStringList texts;
        for (const auto &n : notifier.presented)
            texts.append(n.alertBody);
        return texts;
    }

    platform::RecordingNotifier notifier;
    std::vector<CallRecord> rows;
    int historyReloads = 0;
    int kicks = 0;
    QStringList groupTips;
    QStringList friendMatches;

private:
    int m_markers = 0;
};

} // namespace

// A missed call becomes one history row per message id: in front at once and silently, behind with a
// notice two seconds later; a repeat is dropped, and so is a message without an id after one that had
// an id (the row check uses the last received id).
TEST_F(CallHub, MissedCallsFromTheServiceWriteOneRowPerMessage)
{
    push(missedCall(QStringLiteral("m1")));
    push(missedCall(QStringLiteral("m1")));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].phone, kCaller);
    EXPECT_EQ(rows[0].messageId, QStringLiteral("m1"));
    EXPECT_EQ(rows[0].callType, 6204);
    EXPECT_EQ(rows[0].seconds, 0);
    EXPECT_EQ(rows[0].tick, parse_datetime_string(QStringLiteral("2026-12-14 10:00:00")).toSecsSinceEpoch());
    EXPECT_EQ(historyReloads, 1);

    push(missedCall(QString()));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(notifier.presented.isEmpty());

    setActive(false);
    push(missedCall(QStringLiteral("m2")));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].messageId, QStringLiteral("m2"));
    EXPECT_TRUE(notifier.presented.isEmpty());
    timers.advance(CallingObject::kLocalNotificationDelayMs);
    EXPECT_EQ(shownTexts(), QStringList { QStringLiteral("张三给您打过电话") });
}

// The caller's name replaces "#username#" (exact case only) in the commands that name a caller.
TEST_F(CallHub, UserNamePlaceholderIsFilledForTheCommandsThatNameACaller)
{
    const struct
    {
        const char *label;
        QString cmd;
        QString callerTel;
        QString content;
        QString shown;
    } cases[] = {
        { "known contact", "add_friend", "0086" + kCaller, "#username#已加入Voxlin", "张三已加入Voxlin" },
        { "unknown number, own country code cut", "add_friend", "008613900000000", "#username#已加入Voxlin",
            "13900000000已加入Voxlin" },
        { "placeholder in capitals stays", "add_friend", "0086" + kCaller, "#USERNAME#已加入Voxlin",
            "#USERNAME#已加入Voxlin" },
        { "other commands are not named", "notice", "0086" + kCaller, "#username#你好", "#username#你好" },
    };
    setActive(false);
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        notifier.presented.clear();
        push(QJsonObject { { "errno", 0 }, { "cmd", c.cmd }, { "content", c.content },
            { "id", QStringLiteral("u%1").arg(++n) },
            { "data", QJsonObject { { "callerTel", c.callerTel } } } });
        EXPECT_EQ(shownTexts(), QStringList { c.shown });
    }
    // Each friend message is matched against the address book a second later.
    EXPECT_TRUE(friendMatches.isEmpty());
    timers.advance(CallingObject::kFriendMatchDelayMs);
    EXPECT_EQ(friendMatches, (QStringList { "u1", "u2", "u3" }));

    // A group caller nobody here knows is "您的好友"; the group tip marks the name.
    notifier.presented.clear();
    push(QJsonObject { { "errno", 0 }, { "cmd", "group_missed_call" }, { "content", "#username#邀请您群聊" },
        { "id", "g1" },
        { "data",
            QJsonObject { { "callerTel", "008613900000001" }, { "callerID", "100777" }, { "groupid", "7" },
                { "tipcontent", "#username#发起了群聊" } } } });
    EXPECT_EQ(groupTips, QStringList { QStringLiteral("您的好友~~~~发起了群聊") });
    timers.advance(CallingObject::kLocalNotificationDelayMs);
    EXPECT_EQ(shownTexts(), QStringList { QStringLiteral("您的好友邀请您群聊") });
}

// "check_update": another app version (older too) raises the update mark; theme and keytone news
// fetch the server configuration again.
TEST_F(CallHub, CheckUpdateMarksANewVersionOrFetchesTheConfiguration)
{
    const QString own = platform::DeviceIdentity::bundleVersion();
    const struct
    {
        const char *label;
        QString type;
        QString version;
        int updateMark;
        bool fetches;
    } cases[] = {
        { "same version", "app_version", own, 0, false },
        { "older version", "app_version", "0.0.1", 1, false },
        { "theme news", "theme", "", 0, true },
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        server.clearReceived();
        auto *settings = UserInfoManager::sharedInstance();
        ASSERT_TRUE(sip.pushCommand(userId,
            QJsonObject { { "errno", 0 }, { "content", "" }, { "cmd", "check_update" },
                { "id", QStringLiteral("c%1").arg(++n) },
                { "data", QJsonObject { { "type", c.type }, { "v", c.version } } } }));
        ASSERT_TRUE(testutil::waitUntil(
            [&] { return settings->getReceiveMessageID() == QStringLiteral("c%1").arg(n); }));
        EXPECT_EQ(settings->getUpdateNewIcon(), c.updateMark);
        settings->saveUpdateNewIcon(0);
        if (c.fetches)
            EXPECT_TRUE(testutil::waitUntil([&] { return trail().join(u' ').contains("gkconfig"); }));
    }
}

// Signing in to the same account on another device pushes "kickoff" to this one: it signs out of
// SIP, forgets the password and says when; its button leads on to the login entry.
TEST_F(CallHub, ASecondSignInElsewhereKicksThisAppOff)
{
    const QString token = UserInfoManager::sharedInstance()->getLoginToken();
    PeerProcess elsewhere(liveServer().toStdString(), userId.toStdString(), token.toStdString(), "elsewhere");
    ASSERT_EQ(elsewhere.next("reg"), "reg 200");
    auto *hub = CallingObject::sharedInstance();
    ASSERT_TRUE(testutil::waitUntil([&] { return hub->systemAlertView() != nullptr; }));
    EXPECT_EQ(hub->systemAlertTag(), CallingObject::kKickOffTag);
    EXPECT_EQ(hub->systemAlertView()->title(), QStringLiteral("下线通知"));
    EXPECT_TRUE(hub->systemAlertView()->message().startsWith(QStringLiteral("您的Voxlin账号已于")));
    EXPECT_TRUE(
        hub->systemAlertView()->message().endsWith(QStringLiteral("在其他地方登录。请注意账号安全。")));
    // The notice reads as text: left-aligned, and every one of its lines shows.
    AlertView *notice = hub->systemAlertView();
    EXPECT_EQ(notice->messageAlignment(), Qt::AlignLeft);
    notice->messageLabel()->ensurePolished();
    EXPECT_LE(notice->messageLabel()->heightForWidth(notice->messageLabel()->width()),
        notice->messageScrollArea()->viewport()->height());
    EXPECT_TRUE(UserInfoManager::sharedInstance()->getPassword().isEmpty());
    EXPECT_TRUE(waitBound()); // the other device holds the account now
    hub->systemAlertView()->dismissWithClickedButtonIndex(0);
    EXPECT_EQ(kicks, 1);
}

// A call the app did not take: the service reports it with the call's own id, so the row is written
// once; the number shown is the service's record of the caller, whatever name the caller sent.
TEST_F(CallHub, AMissedCallIsReportedByTheServiceWithTheCallersRecordedNumber)
{
    const QString token = server.database().issueToken(QStringLiteral("100002"));
    PeerProcess peer(liveServer().toStdString(), "100002", token.toStdString(), "0086139123");
    ASSERT_EQ(peer.next("reg"), "reg 200");
    peer.send("call " + userId.toStdString());
    const std::string incoming = peer.next("state 7");
    ASSERT_FALSE(incoming.empty());
    const auto logText = [] {
        QFile file(MyLog::sharedInstance()->filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    EXPECT_TRUE(testutil::waitUntil(
        [&] { return logText().contains("from: = 100002,displayName=008613800000002"); }));
    EXPECT_FALSE(logText().contains("0086139123"));
    peer.send("hangup");
    ASSERT_TRUE(testutil::waitUntil([&] { return !rows.empty(); }));
    EXPECT_EQ(rows[0].phone, QStringLiteral("13800000002"));
    EXPECT_FALSE(rows[0].messageId.isEmpty());
    EXPECT_EQ(rows.size(), 1u);
}

// Whether the peer can take a group call follows its registered client's version.
TEST_F(CallHub, GroupCallAbilityFollowsThePeersClientVersion)
{
    const QString token = server.database().issueToken(QStringLiteral("100002"));
    PeerProcess peer(liveServer().toStdString(), "100002", token.toStdString(), "0086");
    ASSERT_EQ(peer.next("reg"), "reg 200");
    const struct
    {
        const char *label;
        std::string minVersion;
        QString peerId;
        int errnoValue;
        QString group;
    } cases[] = {
        { "any version", "", "100002", 0, "true" },
        { "peer too old", "2.0", "100002", 0, "false" },
        { "peer new enough", "1", "100002", 0, "true" },
        { "no such user", "", "999999", 404, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        sip.rooms().setMinClientVersion(c.minVersion);
        const QJsonObject reply
            = QJsonDocument::fromJson(apiGetRequest(server.baseUrl() + "/cluster/get_userversion.php?userid="
                                              + c.peerId + "&type=group&callid=_1",
                                          5)
                                          .toUtf8())
                  .object();
        EXPECT_EQ(reply.value("errno").toInt(-1), c.errnoValue);
        EXPECT_EQ(reply.value("group").toString(), c.group);
    }
}

// An address-book upload that holds another user's number tells that user, from the service.
TEST_F(CallHub, AMatchingUploadTellsTheUserItFound)
{
    const QString token = server.database().issueToken(QStringLiteral("100002"));
    PeerProcess peer(liveServer().toStdString(), "100002", token.toStdString(), "0086");
    ASSERT_EQ(peer.next("reg"), "reg 200");
    QString reply;
    apiPostWithRetry(server.baseUrl() + "/contacts/matchfriends.php",
        QStringLiteral("contacts=")
            + percent_encode_value(
                QString::fromLatin1(QStringLiteral("{\"%1\":\"li\"}")
                                        .arg(cipher_encrypt_string(QStringLiteral("13800000002")))
                                        .toUtf8()
                                        .toBase64())),
        &reply);
    EXPECT_EQ(QJsonDocument::fromJson(reply.toUtf8()).object().value("errno").toInt(-1), 0);
    const std::string line = peer.next("message ");
    const QJsonObject command
        = QJsonDocument::fromJson(base64_decode_string(QString::fromStdString(line.substr(8))).toUtf8())
              .object();
    EXPECT_EQ(command.value("cmd").toString(), QStringLiteral("add_friend"));
    EXPECT_FALSE(command.value("id").toString().isEmpty());
    EXPECT_EQ(
        command.value("data").toObject().value("callerTel").toString(), QStringLiteral("008613800000001"));
}

// The turn of a talking two-party call into a group call: the service answers by the peer's client
// version; "true" takes both into a room of the service, where the hub ends the call screen into the
// group call; "false" says the peer's version is too old and gives the button back.
TEST_F(CallHub, TheGroupTurnAsksTheServiceAndEntersItsRoomOrSaysThePeerIsTooOld)
{
    CallingUIHooks::instance().judgeEnableP2P2GroupChat
        = [this](const QString &peer, const QString &type, const QString &callId,
              const std::function<void(int, const QVariantMap &)> &done) {
              const QString url = server.baseUrl() + "/cluster/get_userversion.php?userid="
                  + percent_encode_value(peer) + "&type=" + type + "&callid=" + percent_encode_value(callId);
              platform::dispatch_global_async([url, done] {
                  const QJsonObject reply = QJsonDocument::fromJson(apiGetRequest(url, 5).toUtf8()).object();
                  const int code = reply.value("errno").toInt(-1) == 0 ? 0 : -10000;
                  platform::dispatch_main_async([done, code, reply] { done(code, reply.toVariantMap()); });
              });
          };
    QStringList groupStarts;
    CallingObjectHooks::instance().startGroupChat
        = [&](const QString &caller, const QString &, const QString &sessionId, int dir,
              const QStringList &invited, bool p2p) {
              groupStarts.append(QStringLiteral("%1 %2 %3 %4 %5")
                                     .arg(caller)
                                     .arg(dir)
                                     .arg(invited.join(u','))
                                     .arg(p2p)
                                     .arg(sessionId.section(u'_', 0, 1)));
          };
    const QString token = server.database().issueToken(QStringLiteral("100002"));
    PeerProcess peer(liveServer().toStdString(), "100002", token.toStdString(), "0086");
    ASSERT_EQ(peer.next("reg"), "reg 200");
    peer.send("conf attach");

    const auto talk = [&] {
        CallingUIView::startP2pCall(
            QStringLiteral("100002"), QStringLiteral("13800000002"), CallingUIView::kOutgoing);
        peer.next("incoming");
        peer.send("answer 200");
        return testutil::waitUntil([] {
            CallingUIView *screen = CallingUIView::sharedInstance();
            return screen && screen->getCallStatus() == 9;
        });
    };

    // Too old.
    sip.rooms().setMinClientVersion("2.0");
    ASSERT_TRUE(talk());
    QPointer<CallingUIView> screen = CallingUIView::sharedInstance();
    screen->p2pGroupChatAction();
    const auto shown = [](const QString &text) {
        const auto alerts = AlertView::visibleAlerts();
        return std::any_of(alerts.begin(), alerts.end(), [&](AlertView *a) { return a->message() == text; });
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return shown(QStringLiteral("对方版本过低")); }));
    EXPECT_TRUE(screen->callingView()->callingOperateView()->groupChatButton()->buttonView()->isEnabled());
    EXPECT_FALSE(screen->isP2P2GroupChating());
    EXPECT_TRUE(groupStarts.isEmpty());
    screen->callingViewEndAction(screen->callingView(), nullptr);
    ASSERT_TRUE(testutil::waitUntil([] { return CallingUIView::sharedInstance() == nullptr; }));
    peer.next("state 10");

    // Able: into the service's room.
    sip.rooms().setMinClientVersion("");
    ASSERT_TRUE(talk());
    screen = CallingUIView::sharedInstance();
    screen->p2pGroupChatAction();
    ASSERT_TRUE(testutil::waitUntil([&] { return screen && screen->isP2P2GroupChating(); }));
    // The room is called a moment after the two-party call has ended, on the app's timers.
    peer.next("conf p2p");
    // The wait starts when the service has taken the switch request, which may come after the peer's line.
    ASSERT_TRUE(testutil::waitUntil([] {
        const ZQConference *zq = PjSipObject::sharedInstance()->getZQObject();
        return zq && zq->isWaitingToEnterRoom();
    }));
    // What the layer reported before the two-party call was hung up is already queued; it reaches the
    // engine before the real half-second wait runs out, so it does here before the clock moves.
    QCoreApplication::sendPostedEvents();
    timers.advance(ZQConference::kEnteringDelayMs);
    ASSERT_TRUE(testutil::waitUntil([&] { return !groupStarts.isEmpty(); }));
    EXPECT_EQ(groupStarts, QStringList { "100002 1 100001,100002 1 meet_100001" });
    EXPECT_TRUE(testutil::waitUntil([] { return CallingUIView::sharedInstance() == nullptr; }));
    const auto rooms = sip.rooms().rooms();
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(QString::fromStdString(rooms[0].id).section(u'_', 0, 1), QStringLiteral("meet_100001"));
    confLeave();
}

// A call the user refused, from the call screen or from the desktop notice's 拒绝 while the window is
// not in front, is no missed call to him: the service's report of it raises no "给您打过电话" notice
// and writes no second row. A call he let ring out still does.
TEST_F(CallHub, ARefusedCallRaisesNoMissedCallNotice)
{
    const QString token = server.database().issueToken(QStringLiteral("100002"));
    PeerProcess peer(liveServer().toStdString(), "100002", token.toStdString(), "0086139123");
    ASSERT_EQ(peer.next("reg"), "reg 200");
    const auto logText = [] {
        QFile file(MyLog::sharedInstance()->filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const struct
    {
        const char *label;
        std::function<void()> refuse; // empty: the caller gives up
        int notices;
    } cases[] = {
        { "the notice's 拒绝", [] { CallingUIView::onAutoRefuse(); }, 0 },
        { "the screen's refuse button",
            [] {
                CallingUIView::sharedInstance()->callingView()->callingFootView()->refuseButton()->click();
            },
            0 },
        { "the caller hangs up", {}, 1 },
    };
    setActive(false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        notifier.presented.clear();
        const qsizetype logged = logText().size();
        peer.send("call " + userId.toStdString());
        ASSERT_FALSE(peer.next("state 7").empty());
        ASSERT_TRUE(testutil::waitUntil([] { return CallingUIView::sharedInstance() != nullptr; }));
        const QString callId = CallingUIView::sharedInstance()->callId();
        if (c.refuse) {
            c.refuse();
            ASSERT_FALSE(peer.next("state").empty());
        } else {
            peer.send("hangup");
            ASSERT_FALSE(peer.next("result hangup").empty());
        }
        ASSERT_TRUE(testutil::waitUntil([&] {
            return logText().mid(logged).contains("cmd=missed_call id=" + callId)
                || logText().mid(logged).contains("missed_call " + callId + " dropped");
        }));
        ASSERT_TRUE(testutil::waitUntil([] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return CallingUIView::sharedInstance() == nullptr;
        }));
        timers.advance(CallingObject::kLocalNotificationDelayMs);
        QStringList missed;
        for (const QString &text : shownTexts())
            if (text.contains(QStringLiteral("给您打过电话")))
                missed.append(text);
        EXPECT_EQ(missed.size(), c.notices) << missed.join(u'|').toStdString();
        EXPECT_EQ(std::count_if(
                      rows.begin(), rows.end(), [&](const CallRecord &r) { return r.messageId == callId; }),
            1);
    }
}
