// The stack's account layer against the service's registrar over real loopback TCP, with the stack's
// timers on a manual clock: digest login with the registration headers, refresh, un-registration,
// quiet deletion, forced release, transport loss and the automatic re-registration schedule.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "sip/stack/pjsua-lib/pjsua.h"
#include "tests/sip/RegistrarFixture.h"

namespace {

// Runs the stack against a registrar on loopback. Network traffic takes real time, so tests wait
// for it, while the stack's timers move only when advance() is called. Adding an account starts
// its registration, and the stack's callback appends the result to codes and expirations. The
// usual order is to note reports(), act, wait for the count to rise and then read lastCode().
class PjsuaAccountTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(registrar.port, 0);
        // The clock goes in before the stack is created and comes out after it is destroyed, so
        // one clock serves the stack's whole life.
        pjsua_set_clock_for_testing(&clock);
        ASSERT_EQ(pjsua_create(), PJ_SUCCESS);
        pjsua_config cfg;
        cfg.user_agent = "Voxlin-test/1";
        // The callback captures the fixture and can run while the test thread reads the lists,
        // hence the lock.
        cfg.cb.on_reg_state2 = [this](pjsua_acc_id, pjsua_reg_info *info) {
            std::lock_guard guard(mutex);
            codes.push_back(info->cbparam->code);
            expirations.push_back(info->cbparam->expiration);
        };
        cfg.cb.on_reg_tp_disconnected = [this](pjsua_acc_id) { ++tpDisconnects; };
        pjsua_logging_config log;
        log.level = log.console_level = 1;
        ASSERT_EQ(pjsua_init(&cfg, &log, nullptr), PJ_SUCCESS);
        pjsua_transport_config tcfg;
        tcfg.port = 0;
        ASSERT_EQ(pjsua_transport_create(tcfg, nullptr), PJ_SUCCESS);
        ASSERT_EQ(pjsua_start(), PJ_SUCCESS);
        pjsip_regc_set_network_type(1);
        pjsip_regc_set_device_id("dev-42");
        // Long clock jumps leave no time for keep-alive answers; the transport tests cover the watch.
        pjsip_tcp_set_ka_timeout(1000000);
    }
    void TearDown() override
    {
        // The callbacks point into this fixture, so the stack must be gone before the members are.
        pjsua_destroy();
        pjsua_set_clock_for_testing(nullptr);
    }

    pjsua_acc_config accountConfig(const char *password = "tok-1001")
    {
        pjsua_acc_config cfg;
        cfg.id = "Alice<sip:1001@" + registrar.address() + ";transport=tcp>";
        cfg.reg_uri = "sip:" + registrar.address() + ";transport=tcp";
        // The refresh test builds on this value: with 800 s the refresh is due at 800 - 5 = 795 s.
        cfg.reg_timeout = 800;
        pjsip_cred_info cred;
        cred.username = "1001";
        cred.data = password;
        cfg.cred_info = { cred };
        cfg.reg_retry_interval = 30;
        cfg.reg_first_retry_interval = 1;
        return cfg;
    }
    pjsua_acc_id addAccount(const pjsua_acc_config &cfg)
    {
        pjsua_acc_id id = PJSUA_INVALID_ID;
        EXPECT_EQ(pjsua_acc_add(cfg, true, &id), PJ_SUCCESS);
        return id;
    }
    std::size_t reports()
    {
        std::lock_guard guard(mutex);
        return codes.size();
    }
    int lastCode()
    {
        std::lock_guard guard(mutex);
        return codes.empty() ? 0 : codes.back();
    }
    bool waitForReport(std::size_t count)
    {
        // The count is cumulative over the test, as the lists are not cleared; callers pass an
        // earlier reports() plus the number they expect.
        return testutil::waitUntil([&] { return reports() >= count; });
    }
    void advance(int seconds)
    {
        // A failed ASSERT leaves only this helper: the test is marked as failed, but its body goes
        // on.
        ASSERT_TRUE(pjsua_endpoint()->advanceClockForTesting(std::int64_t(seconds) * 1000));
    }
    // Registered on one connection: returns its id.
    SipFrontServer::ConnectionId registerAccount(pjsua_acc_id *id, pjsua_acc_config cfg)
    {
        // Counted before the account is added, since the result may arrive before addAccount()
        // returns.
        const std::size_t before = reports();
        *id = addAccount(cfg);
        EXPECT_TRUE(waitForReport(before + 1));
        EXPECT_EQ(lastCode(), 200);
        return registrar.lastRegister().connection;
    }

    TestRegistrar registrar;
    ManualStackClock clock;
    std::mutex mutex;
    std::vector<int> codes;
    std::vector<int> expirations;
    std::atomic<int> tpDisconnects { 0 };
};

} // namespace

