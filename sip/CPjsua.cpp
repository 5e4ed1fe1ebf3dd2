// The wrapper's configuration, one-time set-up of the stack, thread registration, log routing and
// the delivery of events to the delegate.
#include "sip/CPjsua.h"

#include <sys/time.h>

#include <cstring>

#include "platform/Dispatch.h"
#include "sip/CPjsuaInternal.h"
#include "sip/AudioSessionHooks.h"
#include "sip/CallNotice.h"
#include "sip/SuaLogWriters.h"
#include "sip/audio/voice_change.h"
#include "sip/stack/pjmedia-audiodev/audiodev_hooks.h"
#include "sip/stack/pjmedia-codec/silk.h"
#include "sip/stack/pjmedia/conference.h"
#include "sip/stack/pjmedia/media_endpt.h"
#include "sip/stack/pjmedia/sound_port.h"
#include "sip/stack/pjmedia/stream.h"
#include "sip/stack/pjlib/sock_io.h"
#include "sip/stack/pjsua-lib/pjsua.h"

namespace {

constexpr const char *kSender = "CPjsua";
constexpr std::size_t kTextMax = 255;

// Serialises creation and teardown of the wrapper. The stack's callbacks do not take it; they read
// the atomic pointer below.
std::mutex g_classLock;
std::atomic<CPjsua *> g_instance { nullptr };

// Module state set by configure.
std::mutex g_configLock;
bool g_logToFile = false;
int g_stackLogLevel = 4;
std::string g_userAgent;

std::function<unsigned(int attempt)> g_portChooser;
// Appended to every SIP URI the wrapper builds, once the transport exists.

std::function<std::int64_t()> g_testClock;

// The stack takes plain functions, so this and the callbacks like it look up the current wrapper
// and forward to it. After teardown the pointer is null and the event is dropped.
void on_reg_state2(pjsua_acc_id accId, pjsua_reg_info *info)
{
    if (CPjsua *self = g_instance.load())
        self->onRegState(accId, info);
}

void on_reg_tp_disconnected(pjsua_acc_id accId)
{
    if (CPjsua *self = g_instance.load())
        self->onRegTpDisconnected(accId);
}

// Empty until myInit has created the transport, then ";transport=tcp". Read and written under the
// stack's lock.
std::string g_uriTransportSuffix;
// Tells the wrappers of one process apart, for events still queued when one was torn down.
std::atomic<unsigned> g_generations { 0 };

void on_incoming_call(pjsua_acc_id, pjsua_call_id callId, const osip_message_t *)
{
    CPjsua *self = g_instance.load();
    pjsua_call_info info;
    if (!self || pjsua_call_get_info(callId, &info) != PJ_SUCCESS)
        return;
    // The call is passed on only if the user part it was addressed to equals that of our contact:
    // "1001" with "1001" goes to the wrapper, "1001" with "1002" or an empty part is answered 404.
    const std::string localId = pjsip_uri_user(info.local_info).substr(0, kTextMax);
    const std::string contactId = pjsip_uri_user(info.local_contact).substr(0, kTextMax);
    pj_log(4, kSender, "Incoming call from localid:%s contactid:%s ", localId.c_str(), contactId.c_str());
    if (localId.empty() || contactId.empty() || localId != contactId) {
        // Not addressed to this account: refused rather than left waiting in the stack.
        pjsua_call_answer(callId, 404, nullptr, nullptr);
        return;
    }
    pj_log(3, kSender, "Incoming call from %.*s!!", int(info.remote_info.size()), info.remote_info.c_str());
    self->onIncomingCall(callId, info.remote_info.c_str(), int(info.remote_info.size()));
}

void on_call_state(pjsua_call_id callId)
{
    CPjsua *self = g_instance.load();
    pjsua_call_info info;
    if (!self || pjsua_call_get_info(callId, &info) != PJ_SUCCESS)
        return;
    pj_log(4, kSender, "Call state notification, call id=%d, state=%.*s, code=%d, last state code=%d, %.*s",
        callId, int(info.state_text.size()), info.state_text.c_str(), int(info.state), info.last_status,
        int(info.last_status_text.size()), info.last_status_text.c_str());
    self->onCallState(callId, info);
}

void on_call_media_state(pjsua_call_id callId)
{
    pjsua_call_info info;
    if (pjsua_call_get_info(callId, &info) != PJ_SUCCESS || info.media_status != PJSUA_CALL_MEDIA_ACTIVE)
        return;
    // The call's bridge port joins the sound device once the media layer gives it one.
    if (info.conf_slot > 0) {
        pjsua_conf_connect(info.conf_slot, kSoundDeviceSlot);
        pjsua_conf_connect(kSoundDeviceSlot, info.conf_slot);
        pj_log(5, kSender, "Call %d media active on slot %d", callId, info.conf_slot);
    }
}

void on_call_rx_offer(pjsua_call_id callId, const pjmedia_sdp_session &offer, int *)
{
    if (CPjsua *self = g_instance.load())
        self->onCallRxOffer(callId, offer);
}

void on_pager(pjsua_call_id, const std::string &from, const std::string &, const std::string &,
    const std::string &, const std::string &body)
{
    if (CPjsua *self = g_instance.load())
        self->onPager(from, body.data(), body.size());
}

void on_pager_status(pjsua_call_id callId, const std::string &to, const std::string &body,
    std::intptr_t userData, int status, const std::string &)
{
    // The stack hands back the user data given when the message was sent; it is the integer tag by
    // which the sender recognises the outcome.
    if (CPjsua *self = g_instance.load())
        self->onPagerStatus(callId, to, body, status, int(userData));
}

} // namespace

