// Calls: one invite session per call slot, the offers and answers of the "silk" codecs, hold and
// resume by re-INVITE, and the hand-over of incoming requests to calls and the pager.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#include "sip/stack/pjmedia-codec/silk.h"
#include "sip/stack/pjmedia/media_endpt.h"
#include "sip/stack/pjsip/SipMessageText.h"
#include "sip/stack/pjsua-lib/pjsua_internal.h"

namespace {

// Runs calls in a fixed table of slots in pjsua_state(), each holding an invite session, an audio
// stream and the hold state. Outgoing calls and new INVITEs both take a slot from allocateSlot and
// attach a session wired up by callbacksFor; later requests find their session by Call-ID. The
// session reports back by slot id: offers are answered at once, while audio changes wait until the
// signalling is sent. When a session disconnects, its slot is emptied first and the session itself
// is freed by a later task.
constexpr const char *kPjsuaCallSender = "pjsua_call.c";
// Until the media layer binds real sockets, calls announce ports from this range.
constexpr unsigned kRtpPortBase = 40000;
constexpr unsigned kRtpPortSpan = 20000;

// Each call slot's stream receipt time, published apart from the slots so that it is read without the
// global lock; a slot's watch answers -1 once its stream is gone.
std::mutex g_rxWatchesMutex;
std::array<std::shared_ptr<const CallStream::RxWatch>, PJSUA_MAX_CALLS> g_rxWatches;

void publishRxWatch(pjsua_call_id id, std::shared_ptr<const CallStream::RxWatch> watch)
{
    std::lock_guard lock(g_rxWatchesMutex);
    g_rxWatches[std::size_t(id)] = std::move(watch);
}

// Requires a session as well as an active slot, so a slot just taken by allocateSlot stays
// invisible to the public functions until its session is attached. An id out of range gives null.
PjsuaCall *callOf(pjsua_call_id id)
{
    PjsuaState *state = pjsua_state();
    if (!state || id < 0 || id >= PJSUA_MAX_CALLS || !state->calls[id].active || !state->calls[id].inv)
        return nullptr;
    return &state->calls[id];
}

pjsua_call_id findByCallId(const std::string &callId)
{
    PjsuaState *state = pjsua_state();
    for (pjsua_call_id id = 0; id < PJSUA_MAX_CALLS; ++id) {
        if (state->calls[id].active && state->calls[id].inv && state->calls[id].inv->callId() == callId)
            return id;
    }
    return PJSUA_INVALID_ID;
}

// On the worker, once the media endpoint is ready: every call's stream that waited for it is made, and
// one whose negotiation already asked for it starts and joins the bridge now.
void attachWaitingStreams()
{
    PjsuaState *state = pjsua_state();
    if (!state)
        return;
    for (pjsua_call_id id = 0; id < PJSUA_MAX_CALLS; ++id) {
        PjsuaCall &call = state->calls[id];
        if (!call.active || !call.media || call.media->isAttached())
            continue;
        // Read before attach(), which may start the stream: the application is told only when a
        // start was waiting and the stream now runs.
        const bool startWaited = call.media->isStartPending();
        if (!call.media->attach()) {
            pj_log(2, kPjsuaCallSender, "Call %d has no audio: the media endpoint is missing", id);
            continue;
        }
        if (startWaited && call.media->isRunning()) {
            if (const auto &cb = state->ua_cfg.cb.on_call_media_state)
                cb(id);
        }
    }
}

void afterTheWire(std::function<void()> fn);

// The media library loads on a worker of the media endpoint, never on this stack's worker nor under
// its lock: signalling goes on meanwhile, and the streams are made when it is there.
void attachWhenMediaIsReady()
{
    // The state may be gone or stopping by the time the library has loaded, so both are checked
    // under the lock. The callback only posts the work, which keeps the streams on the stack's
    // worker.
    const bool ready = pjmedia_endpt_prepare_async([] {
        PjsuaLockGuard guard;
        if (PjsuaState *state = pjsua_state(); state && state->endpoint->isRunning())
            state->endpoint->post(attachWaitingStreams);
    });
    if (ready)
        pjsua_state()->endpoint->post(attachWaitingStreams);
}

// Call ids go round the slots so that a just-ended call's id is not handed out again at once.
pjsua_call_id allocateSlot()
{
    PjsuaState *state = pjsua_state();
    for (int i = 0; i < PJSUA_MAX_CALLS; ++i) {
        // If next_call_id is the last slot and that slot is busy, the search wraps to slot 0;
        // taking it sets next_call_id to 1.
        const pjsua_call_id id = (state->next_call_id + i) % PJSUA_MAX_CALLS;
        if (!state->calls[id].active) {
            state->next_call_id = (id + 1) % PJSUA_MAX_CALLS;
            PjsuaCall &call = state->calls[id];
            // Wipes what the previous call left, such as its hold state and SDP version. The slot
            // counts as taken from here on, so a caller that fails to attach a session must reset
            // it.
            call = PjsuaCall {};
            call.active = true;
            // Bound on every interface: the offer names the address of the SIP connection.
            call.media = CallStream::create("0.0.0.0");
            publishRxWatch(id, call.media ? call.media->rxWatch() : nullptr);
            if (call.media) {
                pjsua_media_tick_wanted();
                call.rtp_port = call.media->localPort();
                // Asked once this round's messages (the INVITE, or the 100 and 180) are on the wire:
                // nothing the load does can then come before them.
                if (!call.media->isAttached())
                    afterTheWire(attachWhenMediaIsReady);
            } else {
                // Used only when no stream could be created. The counter goes up by 2 and wraps
                // within the span: 19998 gives port 59998, and the next value, 20000, gives 40000
                // again.
                call.rtp_port = kRtpPortBase + (state->next_rtp_port % kRtpPortSpan);
                state->next_rtp_port += 2;
            }
            // Identifies this call's descriptions for its whole life; sdp_version rises with each
            // new one, which is how SDP marks a changed description.
            call.sdp_id = std::uniform_int_distribution<std::uint32_t>()(state->random);
            return id;
        }
    }
    return PJSUA_INVALID_ID;
}

// Splits an id of the form name/rate, so "PCMU/8000" gives the name PCMU and the rate 8000. The
// rate must be a number, because std::stoul throws otherwise. The silk entry takes its payload
// type and fmtp from the mode for that rate. PCMU has the static payload type 0, and any other
// name gets 8, so a further codec needs its own branch.
pjmedia_sdp_codec describe(const std::string &codecId)
{
    pjmedia_sdp_codec c;
    const auto slash = codecId.find('/');
    c.name = codecId.substr(0, slash);
    c.clock_rate = unsigned(std::stoul(codecId.substr(slash + 1)));
    if (c.name == kSilkEncodingName) {
        const SilkCodecParam param = silk_default_attr(silk_mode_for_clock_rate(c.clock_rate));
        c.pt = param.payloadType;
        c.fmtp = silk_format_fmtp(param.decoderFmtp);
    } else {
        c.pt = c.name == "PCMU" ? 0 : 8;
    }
    return c;
}

std::string localAddress(const PjsuaCall &call)
{
    auto tp = call.inv ? call.inv->transport() : nullptr;
    return tp ? tp->localAddress() : std::string("127.0.0.1");
}

// Reads local_hold, so callers set the hold state before asking for the offer: a held call offers
// to send only. Each call uses up one sdp_version, even if the offer is then not sent.
pjmedia_sdp_session makeOffer(PjsuaCall &call, const std::string &addr)
{
    const pjmedia_dir dir = call.local_hold ? PJMEDIA_DIR_ENCODING : PJMEDIA_DIR_ENCODING_DECODING;
    return pjmedia_sdp_create_offer(
        addr, call.rtp_port, pjsua_call_offered_codecs(), dir, call.sdp_id, call.sdp_version++);
}

// Starts (or re-points) the call's stream from the negotiated descriptions: the peer's address
// and port, the first codec both named, the direction this side agreed to.
void updateStream(PjsuaCall &call)
{
    const auto &remote = call.inv->remoteSdp();
    const auto &local = call.inv->localSdp();
    if (!call.media || !remote || !local || remote->media.empty() || local->media.empty())
        return;
    const pjmedia_sdp_media &rm = remote->media.front();
    const auto common = pjmedia_sdp_common_codecs(rm, pjsua_call_offered_codecs());
    if (rm.port == 0 || common.empty()) {
        call.media->stop();
        return;
    }
    CallStream::Params params;
    // An address given for the media line takes precedence over the one for the whole session.
    params.remoteAddr = rm.conn_addr.empty() ? remote->conn_addr : rm.conn_addr;
    params.remotePort = rm.port;
    params.payloadType = common.front().pt;
    // The fmtp value begins with the payload type, and the stream gets only what follows the first
    // space: "96 a=1" is passed on as "a=1".
    if (const pjmedia_sdp_attr *fmtp = rm.attr("fmtp", std::to_string(params.payloadType) + " "))
        params.remoteFmtp = fmtp->value.substr(fmtp->value.find(' ') + 1);
    const pjmedia_dir dir = pjmedia_sdp_media_dir(local->media.front());
    params.send = (dir & PJMEDIA_DIR_ENCODING) != 0;
    params.receive = (dir & PJMEDIA_DIR_DECODING) != 0;
    if (params.remoteAddr.empty() || call.media->start(params) != 0)
        pj_log(2, kPjsuaCallSender, "The call's audio could not start");
}

void updateMediaStatus(pjsua_call_id id)
{
    PjsuaCall *call = callOf(id);
    if (!call || !call->inv->remoteSdp() || call->inv->remoteSdp()->media.empty())
        return;
    const pjmedia_dir remote = pjmedia_sdp_media_dir(call->inv->remoteSdp()->media.front());
    // A hold from this side wins over one from the peer. The remote direction is seen from the
    // peer: if it only sends, or does neither, it is not listening to us, which counts as a remote
    // hold.
    if (call->local_hold)
        call->media_status = PJSUA_CALL_MEDIA_LOCAL_HOLD;
    else if (remote == PJMEDIA_DIR_ENCODING || remote == PJMEDIA_DIR_NONE)
        call->media_status = PJSUA_CALL_MEDIA_REMOTE_HOLD;
    else
        call->media_status = PJSUA_CALL_MEDIA_ACTIVE;
    // The status is stored and the stream updated before the application is told, so
    // pjsua_call_get_info shows the new state inside the callback.
    updateStream(*call);
    if (const auto &cb = pjsua_state()->ua_cfg.cb.on_call_media_state)
        cb(id);
}

void onStateChanged(pjsua_call_id id)
{
    PjsuaState *state = pjsua_state();
    PjsuaCall &call = state->calls[id];
    if (!call.active || !call.inv)
        return;
    // The application is told while the slot still holds the session, so it can still read the
    // details of a call that has just ended. It may change the slot in the callback, which is why
    // active and inv are tested again below.
    if (const auto &cb = state->ua_cfg.cb.on_call_state)
        cb(id);
    if (call.active && call.inv && call.inv->state() == PJSIP_INV_STATE_DISCONNECTED) {
        pj_log(4, kPjsuaCallSender, "Call %d is DISCONNECTED [reason=%d (%s)]", id, call.inv->lastStatus(),
            call.inv->lastReason().c_str());
        // The session is still on the stack of the code that ended it: free it afterwards.
        state->ended_sessions.push_back(std::move(call.inv));
        call = PjsuaCall {};
        state->endpoint->post([] {
            if (PjsuaState *s = pjsua_state())
                s->ended_sessions.clear();
        });
    }
}

// An empty result means the offer is refused. That happens when the call is gone, when the
// application sets a code of 300 or more, or when no answer can be made from the offer.
std::optional<pjmedia_sdp_session> onRxOffer(pjsua_call_id id, const pjmedia_sdp_session &offer)
{
    PjsuaCall *call = callOf(id);
    if (!call)
        return std::nullopt;
    int code = 200;
    if (const auto &cb = pjsua_state()->ua_cfg.cb.on_call_rx_offer)
        cb(id, offer, &code);
    if (code >= 300)
        return std::nullopt;
    return pjmedia_sdp_create_answer(offer, localAddress(*call), call->rtp_port, pjsua_call_offered_codecs(),
        call->local_hold, call->sdp_id, call->sdp_version++);
}

// Setting the audio up (sound device, filter graph) takes milliseconds, so it waits until the
// response or ACK that made it necessary is on the wire. A task posted from a task runs in the
// worker's next round, after this round's transactions have sent what was queued for them.
void afterTheWire(std::function<void()> fn)
{
    SipEndpoint *endpoint = pjsua_state()->endpoint.get();
    endpoint->post([endpoint, fn = std::move(fn)]() mutable { endpoint->post(std::move(fn)); });
}

SipInvSession::Callbacks callbacksFor(pjsua_call_id id)
{
    SipInvSession::Callbacks cb;
    cb.onStateChanged = [id] { onStateChanged(id); };
    cb.onRxOffer = [id](const pjmedia_sdp_session &offer) { return onRxOffer(id, offer); };
    cb.onMediaUpdate = [id] {
        // Kept only to be compared later. The task never dereferences it, since the session may
        // have been freed by then.
        const SipInvSession *inv = pjsua_state()->calls[id].inv.get();
        afterTheWire([id, inv] {
            PjsuaLockGuard guard;
            // Only the session that asked: the slot may have ended or been taken by another call.
            if (PjsuaCall *call = callOf(id); call && call->inv.get() == inv)
                updateMediaStatus(id);
        });
    };
    // Looked up at each request, so the session gets the connection the account uses now, for
    // example a new one after a re-registration.
    cb.currentTransport = [id]() -> std::shared_ptr<SipTcpTransport> {
        PjsuaState *state = pjsua_state();
        return state ? pjsua_acc_transport(state->calls[id].acc_id) : nullptr;
    };
    return cb;
}

void respond(osip_transaction_t *tr, const osip_message_t *request, int code)
{
    if (osip_message_t *r = SipMessageText::makeResponse(request, code))
        pjsua_state()->endpoint->sendResponse(tr, r);
}

// Checks go from cheap to costly, each with its own answer: 480 without a usable default account,
// 486 without a free slot, 400 when no session can be made from the request. In that last case the
// slot is emptied by hand, as no session exists to report an end.
void onNewInvite(SipEndpoint::Route route, osip_transaction_t *tr, osip_message_t *invite)
{
    PjsuaState *state = pjsua_state();
    const pjsua_acc_id acc = state->default_acc;
    if (acc == PJSUA_INVALID_ID || !pjsua_acc_is_valid(acc)) {
        respond(tr, invite, 480);
        return;
    }
    const pjsua_call_id id = allocateSlot();
    if (id == PJSUA_INVALID_ID) {
        pj_log(2, kPjsuaCallSender, "No free call slot for an incoming INVITE");
        respond(tr, invite, 486);
        return;
    }
    PjsuaCall &call = state->calls[id];
    call.acc_id = acc;
    call.inv
        = SipInvSession::createUas(*state->tpmgr, route, tr, invite, pjsua_acc_local(acc), callbacksFor(id));
    if (!call.inv) {
        call = PjsuaCall {};
        respond(tr, invite, 400);
        return;
    }
    const auto &offer = call.inv->initialOffer();
    // An INVITE without an offer skips this check; pjsua_call_answer then puts our own offer into
    // the 2xx.
    if (offer && pjmedia_sdp_common_codecs(offer->media.front(), pjsua_call_offered_codecs()).empty()) {
        pj_log(3, kPjsuaCallSender, "Incoming call offers no codec of ours, refused");
        call.inv->answer(488, nullptr, nullptr);
        return;
    }
    call.inv->answer(100, nullptr, nullptr);
    pj_log(4, kPjsuaCallSender, "Incoming call %d from %s", id, call.inv->remoteInfo().c_str());
    if (const auto &cb = state->ua_cfg.cb.on_incoming_call)
        cb(acc, id, invite);
}

} // namespace

