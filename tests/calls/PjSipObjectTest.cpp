// The session manager against the service: login after the hand-over, the back-off down the server
// list, refused tokens, the network type and the free-calls-over-cellular setting, the lifecycle.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "calls/conference/ZQConference.h"
#include "platform/DeviceIdentity.h"
#include "platform/UserDefaults.h"
#include "service/WebApiRoutes.h"
#include "tests/calls/SipSessionFixture.h"

using SipSession = SipSessionFixture;

TEST_F(SipSession, LoginAfterHandOverRegistersTheStoredAccountOnTheFirstServer)
{
    sipLogin(QStringLiteral("ignored"));
    ASSERT_TRUE(waitBound());
    const auto seen = authorizedRegisters();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().netState, std::optional<std::string>("1"));
    EXPECT_EQ(seen.back().deviceId, platform::DeviceIdentity::identifier().toStdString());
    EXPECT_EQ(seen.back().userAgent.rfind("Quarzel-iOS/", 0), 0u) << seen.back().userAgent;

    const LoginSipObject login = manager->loginSipObject();
    EXPECT_EQ(login.currentServer, liveServer());
    EXPECT_EQ(login.userID, userId);
    EXPECT_EQ(login.token, UserInfoManager::sharedInstance()->getLoginToken());
    EXPECT_EQ(login.countryCode + login.userMobile, QStringLiteral("008613800000001"));
    EXPECT_EQ(manager->currentUserKey(), userId);
    ASSERT_TRUE(waitRegistered());
    EXPECT_FALSE(manager->hasPendingDelayedLogin());
}

TEST_F(SipSession, WithoutAStoredPasswordNoLoginIsAttempted)
{
    UserInfoManager::sharedInstance()->saveName(QStringLiteral("13800000001"), QStringLiteral(""));
    sipLogin();
    manager->drainLoginQueue();
    EXPECT_LT(CPjsua::shareInstance()->accountState().accId, 0); // the login would have added it
    EXPECT_EQ(registers(), 0u);
    EXPECT_FALSE(manager->hasPendingDelayedLogin());
}

// Failed registrations wait 2, 4, 4 s, each on the next server; past the end the list is fetched
// anew and its first server tried; a 200 resets the delays.
TEST_F(SipSession, FailuresWalkDownTheListWithBackOffAndRefetchAtTheEnd)
{
    const QStringList dead = { deadServer(), deadServer(), deadServer() };
    useServers(dead);
    sipLogin();

    const struct
    {
        int delayMs;
        QString next;
    } steps[] = { { 2000, dead[1] }, { 4000, dead[2] }, { 4000, liveServer() } };
    QString current = dead[0];
    for (const auto &step : steps) {
        SCOPED_TRACE(step.next.toStdString());
        ASSERT_TRUE(waitPendingLogin());
        EXPECT_EQ(currentServer(), current);
        timers.advance(step.delayMs - 1);
        EXPECT_EQ(currentServer(), current);
        timers.advance(1);
        EXPECT_EQ(currentServer(), step.next);
        current = step.next;
    }
    // The last step came from the refetched list.
    ASSERT_EQ(SIPServerListManager::sharedInstance()->serverList().size(), 1);
    ASSERT_TRUE(waitRegistered());
    EXPECT_EQ(manager->loginDelayIndex(), 0);
    EXPECT_FALSE(manager->hasPendingDelayedLogin());

    // After the reset the next failure waits 2 s again.
    useServers({ liveServer(), dead[0] });
    manager->onRegisterStateNotify(503);
    ASSERT_TRUE(waitPendingLogin());
    timers.advance(1999);
    EXPECT_EQ(currentServer(), liveServer());
    timers.advance(1);
    EXPECT_EQ(currentServer(), dead[0]);
}

TEST_F(SipSession, AtMostOneDelayedLoginIsPending)
{
    useServers({ deadServer(), deadServer(), deadServer(), deadServer() });
    sipLogin();
    ASSERT_TRUE(waitPendingLogin());
    const std::size_t pending = timers.pendingCount();
    manager->onRegisterStateNotify(480);
    manager->onRegisterStateNotify(503);
    EXPECT_EQ(timers.pendingCount(), pending);
    EXPECT_EQ(manager->loginDelayIndex(), 3);
}

