#pragma once

// The session manager against the in-process service: web API and SIP listener on ephemeral loopback
// ports, the demo account signed in on the web, the app's timers and the stack's clock under the
// test's hand, and a delegate that records every event.
#include <QCoreApplication>
#include <QEvent>
#include <QJsonDocument>
#include <QStringList>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "calls/CallControl.h"
#include "calls/conference/ConfCallback.h"
#include "calls/PjSipObject.h"
#include "calls/SIPServerListManager.h"
#include "core/UserInfoManager.h"
#include "platform/Dispatch.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/TimerSource.h"
#include "platform/UserDefaults.h"
#include "service/sip/SipService.h"
#include "sip/CPjsua.h"
#include "sip/stack/pjlib/StackClock.h"
#include "sip/stack/pjsip/SipTcpTransport.h"
#include "sip/stack/pjsua-lib/pjsua.h"
#include "support/SipPeerProcess.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"

class RecordingSipDelegate : public PjSipDelegate, public ConfCallbackDelegate
{
public:
    // Conference events, one line each: "<event> <fields…>", empty texts as "-".
    static QString field(const QString &value) { return value.isEmpty() ? QStringLiteral("-") : value; }
    void groupChatInviting(
        const QString &inviter, const QString &gid, const QString &sid, const QString &) override
    {
        conf.append(QStringLiteral("inviting %1 %2 %3").arg(field(inviter), field(gid), field(sid)));
    }
    void groupP2PInvitedEnter(
        const QString &user, const QString &gid, const QString &sid, int status) override
    {
        conf.append(QStringLiteral("p2p %1 %2 %3 %4").arg(field(user), field(gid), field(sid)).arg(status));
    }
    void groupChatEnding(const QString &gid, const QString &sid, int code) override
    {
        conf.append(QStringLiteral("ending %1 %2 %3").arg(field(gid), field(sid)).arg(code));
    }
    void groupChatUserStatus(const QString &user, const QString &gid, const QString &sid,
        const QMap<QString, UserStatus> &members) override
    {
        conf.append(QStringLiteral("status %1 %2 %3 %4")
                        .arg(field(user), field(gid), field(sid), UserStatus::describe(members)));
    }
    void groupChatEnter(const QString &gid, const QString &sid) override
    {
        conf.append(QStringLiteral("entered %1 %2").arg(field(gid), field(sid)));
    }
    void groupChatErrorWithCaller(
        const QString &user, const QString &gid, const QString &sid, int code, const QString &detail) override
    {
        conf.append(QStringLiteral("error %1 %2 %3 %4 %5")
                        .arg(field(user), field(gid), field(sid))
                        .arg(code)
                        .arg(QString::fromUtf8(
                            QJsonDocument::fromJson(detail.toUtf8()).toJson(QJsonDocument::Compact))));
    }
    QStringList conf;

    void IncomingCallNotify(const QString &user, const QString &name, const QString &callId) override
    {
        incoming.append(user + u' ' + name + u' ' + callId);
    }
    void CallStateNotify(int state) override { states.push_back(state); }
    void MessageRecieved(const QString &body) override { messages.append(body); }
    void NetStateReportDuringCall(int) override { }
    void MessageStatus(const QString &, const QString &, const QString &, int, int) override { }
    void LoginSipTokenError() override { ++tokenErrors; }
    void wifi2HighSpeedWhenCalling() override { ++wifiTo3G; }

    QStringList incoming;
    std::vector<int> states;
    QStringList messages;
    int tokenErrors = 0;
    int wifiTo3G = 0;
};

