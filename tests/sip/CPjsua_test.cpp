// The SIP wrapper against the service's registrar over loopback, on a manual stack clock: set-up
// and configuration edge cases, login on each network type, the reporting rules, logout and quiet
// deletion, network changes during and outside calls, and connection loss.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Dispatch.h"
#include "sip/CPjsua.h"
#include "sip/stack/pjsip/SipTcpTransport.h"
#include "sip/stack/pjsua-lib/pjsua.h"
#include "sip/stack/pjsua-lib/pjsua_internal.h"
#include "tests/sip/RawSipPeer.h"
#include "tests/sip/RegistrarFixture.h"

namespace {

class RecordingDelegate : public PjsuaCallback
{
public:
    int onIncomingCallNotify(const std::string &, const std::string &, const std::string &) override
    {
        return 0;
    }
    int onCallStateNotify(int) override { return 0; }
    int onRegisterStateNotify(int code) override
    {
        std::lock_guard guard(mutex);
        codes.push_back(code);
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        return 0;
    }
    int onMessageRecieved(const std::string &) override { return 0; }
    int onMessageStatus(const std::string &, const std::string &, const std::string &, int, int) override
    {
        return 0;
    }
    int onNetStateReportDuringCall(int) override { return 0; }
    int onLog(int, const std::string &) override { return 0; }

    std::vector<int> received()
    {
        std::lock_guard guard(mutex);
        return codes;
    }
    std::mutex mutex;
    std::vector<int> codes;
    bool onMainThread = true;
};

class CPjsuaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(registrar.port, 0);
        pjsua_set_clock_for_testing(&clock);
        CPjsua::AppHooks::instance().isApplicationActive = [] { return true; };
        ASSERT_TRUE(CPjsua::configure("Voxlin-test/1", "dev-42", 1, false));
        sua = CPjsua::shareInstance();
        ASSERT_NE(sua, nullptr);
        sua->setDelegate(&delegate);
        pjsip_tcp_set_ka_timeout(1000000);
    }
    void TearDown() override
    {
        CPjsua::releaseSharedInstance();
        pjsua_set_clock_for_testing(nullptr);
    }

    // Logged in and registered on network type 1.
    void login()
    {
        sua->setNetworkType(NetworkFlagWifi);
        const std::size_t before = delegate.received().size();
        ASSERT_EQ(sua->userLogin("1001", "tok-1001", registrar.address().c_str(), "Alice"), SUA_SUCCESS);
        ASSERT_TRUE(waitForCodes(before + 1));
        ASSERT_EQ(delegate.received().back(), 200);
        ASSERT_TRUE(sua->isUserRegistered());
    }
    bool waitForCodes(std::size_t count)
    {
        return testutil::waitUntil([&] { return delegate.received().size() >= count; });
    }
    // Waits for a REGISTER answered 200 on a connection other than `old`.
    bool reRegisteredOnNewConnection(SipFrontServer::ConnectionId old)
    {
        return testutil::waitUntil([&] {
            auto b = registrar.registrar.binding("1001");
            return b && b->connection != old && sua->isUserRegistered();
        });
    }
    // A call to a peer that only rings holds the line.
    void holdLineWithARingingCall()
    {
        peer = std::make_unique<RawSipPeer>("1002", registrar.port);
        ASSERT_TRUE(peer->registerNow());
        peer->setAutoAnswer({180});
        ASSERT_EQ(sua->makeCall("1002"), SUA_SUCCESS);
        ASSERT_TRUE(peer->waitForState(PJSIP_INV_STATE_EARLY));
    }
    SipFrontServer::ConnectionId boundConnection() { return registrar.registrar.binding("1001")->connection; }

    TestRegistrar registrar;
    ManualStackClock clock;
    RecordingDelegate delegate;
    CPjsua *sua = nullptr;
    std::unique_ptr<RawSipPeer> peer;
};

} // namespace

TEST(CPjsuaSetup, ConfigureRefusesBadValuesAndKeepsTheEarlierOnes)
{
    EXPECT_TRUE(CPjsua::configure("UA/1", "dev-1", 4, false));
    EXPECT_FALSE(CPjsua::configure("UA/2", "dev-2", 7, false));
    EXPECT_FALSE(CPjsua::configure("UA/2", "dev-2", -1, false));
    EXPECT_FALSE(CPjsua::configure(nullptr, "dev-2", 4, false));
    EXPECT_EQ(pjsip_regc_get_device_id(), "dev-1");
    EXPECT_TRUE(CPjsua::configure(std::string(300, 'u').c_str(), nullptr, 0, false));
    EXPECT_EQ(pjsip_regc_get_device_id(), "");
}