std::int64_t sua_now_ms()
{
    if (g_testClock)
        return g_testClock();
    timeval tv {};
    gettimeofday(&tv, nullptr);
    // Whole milliseconds of wall-clock time: 5 s and 250000 µs give 5250. The 64-bit cast comes
    // before the multiplication, so the product cannot overflow a narrower time type.
    return std::int64_t(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

CPjsua *sua_existing_instance()
{
    return g_instance.load();
}

void CPjsua::setClockForTesting(std::function<std::int64_t()> nowMs)
{
    g_testClock = std::move(nowMs);
}

std::string CPjsua::uriTransportSuffix()
{
    // Returns a copy made under the lock, so the caller can use it after the lock is released.
    PjsuaLockGuard guard;
    return g_uriTransportSuffix;
}

bool CPjsua::configure(const char *userAgent, const char *deviceId, int logLevel, bool logToFile)
{
    if (!userAgent || logLevel < 0 || logLevel > 6)
        return false;
    // Reached only with valid arguments, so a refused call changes nothing. Apart from the device
    // id, which goes straight to the registration code, the values are merely stored; myInit
    // copies them once, so later changes wait for the next set-up.
    std::lock_guard guard(g_configLock);
    g_logToFile = logToFile;
    g_userAgent = std::string(userAgent).substr(0, kTextMax);
    pjsip_regc_set_device_id(deviceId ? deviceId : "");
    g_stackLogLevel = logLevel;
    return true;
}

CPjsua *CPjsua::shareInstance()
{
    std::lock_guard guard(g_classLock);
    if (!g_instance.load()) {
        // Started ahead of the set-up and ended by the destructor, so a failed myInit leaves no
        // report thread behind and the next attempt starts its own.
        startNetStateReportThread();
        auto *instance = new CPjsua();
        // Numbered before it is published, so whoever finds the wrapper through the pointer also
        // finds its final generation.
        instance->m_generation = ++g_generations;
        g_instance = instance;
        if (!instance->myInit()) {
            delete instance; // clears the shared instance
            g_instance = nullptr;
        }
    }
    return g_instance.load();
}

CPjsua *CPjsua::existingInstance()
{
    return g_instance.load();
}

void CPjsua::releaseSharedInstance()
{
    std::lock_guard guard(g_classLock);
    CPjsua *instance = nullptr;
    {
        // Under the stack's lock: a timer or callback that is running finishes with the wrapper
        // first, and none that comes later finds it.
        PjsuaLockGuard stackGuard;
        instance = g_instance.exchange(nullptr);
    }
    // Deleted after the stack's lock is released: the destructor takes that lock itself and then
    // destroys the stack. The class lock is still held, so no new wrapper can be set up in the
    // meantime.
    delete instance;
}

CPjsua::~CPjsua()
{
    // The teardown may run on a thread the stack has not seen, and such a thread must be
    // registered before it calls in.
    threadCheck();
    {
        PjsuaLockGuard guard;
        CPjsua *self = this;
        // Clears the pointer only while it still names this object. That is the case after a
        // failed set-up; after releaseSharedInstance it is already null and stays so.
        g_instance.compare_exchange_strong(self, nullptr);
    }
    // Reports stop, their thread ends and the notice players go while the stack still exists; the
    // socket hooks are removed once it is gone.
    stopNetStateReportToAppLevel();
    endNetStateReportThread();
    sua_destroy_notice_players();
    pjsua_destroy();
    sock_io_activity_hook = nullptr;
    sock_io_log_hook = nullptr;
}

void CPjsua::loadMediaLibraries()
{
    // On the endpoint's own worker, made at sign-in: a pool thread made for it here would be one more
    // thread start on the caller's side, and the threads made while the load runs wait for its end.
    pjmedia_endpt_prepare_async([] {});
}

void CPjsua::threadCheck()
{
    if (pj_thread_is_registered())
        return;
    // The stack keeps using this memory for as long as the thread is registered, so it must live
    // as long as the thread and not just for this call.
    static thread_local pj_thread_desc desc;
    pj_thread_register("iOS", desc);
}

void CPjsua::pjlog(const char *sender, const char *text)
{
    if (pj_log_get_level() >= 4)
        pj_log(4, sender ? sender : "", "%s", text ? text : "");
}

bool CPjsua::myInit()
{
    bool logToFile;
    int level;
    std::string userAgent;
    {
        // Copied out so that the configuration lock is not held during the long set-up below.
        std::lock_guard guard(g_configLock);
        logToFile = g_logToFile;
        level = g_stackLogLevel;
        userAgent = g_userAgent;
    }
    // Log options, socket hooks, voice change and audio session hooks are installed before the
    // stack is created, so they are in place from its first activity.
    sua_log_set_options(logToFile, level);
    if (logToFile) {
        sock_io_activity_hook = sua_socket_activity;
        sock_io_log_hook = sua_socket_log_writer;
    }
    pjmedia_stream_set_voice_change_hooks(voice_change_init, voice_change_destroy, voice_change_process);
    pjmedia_aud_set_session_hooks(sua_audio_session_hooks());
    if (pjsua_create() != PJ_SUCCESS)
        return false;

    pjsua_config cfg;
    cfg.use_timer = false;
    cfg.enable_unsolicited_mwi = false;
    cfg.cb.on_reg_state2 = on_reg_state2;
    cfg.cb.on_reg_tp_disconnected = on_reg_tp_disconnected;
    cfg.cb.on_incoming_call = on_incoming_call;
    cfg.cb.on_call_state = on_call_state;
    cfg.cb.on_call_media_state = on_call_media_state;
    cfg.cb.on_call_rx_offer = on_call_rx_offer;
    cfg.cb.on_pager = on_pager;
    cfg.cb.on_pager_status = on_pager_status;
    cfg.user_agent = userAgent;
    pjsua_logging_config logCfg;
    logCfg.msg_logging = true;
    logCfg.level = level;
    logCfg.console_level = level;
    logCfg.cb = logToFile ? sua_log_cb : nullptr;
    pjsua_media_config mediaCfg;
    mediaCfg.clock_rate = 16000;
    mediaCfg.snd_clock_rate = 16000;

    // The steps are chained through ok: the transport is tried only after a successful init, the
    // codecs only with a transport, and the start only if both codecs were accepted. One failure
    // leads to the single cleanup below.
    bool ok = pjsua_init(&cfg, &logCfg, &mediaCfg) == PJ_SUCCESS && createTransport();
    if (ok) {
        PjsuaLockGuard guard;
        g_uriTransportSuffix = ";transport=tcp";
        // The higher number is preferred, so 16 kHz Silk, which matches the bridge's clock rate,
        // is offered ahead of 8 kHz.
        if (pjsua_codec_set_priority("silk/16000", 255) != PJ_SUCCESS
            || pjsua_codec_set_priority("silk/8000", 254) != PJ_SUCCESS) {
            pj_log(1, kSender, "pjsua_codec_set_priority failed!");
            ok = false;
        }
    }
    if (ok) {
        pjmedia_conf_set_mix_mode(nullptr);
        pjmedia_snd_port_set_ec_thread(nullptr);
        pjmedia_codec_enable_vad(true);
    }
    ok = ok && pjsua_start() == PJ_SUCCESS;
    if (!ok) {
        pjsua_destroy();
        return false;
    }
    {
        PjsuaLockGuard guard;
        accState = _AccountState {};
        // Goes through the setter so that the copy read without the global lock is reset along
        // with the record.
        setProcessingCallId(-1);
        needResetAudioMode = false;
    }
    pjmedia_stream_set_net_state_cb(&CPjsua::net_state_level);
    pjsip_regc_set_register_expire(kRegisterExpirySec);
    // The wrapper starts in background mode. An interval of 1000000 s is about eleven and a half
    // days, so no keep-alive requests are sent in practice until the interval is changed.
    pjsua_set_ka_interval(kBackgroundOptionsIntervalSec, false);
    m_background = true;
    // The delegate therefore has to be set after shareInstance has returned.
    m_callbackDelegate = nullptr;
    sua_create_notice_players();
    return true;
}

bool CPjsua::createTransport()
{
    static constexpr unsigned kBases[] = { 5060, 5080, 5100 };
    for (int attempt = 0; attempt < 3; ++attempt) {
        pjsua_transport_config cfg;
        // The milliseconds of the clock spread the ports: with a remainder of 250 the attempts try
        // 5310, 5330 and 5350. The possible range is 5060 to 6099. A test's chooser replaces the
        // whole calculation.
        cfg.port = g_portChooser ? g_portChooser(attempt) : unsigned(kBases[attempt] + sua_now_ms() % 1000);
        if (pjsua_transport_create(cfg, nullptr) != PJ_SUCCESS)
            continue;
        pjsua_transport_info info;
        // The port is only informative: if the query fails, the transport still counts as created
        // and the recorded port stays 0.
        if (pjsua_transport_get_info(0, &info) == PJ_SUCCESS) {
            m_transportPort = info.local_port;
            pj_log(5, kSender, "Pjsua TCP transport created, port = %u", info.local_port);
        }
        return true;
    }
    return false;
}

// Callable from the stack's worker. The event runs later on the main thread, so it must own what
// it uses and may not refer to the caller's locals or the stack's buffers. Without a delegate
// nothing is queued. An event queued by generation 1 is dropped if generation 2 is in place when
// it runs.
void CPjsua::notifyDelegate(std::function<void(PjsuaCallback &)> event)
{
    if (!callbackDelegate())
        return;
    // Delivered to the delegate of the moment of delivery, so a delegate that has gone is never called,
    // and only while this wrapper lives: an event still queued when it was torn down is not handed to
    // the delegate of the next one.
    platform::dispatch_main_async([event = std::move(event), generation = m_generation] {
        CPjsua *self = g_instance.load();
        if (!self || self->m_generation != generation)
            return;
        if (PjsuaCallback *delegate = self->callbackDelegate())
            event(*delegate);
    });
}

void CPjsua::setTransportPortChooserForTesting(std::function<unsigned(int)> chooser)
{
    // Takes effect at the next set-up, since createTransport asks for the port only then.
    g_portChooser = std::move(chooser);
}