// 401: the delegate alone reacts (web re-login, then sipLogin); nothing is retried on another
// server. When the SIP server keeps refusing, later rounds wait instead of looping at once.
TEST_F(SipSession, RefusedTokenGoesToTheDelegateAndRepeatsOnlyWithBackOff)
{
    sipLogin();
    ASSERT_TRUE(waitRegistered());
    server.database().issueToken(userId); // the app's token is stale now
    sipLogin();
    ASSERT_TRUE(testutil::waitUntil([&] { return delegate.tokenErrors == 1; }));
    EXPECT_FALSE(manager->hasPendingDelayedLogin());
    EXPECT_EQ(currentServer(), liveServer());
    EXPECT_EQ(SIPServerListManager::sharedInstance()->currentServerIndex(), 0);

    // The web re-login brings a fresh token and the SIP login succeeds with it.
    const std::size_t before = authorizedRegisters().size();
    sipUserAuthorize();
    ASSERT_TRUE(testutil::waitUntil([&] { return authorizedRegisters().size() > before; }));
    ASSERT_TRUE(waitRegistered());

    // Stale again, and the web login fails: the old token is tried and refused once more.
    server.database().issueToken(userId);
    server.faults().add(
        { FaultInjector::Kind::ServerError, QString(), QStringLiteral("/user/login.php"), -1 });
    sipLogin();
    ASSERT_TRUE(testutil::waitUntil([&] { return delegate.tokenErrors == 2; }));
    for (int delaySec : { 2, 4, 8 }) {
        SCOPED_TRACE(delaySec);
        const int errors = delegate.tokenErrors;
        sipUserAuthorize();
        ASSERT_TRUE(waitPendingLogin());
        EXPECT_EQ(delegate.tokenErrors, errors);
        timers.advance(delaySec * 1000 - 1);
        EXPECT_EQ(delegate.tokenErrors, errors);
        timers.advance(1);
        EXPECT_EQ(delegate.tokenErrors, errors + 1);
    }
}

TEST_F(SipSession, WebAnswer403EndsTheReLoginWithoutSipLogin)
{
    sipLogin();
    ASSERT_TRUE(waitRegistered());
    ASSERT_TRUE(server.database().setPassword(QStringLiteral("13800000001"), QStringLiteral("changed9")));
    const std::size_t before = registers();
    sipUserAuthorize();
    manager->drainLoginQueue();
    EXPECT_EQ(registers(), before);
}

TEST_F(SipSession, NetworkFlagFollowsTheNetworkAndTheUsersSetting)
{
    sipLogin();
    ASSERT_EQ(manager->currentUserKey(), userId);
    enum Setting { Unset, Allowed, NotAllowed };
    const struct
    {
        const char *network;
        Setting setting;
        int flag;
    } cases[] = {
        { "wifi", NotAllowed, 1 },
        { "none", Unset, 0 },
        { "3g", Unset, 2 },
        { "3g", Allowed, 2 },
        { "3g", NotAllowed, 3 },
        { "4g", Allowed, 2 },
        { "4g", NotAllowed, 3 },
        { "2g", Unset, 4 },
        { "2g", NotAllowed, 3 },
        { "edge", Allowed, 4 },
        { "edge", NotAllowed, 3 },
    };
    auto *defaults = platform::UserDefaults::standard();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.network) + " " + std::to_string(c.setting));
        setNetwork(QString::fromLatin1(c.network));
        if (c.setting == Unset)
            defaults->setValue(
                QLatin1String(PjSipObject::kSip3GStatusKey), QVariantMap { { "someone-else", false } });
        else
            defaults->setValue(QLatin1String(PjSipObject::kSip3GStatusKey),
                QVariantMap { { userId, c.setting == Allowed } });
        EXPECT_EQ(currentNetworkFlag(), c.flag);
    }
    // A cellular kind without a data-network type shown.
    platform::NetworkMonitor::instance()->setOverride(
        platform::NetworkMonitor::State { platform::NetworkMonitor::Kind::Cellular3G, 0, QString() });
    EXPECT_EQ(currentNetworkFlag(), 3);

    const std::pair<int, const char *> names[] = { { 0, "无网络" }, { 1, "wifi" }, { 2, "3G_ON" },
        { 3, "3G_OFF" }, { 4, "2G" }, { 5, "无网络" }, { -1, "无网络" } };
    for (const auto &[flag, name] : names)
        EXPECT_EQ(PjSipObject::getNetDesByFlag(flag), QString::fromUtf8(name)) << flag;
}