TEST(CPjsuaSetup, AllThreeTransportPortsBusyLeaveNoInstanceUntilAPortIsFree)
{
    unsigned ports[3];
    int fds[3];
    for (int i = 0; i < 3; ++i)
        fds[i] = testutil::bindLoopbackPort(true, &ports[i]);
    std::vector<int> tried;
    CPjsua::setTransportPortChooserForTesting([&](int attempt) {
        tried.push_back(attempt);
        return ports[attempt];
    });
    EXPECT_EQ(CPjsua::shareInstance(), nullptr);
    EXPECT_EQ(tried, (std::vector<int> { 0, 1, 2 }));
    EXPECT_FALSE(pjsua_is_created()); // the stack was destroyed again

    ::close(fds[1]);
    CPjsua *sua = CPjsua::shareInstance();
    ASSERT_NE(sua, nullptr);
    EXPECT_EQ(sua->transportPort(), ports[1]);
    EXPECT_EQ(CPjsua::shareInstance(), sua);
    EXPECT_TRUE(sua->isBackground());
    CPjsua::releaseSharedInstance();
    CPjsua::setTransportPortChooserForTesting(nullptr);
    ::close(fds[0]);
    ::close(fds[2]);
}

TEST_F(CPjsuaTest, LoginRegistersOnlyOnRegistrableNetworkTypes)
{
    for (int type : { 0, 1, 2, 3, 4 }) {
        SCOPED_TRACE(type);
        registrar.registrar.clearSeen();
        sua->setNetworkType(type);
        const std::size_t before = delegate.received().size();
        ASSERT_EQ(sua->userLogin("1001", "tok-1001", registrar.address().c_str(), "Alice"), SUA_SUCCESS);
        EXPECT_GE(sua->accountState().accId, 0);
        if (type == 0 || type == 3) {
            EXPECT_EQ(registrar.registers(), 0u);
            EXPECT_FALSE(sua->isUserRegistered());
        } else {
            ASSERT_TRUE(waitForCodes(before + 1));
            EXPECT_EQ(delegate.received().back(), 200);
            EXPECT_TRUE(sua->isUserRegistered());
            EXPECT_EQ(registrar.lastRegister().netState, std::optional<std::string>(std::to_string(type)));
            EXPECT_EQ(registrar.lastRegister().deviceId, std::optional<std::string>("dev-42"));
        }
        ASSERT_EQ(sua->userDelQuietly(), SUA_SUCCESS);
    }
    EXPECT_TRUE(delegate.onMainThread);

    // A later change to Wi-Fi registers an account added on type 3.
    sua->setNetworkType(3);
    ASSERT_EQ(sua->userLogin("1001", "tok-1001", registrar.address().c_str(), "Alice"), SUA_SUCCESS);
    EXPECT_EQ(sua->onIPchanged(1), 0);
    EXPECT_TRUE(testutil::waitUntil([&] { return sua->isUserRegistered(); }));
}

TEST_F(CPjsuaTest, LoginArgumentsAndSecondLoginAreRefused)
{
    const char *server = "127.0.0.1:1";
    EXPECT_EQ(sua->userLogin(nullptr, "t", server, "A"), SUA_MISSING_ARGUMENT);
    EXPECT_EQ(sua->userLogin("1001", "", server, "A"), SUA_MISSING_ARGUMENT);
    EXPECT_EQ(sua->userLogin("1001", "t", nullptr, "A"), SUA_MISSING_ARGUMENT);
    EXPECT_EQ(sua->userLogin("1001", "t", server, nullptr), SUA_MISSING_ARGUMENT);
    EXPECT_EQ(sua->userLogin("10>01", "t", server, "A"), SUA_MISSING_ARGUMENT);
    EXPECT_EQ(sua->userLogin(std::string(256, '1').c_str(), "t", server, "A"), SUA_MISSING_ARGUMENT);
    EXPECT_EQ(sua->accountState().accId, -1);
    EXPECT_EQ(sua->userLogout(), SUA_NO_ACCOUNT);
    EXPECT_EQ(sua->userDelQuietly(), SUA_NO_ACCOUNT);

    login();
    EXPECT_EQ(sua->userLogin("1001", "tok-1001", registrar.address().c_str(), "Alice"), SUA_ACCOUNT_EXISTS);
    EXPECT_STREQ(sua->accountState().userName, "1001");
    EXPECT_EQ(std::string(sua->accountState().domainName), registrar.address());
}