TEST_F(PjsuaAccountTest, DigestLoginCarriesNetStateAndDeviceId)
{
    const struct
    {
        int networkType;
        const char *deviceId;
        const char *netState;
    } cases[] = { { 3, "dev-42", "3" }, { 7, "", "0" }, { 1, "dev-9", "1" } };
    // Network type 7 is sent as "0", and an empty device id leaves the header out altogether
    // instead of sending it empty.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.networkType);
        registrar.registrar.clearSeen();
        const std::size_t before = reports();
        pjsip_regc_set_network_type(c.networkType);
        pjsip_regc_set_device_id(c.deviceId);
        const pjsua_acc_id id = addAccount(accountConfig());
        ASSERT_TRUE(waitForReport(before + 1));
        EXPECT_EQ(lastCode(), 200);
        EXPECT_EQ(expirations.back(), 800);
        const auto seen = registrar.registrar.seen();
        ASSERT_EQ(seen.size(), 2u); // challenged, then authorized
        EXPECT_FALSE(seen[0].authorized);
        EXPECT_TRUE(seen[1].authorized);
        for (const auto &s : seen) {
            EXPECT_EQ(s.netState, std::optional<std::string>(c.netState));
            EXPECT_EQ(s.deviceId, *c.deviceId ? std::optional<std::string>(c.deviceId) : std::nullopt);
            EXPECT_EQ(s.expires, 800);
            EXPECT_EQ(s.userAgent, "Voxlin-test/1");
        }
        EXPECT_TRUE(registrar.registrar.binding("1001").has_value());
        ASSERT_EQ(pjsua_acc_del_quietly(id), PJ_SUCCESS);
        // The binding goes with the connection, without an un-registration. It must be gone before
        // the next case, which checks for a binding of its own.
        ASSERT_TRUE(registrar.waitForBinding("1001", false));
    }
}

TEST_F(PjsuaAccountTest, WrongPasswordIsReportedAndClosesTheConnection)
{
    addAccount(accountConfig("wrong"));
    ASSERT_TRUE(waitForReport(1));
    EXPECT_EQ(lastCode(), 401);
    // An expiration of 0 is what an un-registration asks for, so a refused login must not report
    // it.
    EXPECT_NE(expirations.back(), 0);
    EXPECT_EQ(registrar.registers(), 2u); // one challenge answered, no endless retry
    EXPECT_TRUE(testutil::waitUntil([&] { return registrar.server.connections().empty(); }));
    EXPECT_FALSE(registrar.registrar.binding("1001").has_value());
}

TEST_F(PjsuaAccountTest, RefreshGoesOutFiveSecondsBeforeExpiryOnTheSameConnection)
{
    pjsua_acc_id id;
    const auto connection = registerAccount(&id, accountConfig());
    const std::size_t sent = registrar.registers();
    // One second short of 795 nothing may go out; the next second must bring exactly one request.
    advance(794);
    EXPECT_EQ(registrar.registers(), sent);
    advance(1);
    ASSERT_TRUE(waitForReport(2));
    EXPECT_EQ(lastCode(), 200);
    // The cached challenge answers at once with the next nonce count.
    EXPECT_EQ(registrar.registers(), sent + 1);
    EXPECT_TRUE(registrar.lastRegister().authorized);
    EXPECT_EQ(registrar.lastRegister().connection, connection);
}

TEST_F(PjsuaAccountTest, DeletionUnregistersWithTheHeadersAndClosesTheConnection)
{
    pjsua_acc_id id;
    registerAccount(&id, accountConfig());
    const std::size_t sent = registrar.registers();
    ASSERT_EQ(pjsua_acc_del(id), PJ_SUCCESS);
    EXPECT_FALSE(pjsua_acc_is_valid(id));
    // The server's count is awaited here, as the deleted account gives no report to wait for.
    ASSERT_TRUE(registrar.waitForRegisters(sent + 1));
    const auto unregister = registrar.lastRegister();
    EXPECT_EQ(unregister.expires, 0);
    EXPECT_EQ(unregister.netState, std::optional<std::string>("1"));
    EXPECT_EQ(unregister.deviceId, std::optional<std::string>("dev-42"));
    EXPECT_TRUE(testutil::waitUntil([&] { return registrar.server.connections().empty(); }));
    EXPECT_EQ(reports(), 1u); // the account is gone: its un-registration reports nothing
}

TEST_F(PjsuaAccountTest, QuietDeletionSendsNothing)
{
    pjsua_acc_id id;
    registerAccount(&id, accountConfig());
    const std::size_t sent = registrar.registers();
    const int requests = registrar.server.requestsSeen();
    ASSERT_EQ(pjsua_acc_del_quietly(id), PJ_SUCCESS);
    EXPECT_TRUE(testutil::waitUntil([&] { return registrar.server.connections().empty(); }));
    // 1000 s goes past the 795 s refresh, so a timer left behind by the account would show up as a
    // request.
    advance(1000);
    EXPECT_EQ(registrar.registers(), sent);
    EXPECT_EQ(registrar.server.requestsSeen(), requests);
    EXPECT_EQ(tpDisconnects, 0);
}

