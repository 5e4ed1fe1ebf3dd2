#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>

#include "sip/stack/pjlib/sock_io.h"
#include "sip/stack/pjmedia/conference.h"
#include "sip/stack/pjmedia/media_endpt.h"
#include "sip/stack/pjmedia/rtp_scramble.h"
#include "sip/stack/pjsua-lib/pjsua_internal.h"

namespace {

constexpr const char *kPjsuaCoreSender = "pjsua_core.c";

// Never destroyed at exit: the stack ends with pjsua_destroy, not with the statics it depends on.
PjsuaState *g_state = nullptr;
StackClock *g_testClock = nullptr;

// The OPTIONS keep-alive values live for the process, across stack restarts.
std::atomic<unsigned> g_kaInterval { 30 };
std::atomic<unsigned> g_kaTimeout { 4 };
std::int64_t g_kaLastSent = 0;
int g_kaState = 0; // 0 idle, 1 sent and unanswered, 2 answered

std::int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Signalled whenever a registration client finishes a request, for the shutdown's wait.
std::condition_variable_any g_unregDone;

} // namespace

void pjsua_acc_notify_regc_done()
{
    g_unregDone.notify_all();
}

std::uint64_t pjsua_schedule_timer(std::int64_t delayMs, std::function<void()> fn)
{
    PjsuaLockGuard guard;
    if (!g_state || !g_state->endpoint->isRunning())
        return 0;
    // The heap wakes a worker asleep until a later due time.
    return g_state->endpoint->timers().schedule(delayMs, std::move(fn));
}

void pjsua_cancel_timer(std::uint64_t id)
{
    PjsuaLockGuard guard;
    if (g_state && id)
        g_state->endpoint->timers().cancel(id);
}

PjsuaState *pjsua_state()
{
    return g_state;
}

bool pjsua_check_thread(const char *operation)
{
    if (pj_thread_is_registered())
        return true;
    pj_log(1, kPjsuaCoreSender, "%s called from a thread the stack does not know; register it first", operation);
    return false;
}

void pjsua_set_clock_for_testing(StackClock *clock)
{
    g_testClock = clock;
}

bool pjsua_is_created()
{
    PjsuaLockGuard guard;
    return g_state != nullptr;
}

// The streams' RTCP reports and events wait for this tick, on the worker like every timer. It runs while
// a call has media: an idle account's worker is not woken for it twice a second.
static constexpr std::int64_t kMediaTickMs = 500;

void pjsua_media_tick_wanted()
{
    if (!g_state || g_state->media_tick_scheduled)
        return;
    g_state->media_tick_scheduled = true;
    g_state->endpoint->timers().schedule(kMediaTickMs, [] {
        if (!g_state)
            return;
        g_state->media_tick_scheduled = false;
        if (pjsua_call_iterate_media())
            pjsua_media_tick_wanted();
    });
}

pj_status_t pjsua_create()
{
    PjsuaLockGuard guard;
    if (g_state)
        return PJ_EINVALIDOP;
    // The creating thread is the stack's own from now on.
    if (!pj_thread_is_registered()) {
        static thread_local pj_thread_desc desc;
        pj_thread_register("main", desc);
    }
    sock_compress_lock_create();
    auto state = std::make_unique<PjsuaState>();
    state->clock = g_testClock ? g_testClock : StackClock::steady();
    rtp_scramble_set_clock(state->clock);
    state->endpoint
        = std::make_unique<SipEndpoint>(SipEndpoint::Options { "pjsua", state->clock, &pjsua_global_lock() });
    state->tpmgr = std::make_unique<SipTransportManager>(*state->endpoint);
    state->tpmgr->setDisconnectListener(pjsua_acc_on_transport_disconnected);
    state->tpmgr->setRequestHandler(pjsua_call_on_request);
    state->endpoint->setStrayHandler(pjsua_call_on_stray);
    for (const char *codec : { "silk/16000", "silk/8000", "PCMU/8000", "PCMA/8000" })
        state->codec_priority[codec] = 128;
    g_state = state.release();
    return PJ_SUCCESS;
}

pj_status_t pjsua_init(
    const pjsua_config *ua_cfg, const pjsua_logging_config *log_cfg, const pjsua_media_config *media_cfg)
{
    PjsuaLockGuard guard;
    if (!g_state || !pjsua_check_thread("pjsua_init"))
        return PJ_EINVALIDOP;
    g_state->ua_cfg = ua_cfg ? *ua_cfg : pjsua_config {};
    g_state->log_cfg = log_cfg ? *log_cfg : pjsua_logging_config {};
    g_state->media_cfg = media_cfg ? *media_cfg : pjsua_media_config {};
    pj_log_set_level(std::max(g_state->log_cfg.level, g_state->log_cfg.console_level));
    pj_log_set_log_func(g_state->log_cfg.cb);
    // Only held here: the media libraries load with the first call's stream or the first ring.
    if (!g_state->holds_media_endpt) {
        pjmedia_endpt_create();
        g_state->holds_media_endpt = true;
    }
    g_state->initialized = true;
    pj_log(4, kPjsuaCoreSender, "pjsua version 2.1 for Voxlin initialized");
    return PJ_SUCCESS;
}