TEST_F(CPjsuaTest, WrongTokenIsReportedAsFailure)
{
    sua->setNetworkType(NetworkFlagWifi);
    ASSERT_EQ(sua->userLogin("1001", "not-the-token", registrar.address().c_str(), "Alice"), SUA_SUCCESS);
    ASSERT_TRUE(waitForCodes(1));
    EXPECT_EQ(delegate.received(), std::vector<int> { 401 });
    EXPECT_FALSE(sua->isUserRegistered());
}

TEST_F(CPjsuaTest, DuringACallOnly200And401AreReported)
{
    login();
    holdLineWithARingingCall();
    const struct
    {
        int rejectCode;
        const char *password;
        int status;
        bool reported;
    } cases[]
        = { { 403, "tok-1001", 403, false }, { 0, "changed", 401, true }, { 0, "tok-1001", 200, true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        registrar.registrar.setRejectCode(c.rejectCode);
        registrar.setPassword("1001", c.password);
        const std::size_t sent = registrar.registers();
        const std::size_t reported = delegate.received().size();
        EXPECT_EQ(sua->onIPchanged(NetworkFlagWifi), 0);
        ASSERT_TRUE(registrar.waitForRegisters(sent + 1));
        if (c.reported) {
            ASSERT_TRUE(waitForCodes(reported + 1));
            EXPECT_EQ(delegate.received().back(), c.status);
        } else {
            // The stack's result arrives; the wrapper keeps it from the delegate.
            // Only the peer's connection is left once the stack has closed its own.
            ASSERT_TRUE(testutil::waitUntil([&] { return registrar.server.connections().size() == 1; }));
            QCoreApplication::processEvents();
            EXPECT_EQ(delegate.received().size(), reported);
        }
        EXPECT_EQ(sua->isUserRegistered(), c.status == 200);
    }
}

TEST_F(CPjsuaTest, LogoutUnregistersWithoutReportAndQuietDeletionSendsNothing)
{
    login();
    std::size_t sent = registrar.registers();
    ASSERT_EQ(sua->userLogout(), SUA_SUCCESS);
    ASSERT_TRUE(registrar.waitForRegisters(sent + 1));
    EXPECT_EQ(registrar.lastRegister().expires, 0);
    EXPECT_EQ(registrar.lastRegister().netState, std::optional<std::string>("1"));
    EXPECT_TRUE(registrar.waitForBinding("1001", false));
    EXPECT_EQ(sua->accountState().accId, -1);
    EXPECT_FALSE(sua->isUserRegistered());

    login();
    sent = registrar.registers();
    const int requests = registrar.server.requestsSeen();
    ASSERT_EQ(sua->userDelQuietly(), SUA_SUCCESS);
    EXPECT_TRUE(testutil::waitUntil([&] { return registrar.server.connections().empty(); }));
    ASSERT_TRUE(pjsua_endpoint()->advanceClockForTesting(1000000));
    EXPECT_EQ(registrar.registers(), sent);
    EXPECT_EQ(registrar.server.requestsSeen(), requests);
    // Neither the un-registration nor the quiet deletion reached the delegate.
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.received(), (std::vector<int> { 200, 200 }));
}