class SipSessionFixture : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        sipPort = sip.start(0);
        ASSERT_NE(sipPort, 0);
        server.setSipServers({ { QStringLiteral("127.0.0.1"), sipPort } });
        platform::TimerSource::setInstance(&timers);
        pjsua_set_clock_for_testing(&stackClock);
        CPjsua::AppHooks::instance().isApplicationActive = [] { return true; };
        setNetwork(QStringLiteral("wifi"));
        // Each test starts with the user's free-calls-over-cellular choice unmade, whatever an
        // earlier test of the process chose.
        platform::UserDefaults::standard()->remove(QLatin1String(PjSipObject::kSip3GStatusKey));
        SIPServerListManager::installWebLoginHook();
        storeAccount();
        ASSERT_TRUE(webLogin());
        userId = UserInfoManager::sharedInstance()->getLoginUserId();
        ASSERT_FALSE(userId.isEmpty());
        ASSERT_TRUE(sipInit(receiver()));
        manager = PjSipObject::existingInstance();
        ASSERT_NE(manager, nullptr);
        pjsip_tcp_set_ka_timeout(1000000);
    }

    void TearDown() override
    {
        if (PjSipObject::existingInstance())
            sipUninit();
        for (int fd : m_deadFds)
            ::close(fd);
        pjsua_set_clock_for_testing(nullptr);
        // Widgets the test closed go while its clock is installed: their pending timers belong to it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::TimerSource::setInstance(nullptr);
        platform::NetworkMonitor::instance()->setOverride(std::nullopt);
        sip.stop();
        WebServiceFixture::TearDown();
    }

    // Who the session manager reports to: the recording delegate, unless a suite puts the app's own
    // receiver there.
    virtual PjSipDelegate *receiver() { return &delegate; }

    static void setNetwork(const QString &name)
    {
        platform::NetworkMonitor::instance()->setOverride(platform::NetworkMonitor::stateForName(name));
    }
    // Posts a network change, from the GUI thread or from a worker, and returns once the GUI thread has
    // taken it in (the app handles it there, queued behind the post).
    static void postReachabilityChange(bool fromWorker = false)
    {
        auto post = [] {
            platform::NotificationCenter::defaultCenter()->postNotification(
                QStringLiteral("kNetworkReachabilityChangedNotification"));
        };
        if (fromWorker)
            std::thread(post).join();
        else
            post();
        auto handled = std::make_shared<std::atomic<bool>>(false);
        platform::dispatch_main_async([handled] { *handled = true; });
        ASSERT_TRUE(testutil::waitUntil([&] { return handled->load(); }));
    }

    QString liveServer() const { return QStringLiteral("127.0.0.1:%1").arg(sipPort); }
    // A loopback port with nothing listening: connections are refused at once.
    QString deadServer()
    {
        unsigned port = 0;
        m_deadFds.push_back(testutil::bindLoopbackPort(false, &port));
        return QStringLiteral("127.0.0.1:%1").arg(port);
    }
    static void useServers(const QStringList &servers)
    {
        auto *list = SIPServerListManager::sharedInstance();
        list->removeAllImServer();
        for (const QString &s : servers)
            list->addImServerToList(s.section(u':', 0, 0), s.section(u':', 1).toInt(), false);
    }

    std::size_t registers() { return sip.registrar().seen().size(); }
    // The REGISTERs this user sent that carried valid credentials.
    std::vector<SipRegistrar::Seen> authorizedRegisters()
    {
        std::vector<SipRegistrar::Seen> out;
        for (const auto &s : sip.registrar().seen())
            if (s.authorized && s.user == userId.toStdString() && s.expires != 0)
                out.push_back(s);
        return out;
    }
    bool waitBound(bool present = true)
    {
        return testutil::waitUntil(
            [&] { return sip.registrar().binding(userId.toStdString()).has_value() == present; });
    }
    bool waitRegistered()
    {
        return testutil::waitUntil([&] {
            CPjsua *sua = CPjsua::shareInstance();
            return sua && sua->isUserRegistered() && manager->loginDelayIndex() == 0;
        });
    }
    // Starts the other party (a user of the service in its own process, registered) and signs this
    // app in beside it.
    bool signInBesidePeer(const QString &peerId)
    {
        const QString token = server.database().issueToken(peerId);
        peer = std::make_unique<PeerProcess>(
            liveServer().toStdString(), peerId.toStdString(), token.toStdString(), "008613800000002");
        if (const std::string reg = peer->next("reg"); reg != "reg 200") {
            ADD_FAILURE() << "the peer answered " << reg;
            return false;
        }
        sipLogin();
        return waitRegistered();
    }
    bool waitPendingLogin()
    {
        return testutil::waitUntil([&] { return manager->hasPendingDelayedLogin(); });
    }
    QString currentServer() const { return manager->loginSipObject().currentServer; }

    SipService sip { server.database() };
    std::uint16_t sipPort = 0;
    platform::ManualTimerSource timers;
    ManualStackClock stackClock;
    RecordingSipDelegate delegate;
    PjSipObject *manager = nullptr;
    QString userId;
    std::unique_ptr<PeerProcess> peer;

private:
    std::vector<int> m_deadFds;
};