TEST_F(PjsuaAccountTest, ForcedReleaseRegistersOnAFreshConnection)
{
    pjsua_acc_id id;
    const auto first = registerAccount(&id, accountConfig());
    ASSERT_EQ(pjsua_acc_set_registration(id, true, true), PJ_SUCCESS);
    ASSERT_TRUE(waitForReport(2));
    EXPECT_EQ(lastCode(), 200);
    EXPECT_NE(registrar.lastRegister().connection, first);
    // The old connection may still be open for a moment after the new one is registered.
    EXPECT_TRUE(testutil::waitUntil([&] { return registrar.server.connections().size() == 1; }));
    EXPECT_NE(registrar.server.connections().front(), first);
    EXPECT_EQ(tpDisconnects, 0); // a released connection is not a lost one

    // Un-registering with forced release only drops the connection: no client is left to send.
    EXPECT_EQ(pjsua_acc_set_registration(id, false, true), PJ_EINVALIDOP);
    EXPECT_TRUE(registrar.waitForBinding("1001", false));
}

TEST_F(PjsuaAccountTest, LostConnectionIsReportedAndRetriedOnANewOneWhenRetriesAreOn)
{
    for (bool retry : { false, true }) {
        SCOPED_TRACE(retry);
        pjsua_acc_config cfg = accountConfig();
        cfg.reg_retry_enabled = retry;
        pjsua_acc_id id;
        const std::size_t before = reports();
        const int lossesBefore = tpDisconnects;
        const auto first = registerAccount(&id, cfg);
        const std::size_t sent = registrar.registers();
        ASSERT_TRUE(registrar.server.dropConnection(first));
        // The clock may move only after the loss is noticed: the retry is timed from then, and an
        // earlier step would pass before it was scheduled.
        ASSERT_TRUE(testutil::waitUntil([&] { return tpDisconnects == lossesBefore + 1; }));
        advance(1); // the first retry interval
        if (retry) {
            // Login and retry make two reports; the loss itself is counted in tpDisconnects
            // instead.
            ASSERT_TRUE(waitForReport(before + 2));
            EXPECT_EQ(lastCode(), 200);
            EXPECT_NE(registrar.lastRegister().connection, first);
        } else {
            EXPECT_EQ(registrar.registers(), sent);
        }
        pjsua_acc_del_quietly(id);
    }
}

TEST_F(PjsuaAccountTest, OnlyServerAndTimeoutFailuresScheduleARetry)
{
    const struct
    {
        int code;
        bool retried;
    } cases[] = { { 480, true }, { 503, true }, { 603, true }, { 486, false }, { 403, false } };
    // The status class alone does not decide: 480 is retried while 486 and 403, also 4xx, are not.
    // 503 and 603 are the 5xx and 6xx samples.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        registrar.registrar.setRejectCode(c.code);
        pjsua_acc_config cfg = accountConfig();
        cfg.reg_retry_enabled = true;
        const std::size_t before = reports();
        const pjsua_acc_id id = addAccount(cfg);
        ASSERT_TRUE(waitForReport(before + 1));
        EXPECT_EQ(lastCode(), c.code);
        const std::size_t sent = registrar.registers();
        advance(1);
        if (c.retried) {
            // The registrar still rejects, so a retry shows as another REGISTER and not as a 200.
            EXPECT_TRUE(registrar.waitForRegisters(sent + 1));
        } else {
            EXPECT_EQ(registrar.registers(), sent);
        }
        pjsua_acc_del_quietly(id);
        registrar.registrar.setRejectCode(0);
    }
}

TEST(PjsuaReregistration, DelaysGrowByTwoSecondsUpToTheInterval)
{
    std::vector<std::int64_t> delays;
    // Attempt 0 waits the first interval of 1 s, and attempt n after it waits 2n s: attempt 14
    // gives 28, still below the interval of 30. The random value 0.5 leaves these delays
    // unshifted, and the division turns milliseconds into seconds.
    for (unsigned attempt = 0; attempt < 15; ++attempt)
        delays.push_back(pjsua_reregistration_delay_ms(attempt, 1, 30, 0.5) / 1000);
    const std::vector<std::int64_t> expected = { 1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28 };
    EXPECT_EQ(delays, expected);
    const struct
    {
        unsigned interval;
        double random;
        std::int64_t ms;
    } cases[] = { { 30, 0.0, 20000 }, { 30, 0.99999999, 39999 }, { 30, 0.5, 30000 }, { 6, 0.0, 0 },
        { 6, 0.5, 5000 } };
    // Attempt 40 would be 80 s by the growth above, so the interval takes over and the random
    // value spreads it. For 30 s the spread is 10 s either way: 0.0 gives 20 s, 0.5 gives 30 s and
    // just under 1.0 gives 39999 ms. For 6 s the same spread would start below zero; there 0.0
    // gives 0 and 0.5 gives 5 s.
    for (const auto &c : cases)
        EXPECT_EQ(pjsua_reregistration_delay_ms(40, 1, c.interval, c.random), c.ms)
            << c.interval << " " << c.random;
}