TEST_F(CPjsuaTest, IpChangeDuringACallWarnsAndReRegistersOnAFreshConnection)
{
    login();
    holdLineWithARingingCall();
    const struct
    {
        int from;
        int to;
        int result;
    } cases[] = { { 1, 2, 1 }, { 1, 3, 2 }, { 1, 4, 2 }, { 0, 2, 1 }, { 2, 4, 0 }, { 4, 1, 0 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
        sua->setNetworkType(c.from);
        const auto old = boundConnection();
        EXPECT_EQ(sua->onIPchanged(c.to), c.result);
        EXPECT_TRUE(reRegisteredOnNewConnection(old));
        EXPECT_EQ(registrar.lastRegister().netState, std::optional<std::string>(std::to_string(c.to)));
    }
}

TEST_F(CPjsuaTest, IpChangeToANonRegistrableTypeWithoutACallUnregisters)
{
    login();
    const std::size_t sent = registrar.registers();
    EXPECT_EQ(sua->onIPchanged(NetworkFlagWwanNoFreeCalls), 0);
    EXPECT_FALSE(sua->isUserRegistered());
    EXPECT_TRUE(registrar.waitForBinding("1001", false));
    EXPECT_EQ(registrar.registers(), sent);
    EXPECT_EQ(sua->networkType(), NetworkFlagWwanNoFreeCalls);
}

TEST_F(CPjsuaTest, RecheckOnAnUnchangedTypeOnlyAsksForAKeepAlive)
{
    login();
    const std::size_t sent = registrar.registers();
    const auto connection = boundConnection();
    ASSERT_FALSE(pjsip_tcp_ka_now_requested());
    sua->onKeepAliveTimeOut(NetworkFlagWifi);
    EXPECT_FALSE(pjsip_tcp_ka_now_requested());
    sua->checkNetworkConnections(NetworkFlagWifi);
    EXPECT_TRUE(pjsip_tcp_ka_now_requested());
    EXPECT_EQ(registrar.registers(), sent);
    EXPECT_EQ(boundConnection(), connection);

    // A changed type re-registers; a non-registrable one un-registers.
    sua->checkNetworkConnections(NetworkFlagWwanFreeCalls);
    EXPECT_TRUE(reRegisteredOnNewConnection(connection));
    sua->checkNetworkConnections(NetworkFlagNone);
    EXPECT_FALSE(sua->isUserRegistered());
    EXPECT_TRUE(registrar.waitForBinding("1001", false));
}

TEST_F(CPjsuaTest, LostConnectionMarksUnregisteredAndTheNextCheckRegistersAnew)
{
    login();
    const auto connection = boundConnection();
    ASSERT_TRUE(registrar.server.dropConnection(connection));
    ASSERT_TRUE(testutil::waitUntil([&] { return !sua->isUserRegistered(); }));
    EXPECT_EQ(delegate.received(), std::vector<int> { 200 });

    // A check need not wait for the retry schedule.
    sua->checkNetworkConnections(NetworkFlagWifi);
    EXPECT_TRUE(reRegisteredOnNewConnection(connection));
    ASSERT_TRUE(waitForCodes(2));
    EXPECT_EQ(delegate.received().back(), 200);
    EXPECT_TRUE(delegate.onMainThread);
}

TEST_F(CPjsuaTest, BecomingActiveAfterTheBackgroundAppliesForegroundValuesOnce)
{
    login();
    sua->appDidEnterBackgroundNotify();
    EXPECT_TRUE(sua->isBackground());
    EXPECT_EQ(pjsip_tcp_get_ka_timeout(), CPjsua::kBackgroundKaTimeoutSec);
    EXPECT_EQ(pjsip_regc_get_register_expire(), CPjsua::kBackgroundRegisterExpireSec);

    const std::size_t sent = registrar.registers();
    sua->appDidBecomeActiveNotify(NetworkFlagWifi);
    EXPECT_FALSE(sua->isBackground());
    EXPECT_EQ(pjsip_tcp_get_ka_timeout(), CPjsua::kForegroundKaTimeoutSec);
    EXPECT_EQ(pjsua_get_ka_timeout(), unsigned(CPjsua::kForegroundKaTimeoutSec));
    pjsip_tcp_set_ka_timeout(1000000);
    sua->appDidBecomeActiveNotify(NetworkFlagWifi);
    EXPECT_EQ(pjsip_tcp_get_ka_timeout(), 1000000);
    EXPECT_EQ(registrar.registers(), sent); // registered on an unchanged type: nothing re-sent
}

TEST_F(CPjsuaTest, OutsideThreadsAreRefusedByTheStackUntilRegistered)
{
    login();
    const int accId = sua->accountState().accId;
    pj_status_t unregistered = PJ_SUCCESS;
    int logoutResult = -99;
    std::thread worker([&] {
        unregistered = pjsua_acc_set_registration(accId, true, true);
        // The wrapper registers the calling thread itself.
        logoutResult = sua->userLogout();
    });
    worker.join();
    EXPECT_EQ(unregistered, PJ_EINVALIDOP);
    EXPECT_EQ(logoutResult, SUA_SUCCESS);
    EXPECT_TRUE(registrar.waitForBinding("1001", false));
}

// A desktop program is never suspended: whatever its window's state, a lost connection (a service
// restart) is registered again along the retry schedule, with no network check or keep-alive
// time-out needed. The phone's rule left a background app unreachable until its window came back.
TEST_F(CPjsuaTest, ALostConnectionRegistersAgainAlongTheRetryScheduleInEveryState)
{
    login();
    const struct
    {
        const char *name;
        std::function<void()> enter;
    } states[] = {
        { "as started, no window shown yet", [] {} },
        { "active", [&] { sua->appDidBecomeActiveNotify(NetworkFlagWifi); } },
        { "in the background", [&] { sua->appDidEnterBackgroundNotify(); } },
        { "back in the foreground, not active", [&] { sua->appWillEnterForegroundNotify(NetworkFlagWifi); } },
        { "in the background again", [&] { sua->appDidEnterBackgroundNotify(); } },
    };
    for (const auto &state : states) {
        SCOPED_TRACE(state.name);
        state.enter();
        ASSERT_TRUE(sua->isUserRegistered());
        const auto connection = boundConnection();
        ASSERT_TRUE(registrar.server.dropConnection(connection));
        ASSERT_TRUE(testutil::waitUntil([&] { return !sua->isUserRegistered(); }));
        // The first step of the retry schedule.
        ASSERT_TRUE(pjsua_endpoint()->advanceClockForTesting(1000));
        EXPECT_TRUE(reRegisteredOnNewConnection(connection));
    }
}

// The service restarted: until it listens again its port refuses the connection, and the account
// must be registered soon after it is back, however long its start took (before, the retries came at
// 1, 3, 7, 13 s after the loss, so a service back after 3.5 s had its apps registered 3.5 s later).
// The service's absence is counted on the stack's own clock, so each case races the same way.
TEST_F(CPjsuaTest, ARestartedServiceHasTheAccountRegisteredWithinTwoSecondsOfListening)
{
    login();
    const std::uint16_t port = registrar.port;
    const auto retryArmedOrRegistered = [&] {
        PjsuaLockGuard guard;
        return sua->isUserRegistered() || pjsua_state()->acc[sua->accountState().accId].auto_rereg.active;
    };
    // One step of the stack's clock, then until the attempt it started has its answer.
    constexpr int kStepMs = 100;
    const auto step = [&] {
        ASSERT_TRUE(pjsua_endpoint()->advanceClockForTesting(kStepMs));
        ASSERT_TRUE(testutil::waitUntil(retryArmedOrRegistered));
    };
    for (const int awayMs : { 500, 1500, 3500, 7500, 9500 }) {
        SCOPED_TRACE(awayMs);
        registrar.server.close();
        ASSERT_TRUE(testutil::waitUntil([&] { return !sua->isUserRegistered(); }));
        for (int away = 0; away < awayMs; away += kStepMs)
            step();
        ASSERT_EQ(registrar.server.listen(port), port);
        int back = 0;
        while (!sua->isUserRegistered() && back < 30000) {
            step();
            back += kStepMs;
        }
        EXPECT_LE(back, 2000);
        ASSERT_TRUE(sua->isUserRegistered());
    }

    // A service that stays away is tried each second only for a while, then along the schedule.
    registrar.server.close();
    ASSERT_TRUE(testutil::waitUntil([&] { return !sua->isUserRegistered(); }));
    const std::size_t reportsBefore = delegate.received().size();
    for (int away = 0; away < 60000; away += kStepMs)
        step();
    // Every attempt's report is queued to the main thread before this marker.
    std::atomic<bool> delivered { false };
    platform::dispatch_main_async([&] { delivered = true; });
    ASSERT_TRUE(testutil::waitUntil([&] { return delivered.load(); }));
    const std::size_t attempts = delegate.received().size() - reportsBefore;
    // The quick retries and the growing schedule (at 1, 3, 7, … 57 s) make 17 or 18 attempts in a minute
    // on a quiet machine. On a loaded one a refusal can come back after the stack's clock has moved on, and
    // a few more are counted (up to 23 in 64 runs at 16 at once); one attempt a second all the minute long
    // would be 60.
    EXPECT_GE(attempts, std::size_t(CPjsua::kRefusedRegistrationRetries));
    EXPECT_LE(attempts, std::size_t(30));
}

// An outgoing call still ringing when the service restarted: its INVITE went out on a connection
// that is gone, and a CANCEL on the new one can never meet it (the service matches a request to its
// transaction on the connection it came on), so no 487 will come. The hang-up must end the call at
// once; it used to wait for the 487's 32-s guard, holding one of the stack's four call slots, so
// that a few such calls in a row turned the next call away (PJ_ETOOMANY).
TEST_F(CPjsuaTest, HangingUpACallThatRangThroughARestartedServiceFreesItsSlotAtOnce)
{
    login();
    holdLineWithARingingCall();
    const int callId = sua->accountState().processingCallId;
    ASSERT_GE(callId, 0);
    const std::uint16_t port = registrar.port;
    registrar.server.close();
    TestRegistrar restarted;
    ASSERT_EQ(restarted.server.listen(port), port);
    ASSERT_TRUE(testutil::waitUntil([&] { return !sua->isUserRegistered(); }));
    ASSERT_TRUE(pjsua_endpoint()->advanceClockForTesting(1000));
    ASSERT_TRUE(testutil::waitUntil([&] { return sua->isUserRegistered(); }));

    ASSERT_EQ(sua->endCall(), SUA_SUCCESS);
    EXPECT_TRUE(testutil::waitUntil([&] { return !pjsua_call_is_active(callId); }));
}

namespace {

// A loopback listener whose accept queue is full: a further connect gets no answer at all, as from a
// server behind a dropping firewall. The fillers stay open with it.
struct UnansweringListener
{
    UnansweringListener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where {};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof where;
        ::bind(fd, reinterpret_cast<sockaddr *>(&where), sizeof where);
        ::listen(fd, 0);
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&where), &len);
        port = ntohs(where.sin_port);
        for (int &filler : fillers) {
            filler = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(filler, F_SETFL, O_NONBLOCK);
            ::connect(filler, reinterpret_cast<sockaddr *>(&where), sizeof where);
        }
    }
    ~UnansweringListener()
    {
        for (int filler : fillers)
            ::close(filler);
        ::close(fd);
    }
    int fd = -1;
    int fillers[4] = {};
    unsigned port = 0;
};

} // namespace