TEST_F(SipSession, NetworkChangesReachTheWrapperOncePerType)
{
    sipLogin();
    ASSERT_TRUE(waitRegistered());
    // The 200 forgets the last type when it reaches the manager; a change taken in before that would
    // be forgotten again.
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->registrationsTakenIn() > 0; }));
    EXPECT_EQ(manager->lastFlagStatus(), -1);
    const std::size_t before = authorizedRegisters().size();

    setNetwork(QStringLiteral("3g"));
    const int taken = manager->registrationsTakenIn();
    postReachabilityChange();
    // Unless a 200 of an earlier REGISTER came in meanwhile (and forgot it again), the type is kept.
    if (manager->registrationsTakenIn() == taken)
        EXPECT_EQ(manager->lastFlagStatus(), 2);
    ASSERT_TRUE(testutil::waitUntil([&] {
        const auto seen = authorizedRegisters();
        return seen.size() > before && seen.back().netState == std::optional<std::string>("2");
    }));
    // A 200 forgets the last type, so the same type is reported again.
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->lastFlagStatus() == -1; }));

    setNetwork(QStringLiteral("none"));
    const int takenOn3g = manager->registrationsTakenIn();
    postReachabilityChange();
    if (manager->registrationsTakenIn() == takenOn3g)
        EXPECT_EQ(manager->lastFlagStatus(), 0);
    EXPECT_TRUE(waitBound(false));
}

TEST_F(SipSession, FreeCallsOverCellularTurnedOffOn3GKeepsTheAccountOffTheServer)
{
    sipLogin(); // sets the current user
    ASSERT_TRUE(waitRegistered());
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->registrationsTakenIn() > 0; }));

    // On Wi-Fi the setting is only stored.
    const std::size_t onWifi = registers();
    sipSetHighSpeedDataAllowCall(false);
    EXPECT_EQ(platform::UserDefaults::standard()->value(QLatin1String(PjSipObject::kSip3GStatusKey)).toMap(),
        (QVariantMap { { userId, false } }));
    EXPECT_EQ(CPjsua::shareInstance()->networkType(), 1);

    // A fresh login on 3G with the setting off sends no REGISTER.
    setNetwork(QStringLiteral("3g"));
    postReachabilityChange();
    EXPECT_EQ(manager->lastFlagStatus(), 3);
    ASSERT_TRUE(waitBound(false));
    sipLogin();
    manager->drainLoginQueue();
    EXPECT_FALSE(CPjsua::shareInstance()->isUserRegistered());

    // Turning it on registers with the 3G state; the first REGISTER since Wi-Fi carries it.
    sipSetHighSpeedDataAllowCall(true);
    ASSERT_TRUE(waitBound());
    const auto seen = sip.registrar().seen();
    ASSERT_GT(seen.size(), onWifi);
    for (std::size_t i = onWifi; i < seen.size(); ++i) {
        if (seen[i].expires != 0) {
            EXPECT_EQ(seen[i].netState, std::optional<std::string>("2")) << i;
        }
    }

    sipSetHighSpeedDataAllowCall(false);
    EXPECT_TRUE(waitBound(false));
}