pj_status_t pjsua_transport_create(const pjsua_transport_config &cfg, pjsua_transport_id *id)
{
    PjsuaLockGuard guard;
    if (!g_state || !g_state->initialized || g_state->transport_fd >= 0 || cfg.port > 65535)
        return PJ_EINVALIDOP;
    // The server reaches the app only over the app's own connection, so the transport reserves its
    // local port for the Contact but accepts no connections.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return PJ_STATUS_FROM_OS(errno);
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_port = htons(std::uint16_t(cfg.port));
    where.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof where;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&where), &len) != 0) {
        const pj_status_t status = PJ_STATUS_FROM_OS(errno);
        ::close(fd);
        pj_log(2, kPjsuaCoreSender, "Unable to create the TCP transport on port %u: %s", cfg.port,
            pj_status_text(status));
        return status;
    }
    g_state->transport_fd = fd;
    g_state->transport_port = ntohs(where.sin_port);
    if (id)
        *id = 0;
    return PJ_SUCCESS;
}

pj_status_t pjsua_transport_get_info(pjsua_transport_id id, pjsua_transport_info *info)
{
    PjsuaLockGuard guard;
    if (!g_state || g_state->transport_fd < 0 || id != 0 || !info)
        return PJ_EINVAL;
    info->type_name = "TCP";
    info->local_port = g_state->transport_port;
    return PJ_SUCCESS;
}

pj_status_t pjsua_start()
{
    PjsuaLockGuard guard;
    if (!g_state || !g_state->initialized)
        return PJ_EINVALIDOP;
    if (!g_state->endpoint->start())
        return PJ_EUNKNOWN;
    return PJ_SUCCESS;
}

pj_status_t pjsua_destroy()
{
    unsigned waitMs = 0;
    {
        PjsuaLockGuard guard;
        if (!g_state)
            return PJ_SUCCESS;
        pj_log(4, kPjsuaCoreSender, "Shutting down...");
        if (g_state->endpoint->isRunning()) {
            pjsua_call_hangup_all();
            waitMs = pjsua_acc_unregister_all();
        }
    }
    // The worker needs the lock to read the answers: the wait gives it up until the last one is in.
    if (waitMs) {
        PjsuaLockGuard guard;
        g_unregDone.wait_for(pjsua_global_lock(), std::chrono::milliseconds(waitMs),
            [] { return !pjsua_acc_unregistrations_pending(); });
    }
    SipEndpoint *endpoint = nullptr;
    {
        PjsuaLockGuard guard;
        pjsua_call_destroy_all();
        pjmedia_conf_reset();
        pjsua_acc_destroy_all();
        g_state->tpmgr->shutdownAll();
        endpoint = g_state->endpoint.get();
    }
    endpoint->stop(); // joins the worker, which takes the lock
    PjsuaLockGuard guard;
    g_state->tpmgr.reset();
    g_state->endpoint.reset();
    if (g_state->transport_fd >= 0)
        ::close(g_state->transport_fd);
    const bool heldMedia = g_state->holds_media_endpt;
    delete g_state;
    g_state = nullptr;
    // The clock may be a test's, gone after this stack.
    rtp_scramble_set_clock(nullptr);
    if (heldMedia)
        pjmedia_endpt_destroy();
    pj_log_set_log_func(nullptr);
    sock_compress_lock_destroy();
    return PJ_SUCCESS;
}

SipEndpoint *pjsua_endpoint()
{
    PjsuaLockGuard guard;
    return g_state ? g_state->endpoint.get() : nullptr;
}

SipTransportManager *pjsua_transport_manager()
{
    PjsuaLockGuard guard;
    return g_state ? g_state->tpmgr.get() : nullptr;
}

pj_status_t pjsua_codec_set_priority(const std::string &codec_id, int priority)
{
    PjsuaLockGuard guard;
    if (!g_state || priority < 0 || priority > 255)
        return PJ_EINVAL;
    auto it = g_state->codec_priority.find(codec_id);
    if (it == g_state->codec_priority.end())
        return PJ_EINVAL;
    it->second = priority;
    return PJ_SUCCESS;
}

int pjsua_codec_get_priority(const std::string &codec_id)
{
    PjsuaLockGuard guard;
    if (!g_state)
        return -1;
    auto it = g_state->codec_priority.find(codec_id);
    return it == g_state->codec_priority.end() ? -1 : it->second;
}

void pjsua_set_ka_interval(unsigned seconds, bool from_zero)
{
    PjsuaLockGuard guard;
    g_kaInterval = seconds;
    g_kaLastSent = from_zero ? 0 : nowSeconds();
    g_kaState = 0;
}

unsigned pjsua_get_ka_interval()
{
    return g_kaInterval;
}

void pjsua_set_ka_timeout(unsigned seconds)
{
    g_kaTimeout = seconds;
}

unsigned pjsua_get_ka_timeout()
{
    return g_kaTimeout;
}

void pjsua_ka_reset()
{
    PjsuaLockGuard guard;
    g_kaLastSent = 0;
    g_kaState = 0;
}