TEST_F(CPjsuaTest, LoginNeverWaitsForTheNetwork)
{
    // A server that never answers the connect: the login returns while the connection is still
    // being made, and the attempt fails on the stack's clock, not the caller's.
    UnansweringListener silent;
    sua->setNetworkType(NetworkFlagWifi);
    const std::string server = "127.0.0.1:" + std::to_string(silent.port);
    ASSERT_EQ(sua->userLogin("1001", "tok-1001", server.c_str(), "Alice"), SUA_SUCCESS);
    {
        PjsuaLockGuard guard;
        auto tp = pjsua_state()->acc[sua->accountState().accId].regc->transport();
        ASSERT_NE(tp, nullptr);
        EXPECT_EQ(tp->state(), SipTcpTransport::State::Connecting);
    }
    // Another thread gets the stack's lock meanwhile.
    bool locked = false;
    std::thread([&] {
        PjsuaLockGuard guard;
        locked = true;
    }).join();
    EXPECT_TRUE(locked);
    ASSERT_TRUE(pjsua_endpoint()->advanceClockForTesting(SipTransportManager::kConnectTimeoutMs));
    ASSERT_TRUE(waitForCodes(1));
    EXPECT_EQ(delegate.received().back(), 503);
    EXPECT_FALSE(sua->isUserRegistered());
    ASSERT_EQ(sua->userDelQuietly(), SUA_SUCCESS);

    // A server named rather than numbered is looked up off the caller's thread too.
    const std::string named = "localhost:" + std::to_string(registrar.port);
    ASSERT_EQ(sua->userLogin("1001", "tok-1001", named.c_str(), "Alice"), SUA_SUCCESS);
    ASSERT_TRUE(waitForCodes(2));
    EXPECT_EQ(delegate.received().back(), 200);
    EXPECT_TRUE(sua->isUserRegistered());
}