TEST_F(SipSession, BackgroundForegroundAndActiveTransitions)
{
    sipLogin();
    ASSERT_TRUE(waitRegistered());
    CPjsua *sua = CPjsua::shareInstance();
    EXPECT_EQ(manager->backgroundTask(), 0);

    sipEnterBackground();
    EXPECT_TRUE(sua->isBackground());
    const int task = manager->backgroundTask();
    EXPECT_GT(task, 0);
    sipEnterBackground(); // a held task is kept
    EXPECT_EQ(manager->backgroundTask(), task);

    // The keep-alive handler re-checks every 600 s while in the background.
    setNetwork(QStringLiteral("none"));
    timers.advance(PjSipObject::kKeepAliveIntervalMs);
    EXPECT_EQ(sua->networkType(), 0);
    EXPECT_TRUE(waitBound(false));

    setNetwork(QStringLiteral("wifi"));
    sipEnterForeground();
    EXPECT_FALSE(sua->isBackground());
    EXPECT_EQ(manager->backgroundTask(), PjSipObject::kInvalidBackgroundTask);
    EXPECT_EQ(sua->networkType(), 1);
    EXPECT_TRUE(waitBound());

    sipBecomeActive();
    EXPECT_EQ(sua->networkType(), 1);
    // None of the transitions touches the last reported type.
    EXPECT_EQ(manager->lastFlagStatus(), -1);

    // A task that expired is replaced at the next background transition.
    sipEnterBackground();
    const int second = manager->backgroundTask();
    EXPECT_GT(second, task);
    timers.advance(PjSipObject::kBackgroundTaskExpiryMs);
    EXPECT_EQ(manager->backgroundTask(), PjSipObject::kInvalidBackgroundTask);
}

// No free transport port at start: the wrapper comes up at the first login and still reports to us.
TEST_F(SipSession, AWrapperThatFailedAtStartIsJoinedAtTheFirstLogin)
{
    sipUninit();
    int busy = -1;
    unsigned busyPort = 0;
    busy = testutil::bindLoopbackPort(true, &busyPort);
    CPjsua::setTransportPortChooserForTesting([&](int) { return busyPort; });
    EXPECT_TRUE(sipInit(&delegate)); // configured, though the wrapper is not up yet
    manager = PjSipObject::existingInstance();
    EXPECT_EQ(CPjsua::shareInstance(), nullptr);

    CPjsua::setTransportPortChooserForTesting(nullptr);
    ::close(busy);
    sipLogin();
    ASSERT_TRUE(waitBound());
    // The conference engine sits between the wrapper and the session manager.
    EXPECT_EQ(CPjsua::shareInstance()->callbackDelegate(), manager->getZQObject());
    EXPECT_TRUE(manager->getZQObject()->isAttached());
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->loginSipObject().userID.isEmpty(); }));
    EXPECT_EQ(CPjsua::shareInstance()->networkType(), 1);
}

// A friend is listed online while its SIP registration lives, and offline once it ends.
TEST_F(SipSession, FriendListsShowTheRegisteredUserOnline)
{
    // The friend's view, through the routes the service serves, wired to the registrar as the service is.
    WebApiRoutes routes(server.database());
    routes.setOnlineLookup([this](const QString &id) { return sip.hasLiveBinding(id); });
    server.database().addFriendRelation(QStringLiteral("100002"), userId);
    ApiRequest request;
    request.path = QStringLiteral("/contacts/getfriends.php");
    request.apiUserId = QStringLiteral("100002");
    request.apiToken = server.database().issueToken(QStringLiteral("100002"));
    auto onlineOfUser = [&] {
        const QJsonArray list
            = QJsonDocument::fromJson(routes.handle(request).body).object().value("list").toArray();
        EXPECT_EQ(list.size(), 1);
        EXPECT_EQ(list.at(0).toObject().value("userid").toString(), userId);
        return list.at(0).toObject().value("online").toInt();
    };
    EXPECT_EQ(onlineOfUser(), 0);
    sipLogin();
    ASSERT_TRUE(waitBound());
    EXPECT_EQ(onlineOfUser(), 1);
    sipLogout();
    ASSERT_TRUE(waitBound(false));
    EXPECT_EQ(onlineOfUser(), 0);
}