void pjsua_msg_data_init(pjsua_msg_data *msg_data)
{
    if (msg_data)
        *msg_data = pjsua_msg_data {};
}

// Accepts a bare sip URI of at most 511 characters. "sip:user@host" passes, while a form with a
// display name and angle brackets fails, as does the sips scheme. Line breaks are refused because
// they would split the header that the URI is written into.
pj_status_t pjsua_verify_sip_url(const char *url)
{
    if (!url || std::strlen(url) > 511 || std::strpbrk(url, "\r\n<>\" "))
        return PJ_EINVAL;
    osip_uri_t *uri = nullptr;
    const bool ok = osip_uri_init(&uri) == 0 && osip_uri_parse(uri, url) == 0 && uri->scheme
        && osip_strcasecmp(uri->scheme, "sip") == 0 && uri->host && *uri->host;
    osip_uri_free(uri);
    return ok ? PJ_SUCCESS : PJ_EINVAL;
}

// Codecs with a priority of 0 or less are left out and the rest are ordered highest first: 128, 0
// and 200 give 200, 128. Equal priorities keep their order in codec_priority. Offers, answers and
// updateStream all use this list, so a priority change also affects the next renegotiation of
// running calls.
std::vector<pjmedia_sdp_codec> pjsua_call_offered_codecs()
{
    PjsuaLockGuard guard;
    std::vector<std::pair<std::string, int>> ranked;
    if (PjsuaState *state = pjsua_state()) {
        for (const auto &[id, priority] : state->codec_priority) {
            if (priority > 0)
                ranked.emplace_back(id, priority);
        }
    }
    std::stable_sort(
        ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    std::vector<pjmedia_sdp_codec> codecs;
    for (const auto &[id, priority] : ranked)
        codecs.push_back(describe(id));
    return codecs;
}

// Calls go out on the connection the account is registered over. None is opened here, so without a
// live one the result is ECONNREFUSED. The call settings and the user pointer are not used.
pj_status_t pjsua_call_make_call(pjsua_acc_id acc_id, const std::string &dst_uri, const pjsua_call_setting *,
    void *, const pjsua_msg_data *msg_data, pjsua_call_id *p_call_id)
{
    PjsuaLockGuard guard;
    PjsuaState *state = pjsua_state();
    if (!state || !pjsua_check_thread("pjsua_call_make_call"))
        return PJ_EINVALIDOP;
    if (!pjsua_acc_is_valid(acc_id) || pjsua_verify_sip_url(dst_uri.c_str()) != PJ_SUCCESS)
        return PJ_EINVAL;
    auto tp = pjsua_acc_transport(acc_id);
    if (!tp)
        return PJ_STATUS_FROM_OS(ECONNREFUSED);
    const pjsua_call_id id = allocateSlot();
    if (id == PJSUA_INVALID_ID)
        return PJ_ETOOMANY;
    PjsuaCall &call = state->calls[id];
    call.acc_id = acc_id;
    call.inv
        = SipInvSession::createUac(*state->tpmgr, tp, pjsua_acc_local(acc_id), dst_uri, callbacksFor(id));
    if (!call.inv) {
        call = PjsuaCall {};
        return PJ_ENOMEM;
    }
    // Stored before the INVITE is sent, so the caller's variable is already set if a callback runs
    // during sending. A failed send sets it back.
    if (p_call_id)
        *p_call_id = id;
    const pjmedia_sdp_session offer = makeOffer(call, tp->localAddress());
    const pj_status_t status = call.inv->sendInvite(offer, msg_data ? msg_data->hdr_list : pjsip_hdr_list {});
    if (status != PJ_SUCCESS) {
        call = PjsuaCall {};
        if (p_call_id)
            *p_call_id = PJSUA_INVALID_ID;
        return status;
    }
    pj_log(4, kPjsuaCallSender, "Making call %d to %s", id, dst_uri.c_str());
    return PJ_SUCCESS;
}

// Valid for incoming calls only. Codes outside 200 to 299, such as 180 or 486, go out without a
// description. A 2xx must carry one: the answer to the INVITE's offer, or our own offer if the
// INVITE had none. If the offer cannot be answered, 488 is sent instead of the requested code.
pj_status_t pjsua_call_answer(
    pjsua_call_id call_id, unsigned code, const char *reason, const pjsua_msg_data *msg_data)
{
    PjsuaLockGuard guard;
    if (!pjsua_check_thread("pjsua_call_answer"))
        return PJ_EINVALIDOP;
    PjsuaCall *call = callOf(call_id);
    if (!call || call->inv->role() != PJSIP_ROLE_UAS)
        return PJ_EINVAL;
    const pjsip_hdr_list headers = msg_data ? msg_data->hdr_list : pjsip_hdr_list {};
    if (code < 200 || code >= 300)
        return call->inv->answer(int(code), reason, nullptr, headers);
    std::optional<pjmedia_sdp_session> sdp;
    const std::string addr = localAddress(*call);
    if (const auto &offer = call->inv->initialOffer()) {
        sdp = pjmedia_sdp_create_answer(*offer, addr, call->rtp_port, pjsua_call_offered_codecs(), false,
            call->sdp_id, call->sdp_version++);
        if (!sdp)
            return call->inv->answer(488, nullptr, nullptr, headers);
    } else {
        sdp = makeOffer(*call, addr);
    }
    return call->inv->answer(int(code), reason, &*sdp, headers);
}

pj_status_t pjsua_call_hangup(
    pjsua_call_id call_id, unsigned code, const char *, const pjsua_msg_data *msg_data)
{
    PjsuaLockGuard guard;
    PjsuaState *state = pjsua_state();
    if (!state || !pjsua_check_thread("pjsua_call_hangup"))
        return PJ_EINVALIDOP;
    // Set by pjsua_call_fail_hangups_for_testing: with a count of 2, the next two hangups return
    // the given status and leave the call alone. An unknown call id uses one up too, because this
    // comes before the lookup.
    if (state->failing_hangups > 0) {
        --state->failing_hangups;
        return state->failing_hangup_status;
    }
    PjsuaCall *call = callOf(call_id);
    if (!call)
        return PJ_EINVAL;
    pj_log(4, kPjsuaCallSender, "Call %d hanging up: code=%u", call_id, code);
    return call->inv->hangup(int(code), msg_data ? msg_data->hdr_list : pjsip_hdr_list {});
}

void pjsua_call_hangup_all()
{
    PjsuaLockGuard guard;
    for (pjsua_call_id id = 0; id < PJSUA_MAX_CALLS; ++id) {
        // Each slot is looked up afresh, since a hangup can end a call and empty its slot. The
        // forced test failures do not apply on this path.
        if (PjsuaCall *call = callOf(id))
            call->inv->hangup(0);
    }
}

// local_hold is set first because makeOffer reads it, and is put back if the re-INVITE cannot be
// sent. The earlier value is restored rather than false, so a failed repeat leaves a held call
// held. media_status changes later, through updateMediaStatus.
pj_status_t pjsua_call_set_hold(pjsua_call_id call_id, const pjsua_msg_data *msg_data)
{
    PjsuaLockGuard guard;
    if (!pjsua_check_thread("pjsua_call_set_hold"))
        return PJ_EINVALIDOP;
    PjsuaCall *call = callOf(call_id);
    if (!call || call->inv->state() != PJSIP_INV_STATE_CONFIRMED)
        return PJ_EINVALIDOP;
    const bool wasHeld = call->local_hold;
    call->local_hold = true;
    const pj_status_t status = call->inv->reinvite(
        makeOffer(*call, localAddress(*call)), msg_data ? msg_data->hdr_list : pjsip_hdr_list {});
    if (status != PJ_SUCCESS)
        call->local_hold = wasHeld;
    return status;
}

// Without PJSUA_CALL_UNHOLD the offer repeats the current hold state, so a held call stays held.
pj_status_t pjsua_call_reinvite(pjsua_call_id call_id, unsigned options, const pjsua_msg_data *msg_data)
{
    PjsuaLockGuard guard;
    if (!pjsua_check_thread("pjsua_call_reinvite"))
        return PJ_EINVALIDOP;
    PjsuaCall *call = callOf(call_id);
    if (!call || call->inv->state() != PJSIP_INV_STATE_CONFIRMED)
        return PJ_EINVALIDOP;
    const bool wasHeld = call->local_hold;
    if (options & PJSUA_CALL_UNHOLD)
        call->local_hold = false;
    const pj_status_t status = call->inv->reinvite(
        makeOffer(*call, localAddress(*call)), msg_data ? msg_data->hdr_list : pjsip_hdr_list {});
    if (status != PJ_SUCCESS)
        call->local_hold = wasHeld;
    return status;
}

pj_status_t pjsua_call_get_info(pjsua_call_id call_id, pjsua_call_info *info)
{
    PjsuaLockGuard guard;
    PjsuaCall *call = callOf(call_id);
    if (!call || !info)
        return PJ_EINVAL;
    const SipInvSession &inv = *call->inv;
    *info = pjsua_call_info {};
    info->id = call_id;
    info->role = inv.role();
    info->acc_id = call->acc_id;
    info->local_info = inv.localInfo();
    info->local_contact = inv.localContact();
    info->remote_info = inv.remoteInfo();
    info->remote_contact = inv.remoteContact();
    info->call_id = inv.callId();
    info->state = inv.state();
    info->state_text = pjsip_inv_state_name(inv.state());
    info->last_status = inv.lastStatus();
    info->last_status_text = inv.lastReason();
    info->media_status = call->media_status;
    if (inv.localSdp() && !inv.localSdp()->media.empty())
        info->media_dir = pjmedia_sdp_media_dir(inv.localSdp()->media.front());
    info->local_rtp_port = call->rtp_port;
    // A stream that is not running has no conference slot to report, so conf_slot keeps its
    // default.
    if (call->media && call->media->isRunning())
        info->conf_slot = call->media->confSlot();
    return PJ_SUCCESS;
}

bool pjsua_call_is_active(pjsua_call_id call_id)
{
    PjsuaLockGuard guard;
    return callOf(call_id) != nullptr;
}

unsigned pjsua_call_get_count()
{
    PjsuaLockGuard guard;
    unsigned count = 0;
    for (pjsua_call_id id = 0; id < PJSUA_MAX_CALLS; ++id)
        count += callOf(id) ? 1 : 0;
    return count;
}

void pjsua_call_fail_hangups_for_testing(int count, pj_status_t status)
{
    PjsuaLockGuard guard;
    if (PjsuaState *state = pjsua_state()) {
        state->failing_hangups = count;
        state->failing_hangup_status = status;
    }
}

// Hands each incoming request to a call, to the pager or to a fixed answer. The lock stays held
// throughout, so the id found by Call-ID still has its session when callOf is dereferenced below.
void pjsua_call_on_request(SipEndpoint::Route route, int type, osip_transaction_t *tr, osip_message_t *msg)
{
    PjsuaLockGuard guard;
    PjsuaState *state = pjsua_state();
    if (!state || !msg || !MSG_IS_REQUEST(msg))
        return;
    if (type == OSIP_IST_ACK_RECEIVED) {
        pjsua_call_on_stray(route, msg);
        return;
    }
    const pjsua_call_id id = findByCallId(SipInvSession::callIdOf(msg));
    switch (type) {
    case OSIP_IST_INVITE_RECEIVED:
        // A known Call-ID goes to its session. For an unknown one the To tag decides: with a tag,
        // the request belongs to an existing dialog and gets 481; without one, it starts a new
        // call.
        if (id != PJSUA_INVALID_ID)
            callOf(id)->inv->onRequest(type, tr, msg);
        else if (!SipMessageText::tagOf(msg->to).empty() && SipInvSession::callIdOf(msg).size())
            respond(tr, msg, 481); // a re-INVITE of a call we no longer have
        else
            onNewInvite(route, tr, msg);
        return;
    case OSIP_NIST_BYE_RECEIVED:
    case OSIP_NIST_CANCEL_RECEIVED:
        if (id != PJSUA_INVALID_ID)
            callOf(id)->inv->onRequest(type, tr, msg);
        else
            respond(tr, msg, 481);
        return;
    case OSIP_NIST_OPTIONS_RECEIVED:
        respond(tr, msg, 200);
        return;
    case OSIP_NIST_INFO_RECEIVED:
    case OSIP_NIST_NOTIFY_RECEIVED:
    case OSIP_NIST_SUBSCRIBE_RECEIVED:
    case OSIP_NIST_REGISTER_RECEIVED:
        respond(tr, msg, 501);
        return;
    case OSIP_NIST_UNKNOWN_REQUEST_RECEIVED:
        // Requests of a type the SIP library does not know are offered to the pager first, and get
        // 501 if it does not take them.
        if (!pjsua_im_on_request(route, tr, msg))
            respond(tr, msg, 501);
        return;
    default:
        return; // retransmissions and the transactions' own events
    }
}

// The ACK to a 2xx is not part of the INVITE's transaction in SIP, so it is matched to its call by
// Call-ID. An ACK that fits no call is dropped, as an ACK is never answered.
void pjsua_call_on_stray(SipEndpoint::Route, osip_message_t *msg)
{
    PjsuaLockGuard guard;
    if (!pjsua_state() || !msg || !MSG_IS_ACK(msg))
        return;
    const pjsua_call_id id = findByCallId(SipInvSession::callIdOf(msg));
    if (PjsuaCall *call = callOf(id))
        call->inv->onAck(msg);
}

// Returns true if at least one active call has a stream, even one not started yet, and false when
// there is none.
bool pjsua_call_iterate_media()
{
    PjsuaLockGuard guard;
    bool any = false;
    if (PjsuaState *state = pjsua_state()) {
        for (PjsuaCall &call : state->calls) {
            if (call.active && call.media) {
                call.media->iterate();
                any = true;
            }
        }
    }
    return any;
}

pj_status_t pjsua_call_get_stream_stat(pjsua_call_id call_id, pjsua_stream_stat *stat)
{
    PjsuaLockGuard guard;
    PjsuaCall *call = callOf(call_id);
    if (!call || !stat || !call->media)
        return PJ_EINVAL;
    stat->running = call->media->isRunning();
    stat->rtp_sent = call->media->packetsSent();
    stat->rtp_received = call->media->packetsReceived();
    stat->payload_type = call->media->params().payloadType;
    stat->rx_idle_ms = call->media->rxIdleMs();
    return PJ_SUCCESS;
}

// Takes only the small mutex, so it does not wait for the global lock. The copied pointer keeps
// the watch alive after the mutex is released, even if the slot is given a new one meanwhile. The
// result is -1 for a bad id or a slot without a watch.
long long pjsua_call_rx_idle_ms(pjsua_call_id call_id)
{
    if (call_id < 0 || call_id >= PJSUA_MAX_CALLS)
        return -1;
    std::shared_ptr<const CallStream::RxWatch> watch;
    {
        std::lock_guard lock(g_rxWatchesMutex);
        watch = g_rxWatches[std::size_t(call_id)];
    }
    return watch ? watch->idleMs() : -1;
}

// Empties the slots without hanging up, so calls that should end properly need
// pjsua_call_hangup_all beforehand. The state must still exist.
void pjsua_call_destroy_all()
{
    PjsuaState *state = pjsua_state();
    for (pjsua_call_id id = 0; id < PJSUA_MAX_CALLS; ++id) {
        state->calls[id] = PjsuaCall {};
        publishRxWatch(id, nullptr);
    }
    state->ended_sessions.clear();
}
