// The wrapper's one call: placing and receiving it, answering, hanging up with retries, hold and
// resume, and the mapping of the stack's invite states and SIP statuses to the call-state numbers.
#include <cJSON.h>

#include <cstring>

#include "sip/CPjsua.h"
#include "sip/CPjsuaInternal.h"
#include "sip/CallNotice.h"
#include "sip/stack/pjmedia-audiodev/SoundDevice.h"
#include "sip/stack/pjmedia-audiodev/audiodev_hooks.h"
#include "sip/stack/pjmedia-codec/silk.h"
#include "sip/stack/pjmedia/stream.h"
#include "sip/stack/pjsua-lib/pjsua.h"

namespace {

constexpr const char *kCPjsuaCallSender = "CPjsua";
constexpr std::size_t kUriMax = 511;
constexpr std::size_t kUserMax = 255;
constexpr std::size_t kRemoteUriMax = 1023;
constexpr std::size_t kCallIdMax = 511;
// Age at which a ringing incoming call gives up the line to a new one. At 70000 ms it is replaced;
// at 60000 ms this rule leaves it alone.
constexpr std::int64_t kStaleRingingMs = 64000;
// Shorter limit for a new call from the same remote party while the held call is not yet answered.
constexpr std::int64_t kStaleSameCallerMs = 16000;

// The display name between the first two double quotes of a remote URI text.
std::string displayNameOf(const std::string &remote)
{
    if (remote.size() <= 2)
        return {};
    const auto first = remote.find('"');
    // When no first quote is found, npos is passed on instead of searching from npos + 1, which
    // would wrap to 0.
    const auto second = first == std::string::npos ? first : remote.find('"', first + 1);
    if (second == std::string::npos)
        return {};
    // For "Ann" in quotes at the start, the quotes are at 0 and 4, so three characters from
    // position 1 are taken.
    return remote.substr(first + 1, std::min(second - first - 1, kUserMax));
}

// The caller owns the returned tree and must delete it. Null stands for a null text, one that is
// too long, or one that does not parse.
cJSON *parseHeaderJson(const char *headers)
{
    if (!headers)
        return nullptr;
    // Looking one byte past the limit is enough to tell a text of exactly the limit, which passes,
    // from a longer one, without scanning all of it.
    const std::size_t len = strnlen(headers, CPjsua::kMaxHeaderJson + 1);
    if (len > CPjsua::kMaxHeaderJson) {
        pj_log(2, kCPjsuaCallSender, "Header list of more than %d bytes refused", int(CPjsua::kMaxHeaderJson));
        return nullptr;
    }
    return cJSON_ParseWithLength(headers, len);
}

} // namespace

// Uses the domain stored at login, so an account must exist and the caller must hold the lock. An
// empty user is not caught here; placeCall refuses it first. The output may have been written even
// when the result is false.
bool CPjsua::buildUserUri(const char *userId, std::string *uri)
{
    if (!userId || std::strpbrk(userId, "<>\"@;, \t\r\n"))
        return false;
    *uri = std::string("sip:") + userId + "@" + accState.domainName + uriTransportSuffix();
    return uri->size() <= kUriMax && pjsua_verify_sip_url(uri->c_str()) == PJ_SUCCESS;
}

// Has to run before a call is placed or accepted for ringing, so that the SILK settings match the
// current network.
void CPjsua::setCodecParamsForNetwork()
{
    const SilkNetworkSettings settings = silk_settings_for_network_type(m_networkType);
    pjmedia_silk_set_param(settings.clockRate, settings.bitRate, settings.framesPerPacket);
}

int CPjsua::makeCall(const char *peerUserId)
{
    return placeCall(peerUserId, nullptr, false);
}

// Besides the extra headers, this variant sets the wide-band codec priority according to the
// peer's name, which makeCall leaves as it is.
int CPjsua::makeCall2(const char *peerUserId, const char *headers)
{
    return placeCall(peerUserId, headers, true);
}

// Parses the headers before taking the lock, then checks that the line is free, and only marks it
// taken once the stack has accepted the call. A refused call therefore leaves busy and the call id
// untouched.
int CPjsua::placeCall(const char *peerUserId, const char *headers, bool withHeaders)
{
    cJSON *json = withHeaders ? parseHeaderJson(headers) : nullptr;
    // Frees the tree on every return path; cJSON_Delete accepts null. Being declared before the
    // lock guard, it runs after the lock is released.
    struct JsonGuard
    {
        cJSON *&json;
        ~JsonGuard() { cJSON_Delete(json); }
    } jsonGuard { json };
    // A call never goes out without the headers its caller gave because they were too long.
    if (withHeaders && headers && strnlen(headers, kMaxHeaderJson + 1) > kMaxHeaderJson)
        return SUA_MAKE_CALL_FAILED;
    threadCheck();
    PjsuaLockGuard guard;
    if (accState.registered == 0)
        return SUA_ACCOUNT_NOT_REGISTERED;
    // Both tests are needed: after a hangup that timed out, busy is already 0 while the id still
    // names the old call.
    if (accState.busy == 1 || accState.processingCallId != -1)
        return SUA_LINE_BUSY;
    if (m_makeCallInProgress)
        return SUA_MAKE_CALL_RUNNING;
    m_makeCallInProgress = true;
    // Clears the flag on every exit below; one forgotten return would otherwise block all later
    // calls.
    struct FlagGuard
    {
        bool &flag;
        ~FlagGuard() { flag = false; }
    } flagGuard { m_makeCallInProgress };

    const std::string peer = peerUserId ? std::string(peerUserId) : std::string();
    std::string uri;
    // The order matters: the URI is built only for a name of 1 to 255 characters. A null peer has
    // become an empty one and fails here.
    const bool valid = !peer.empty() && peer.size() <= kUserMax && buildUserUri(peer.c_str(), &uri);
    pj_log(5, kCPjsuaCallSender, "Make call to %s.\r", uri.c_str());
    if (!valid)
        return SUA_MISSING_ARGUMENT;
    setMicMute(false);
    setSpeakerOn(false);
    // Tells onCallState to undo the audio set-up when the call disconnects, unless endCall has
    // already done so.
    needResetAudioMode = true;

    pjsua_msg_data msgData;
    // Only an array is used. Text that did not parse, or has no such array, lets the call go out
    // without extra headers.
    if (json && cJSON_IsArray(cJSON_GetObjectItemCaseSensitive(json, "hdr_list")))
        translate_msg_hdr(&msgData, cJSON_GetObjectItemCaseSensitive(json, "hdr_list"));
    // A name containing "meet_" turns wide-band SILK off for this call; other names get it only on
    // Wi-Fi.
    if (withHeaders)
        setSilk16kPriority(peer.find("meet_") == std::string::npos);
    setCodecParamsForNetwork();

    pjsua_call_id callId = PJSUA_INVALID_ID;
    const pj_status_t status = pjsua_call_make_call(accState.accId, uri, nullptr, nullptr, &msgData, &callId);
    if (status != PJ_SUCCESS) {
        pj_log(status == PJ_ETOOBIG ? 2 : 5, kCPjsuaCallSender, "pjsua_call_make_call failed, errno=%d (%s)", status,
            pj_status_text(status));
        return SUA_MAKE_CALL_FAILED;
    }
    // onIncomingCall measures against this time when the same party calls while this call is still
    // unanswered.
    m_callStartMs = sua_now_ms();
    pjsua_call_info info;
    // onCallState maps an early failure to a precise reason only from CALL_STATE_START, so it is
    // recorded only if the stack still reports the call as calling.
    if (pjsua_call_get_info(callId, &info) == PJ_SUCCESS && info.state == PJSIP_INV_STATE_CALLING) {
        pj_log(5, kCPjsuaCallSender, "CALL_STATE_START state set.");
        accState.lastCallStateNotified = CALL_STATE_START;
    }
    std::strncpy(peer_user_name, peer.c_str(), sizeof peer_user_name - 1);
    m_callPeerUser = peer;
    // Must be stored before the lock is released: onCallState ignores events of a call whose id is
    // not the stored one.
    accState.busy = 1;
    setProcessingCallId(callId);
    startNetStateReportToAppLevel();
    pj_log(5, kCPjsuaCallSender, "pjsua_call_make_call OK, call_id=%d", callId);
    return SUA_SUCCESS;
}

// Decides under the lock whether the new call gets the line, sends 180 or 486, and tells the
// delegate once the lock is released. Every path returns false, so the result does not show
// whether the call was taken.
bool CPjsua::onIncomingCall(int callId, const char *remoteUri, int len)
{
    std::string userId;
    std::string displayName;
    std::string sipCallId;
    {
        PjsuaLockGuard guard;
        const std::int64_t now = sua_now_ms();
        // Measured from the last incoming call that got as far as being sent 180, not from calls
        // refused as busy.
        const std::int64_t elapsed = now - m_lastIncomingMs;
        pj_log(5, kCPjsuaCallSender, "onIncomingCall called, call id = %d\r, registered = %d, busy = %d", callId,
            accState.registered, accState.busy);
        // An INVITE can only come over the connection to the service, which routes only to the
        // registrations it holds: one that comes while the account's REGISTER still waits for its
        // answer (an answer lost after a restart of the service) rings as any other, rather than being
        // dropped unanswered, which left the caller failing and the user without a missed-call notice.
        // With no account at all it is left alone.
        if (accState.registered == 0 && accState.accId < 0)
            return false;
        if (accState.registered == 0)
            pj_log(4, kCPjsuaCallSender, "Incoming call before the registration's answer: taken as registered");
        pjsua_call_info held;
        if (accState.processingCallId != -1
            && pjsua_call_get_info(accState.processingCallId, &held) == PJ_SUCCESS) {
            pjsua_call_info incoming;
            // The held call must be the last incoming one and still unanswered. An empty id is
            // excluded because it would match as a prefix of anything.
            const bool ringingTooLong = !held.call_id.empty()
                && m_lastIncomingCallId.compare(0, held.call_id.size(), held.call_id) == 0
                && (held.state == PJSIP_INV_STATE_INCOMING || held.state == PJSIP_INV_STATE_EARLY)
                && elapsed >= kStaleRingingMs;
            // Also applies when the held call is an outgoing one, since both directions set
            // m_callStartMs. A repeat after 20 seconds replaces the held call; after 10 seconds it
            // is refused as busy.
            const bool sameCallerAgain = !ringingTooLong
                && pjsua_call_get_info(callId, &incoming) == PJ_SUCCESS
                && incoming.remote_info == held.remote_info && held.state != PJSIP_INV_STATE_CONFIRMED
                && now - m_callStartMs > kStaleSameCallerMs;
            if (ringingTooLong || sameCallerAgain) {
                // The line is freed at once, whatever the hangup returns, so the busy test below
                // lets the new call through. Later events of the old call no longer match the
                // stored id.
                pjsua_call_hangup(accState.processingCallId, 0, nullptr, nullptr);
                accState.busy = 0;
                setProcessingCallId(-1);
            }
        }
        if (accState.busy == 1 || accState.processingCallId != -1) {
            pj_log(5, kCPjsuaCallSender, "Refused incoming call from %.*s for busy now!", len, remoteUri);
            pjsua_call_answer(callId, 486, nullptr, nullptr);
            return false;
        }
        setCodecParamsForNetwork();
        m_lastIncomingMs = m_callStartMs = now;
        pjsua_call_info info;
        if (pjsua_call_get_info(callId, &info) == PJ_SUCCESS)
            m_lastIncomingCallId = info.call_id.substr(0, kCallIdMax);
        // The line is taken only after 180 has gone out, so a failure here leaves it free for the
        // next caller.
        if (pjsua_call_answer(callId, 180, nullptr, nullptr) != PJ_SUCCESS) {
            pj_log(5, kCPjsuaCallSender, "pjsua_call_answer with 180 failed!");
            return false;
        }
        pj_log(4, kCPjsuaCallSender, "<CALLEE>: Notify app layer there is an incoming call!");
        accState.busy = 1;
        // answerCall accepts a call only in this state.
        accState.lastCallStateNotified = CALL_STATE_INCOMING;
        setProcessingCallId(callId);
        if (pjsua_call_get_info(callId, &info) != PJ_SUCCESS)
            return false;
        const std::string remote = info.remote_info.substr(0, kRemoteUriMax);
        sipCallId = info.call_id;
        userId = pjsip_uri_user(remote).substr(0, kUserMax);
        displayName = displayNameOf(remote);
        m_callPeerUser = userId;
    }
    if (userId.empty())
        return false;
    // The values are captured by copy because the call information is local to the locked block.
    // The SIP call id lets the app name this very call when it answers or ends it.
    notifyDelegate([userId, displayName, sipCallId](PjsuaCallback &delegate) {
        delegate.onIncomingCallNotify(userId, displayName, sipCallId);
    });
    return false;
}

// 200 accepts the call and anything above 299 refuses it; other codes are passed to the stack
// without changing the line's state.
int CPjsua::answerCall(int status)
{
    threadCheck();
    PjsuaLockGuard guard;
    if (accState.processingCallId < 0)
        return SUA_NO_CALL;
    const int callId = accState.processingCallId;
    pjsua_call_info info;
    const bool read = pjsua_call_get_info(callId, &info) == PJ_SUCCESS;
    // Both the wrapper and the stack must still see a ringing call. Once 200 has been sent the
    // stack has moved on, so a second answer is refused.
    if (!read || accState.lastCallStateNotified != CALL_STATE_INCOMING
        || (info.state != PJSIP_INV_STATE_INCOMING && info.state != PJSIP_INV_STATE_EARLY)) {
        pj_log(5, kCPjsuaCallSender, "answer call refused for wrong call state: %d (%.*s)", int(info.state),
            int(info.state_text.size()), info.state_text.c_str());
        return SUA_CALL_NOT_ANSWERABLE;
    }
    // Done before the answer goes out: with busy at 0, a disconnect event caused by the refusal
    // gives the app no call-state notice.
    if (status > 299) {
        accState.busy = 0;
        setMicMute(false);
        stopNetStateReportToAppLevel();
        needResetAudioMode = false;
    }
    const pj_status_t answered = pjsua_call_answer(callId, unsigned(status), nullptr, nullptr);
    if (answered != PJ_SUCCESS)
        return SUA_ANSWER_FAILED;
    // Accepting starts the same audio state as an outgoing call, and the flag makes the later
    // disconnect undo it.
    if (status == 200) {
        startNetStateReportToAppLevel();
        setMicMute(false);
        setSpeakerOn(false);
        needResetAudioMode = true;
    } else if (status > 299) {
        // The id is given up only after the stack took the refusal, so a failed answer still
        // leaves a call that endCall can end.
        setProcessingCallId(-1);
        accState.lastCallStateNotified = CALL_STATE_IDLE;
        m_callPeerUser.clear();
        startDelayedNetworkCheck();
    }
    return SUA_SUCCESS;
}

// Reached from the app, from logout and from the retry timer. Local audio is released first,
// whatever the stack does, but the call id stays until the stack has let go, so that a retry knows
// what to hang up.
int CPjsua::endCall()
{
    threadCheck();
    PjsuaLockGuard guard;
    if (accState.processingCallId < 0)
        return SUA_NO_CALL;
    // The call's bridge port leaves the sound device with the media layer's call teardown.
    stop_sound_in_call("ringback");
    // With busy at 0 onCallState still cleans up at the disconnect but sends no notice, because
    // the app ended the call itself.
    accState.busy = 0;
    setMicMute(false);
    stopNetStateReportToAppLevel();
    needResetAudioMode = false;
    const pj_status_t status = pjsua_call_hangup(accState.processingCallId, 0, nullptr, nullptr);
    pj_log(5, kCPjsuaCallSender, "endCall: callid=%d status=%d", accState.processingCallId, status);
    peer_user_name[0] = '\0';
    if (status == PJSUA_HANGUP_TIMEOUT) {
        pj_log(5, kCPjsuaCallSender, "pjsua_call_hangup time out!");
        // Each timeout schedules one more attempt until the limit is reached. With a limit of 3,
        // the first two timeouts would start a retry and the third would not. The id stays stored,
        // so new calls find the line busy.
        if (++m_hangupTimeouts < kMaxHangupTimeouts)
            startHangupRetry();
        return SUA_HANGUP_TIMEOUT;
    }
    // A call the stack no longer holds has ended: the line must not stay taken by its id.
    if (status != PJ_SUCCESS && pjsua_call_is_active(accState.processingCallId))
        return SUA_HANGUP_FAILED;
    // Undoes the voice detection that onCallState switches on for "meet_" peers.
    pjmedia_codec_enable_vad(false);
    m_hangupTimeouts = 0;
    setProcessingCallId(-1);
    accState.lastCallStateNotified = CALL_STATE_IDLE;
    m_callPeerUser.clear();
    // Catches up on any registration change that was held off while the call lasted.
    startDelayedNetworkCheck();
    return SUA_SUCCESS;
}

// Empty when there is no call or the stack no longer knows it. Callers must therefore not treat
// two empty ids as a match.
std::string CPjsua::currentCallId()
{
    PjsuaLockGuard guard;
    pjsua_call_info info;
    if (accState.processingCallId < 0 || pjsua_call_get_info(accState.processingCallId, &info) != PJ_SUCCESS)
        return {};
    return info.call_id.substr(0, kCallIdMax);
}

// Answers only if the given call is still the current one, so a late tap on an old notice cannot
// accept a newer call. Comparison and answer happen under one hold of the lock.
int CPjsua::answerCall(int status, const std::string &sipCallId)
{
    threadCheck();
    PjsuaLockGuard guard;
    if (sipCallId.empty() || currentCallId() != sipCallId) {
        pj_log(5, kCPjsuaCallSender, "answer %d of call %.64s refused: not the call in progress", status,
            sipCallId.c_str());
        return SUA_NO_CALL;
    }
    return answerCall(status);
}

// Same guard as for answering: a late request to end an earlier call leaves the present one alone.
int CPjsua::endCall(const std::string &sipCallId)
{
    threadCheck();
    PjsuaLockGuard guard;
    if (sipCallId.empty() || currentCallId() != sipCallId) {
        pj_log(
            5, kCPjsuaCallSender, "end of call %.64s refused: not the call in progress", sipCallId.c_str());
        return SUA_NO_CALL;
    }
    return endCall();
}

void CPjsua::startHangupRetry()
{
    // On the stack's timer heap: the retry dies with the stack and runs under its lock, so it never
    // reaches a wrapper that is being torn down.
    pjsua_schedule_timer(kHangupRetryDelayMs, [] {
        pj_log(5, kCPjsuaCallSender, "... hangup_call_thread ...");
        // The instance is looked up when the timer fires. If the call has ended meanwhile, endCall
        // finds no id and returns SUA_NO_CALL.
        if (CPjsua *self = sua_existing_instance())
            self->endCall();
    });
}

// True only for an established call; one that is ringing or being set up already has busy at 1 but
// does not count.
bool CPjsua::isInCall()
{
    PjsuaLockGuard guard;
    pjsua_call_info info;
    return accState.busy == 1 && accState.processingCallId != -1
        && pjsua_call_get_info(accState.processingCallId, &info) == PJ_SUCCESS
        && info.state == PJSIP_INV_STATE_CONFIRMED;
}

// Success means the stack accepted the hold request; the other side's answer is not awaited here.
int CPjsua::pauseCall()
{
    threadCheck();
    PjsuaLockGuard guard;
    if (accState.busy != 1 || accState.processingCallId < 0)
        return SUA_NO_CALL;
    return pjsua_call_set_hold(accState.processingCallId, nullptr) == PJ_SUCCESS
        ? SUA_SUCCESS
        : SUA_NOT_REGISTERED_OR_REFUSED;
}

// Takes the call off hold with a re-INVITE, and like pauseCall folds every refusal by the stack
// into one code.
int CPjsua::resumeCall()
{
    threadCheck();
    PjsuaLockGuard guard;
    if (accState.busy != 1 || accState.processingCallId < 0)
        return SUA_NO_CALL;
    return pjsua_call_reinvite(accState.processingCallId, PJSUA_CALL_UNHOLD, nullptr) == PJ_SUCCESS
        ? SUA_SUCCESS
        : SUA_NOT_REGISTERED_OR_REFUSED;
}

// Combines the last state told to the app, the stack's invite state and the last SIP status into
// the next state number, with its sound. A disconnect then frees the line. Returns whether the
// line was busy on entry, and false for a call that is not the stored one.
bool CPjsua::onCallState(int callId, const pjsua_call_info &info)
{
    PjsuaLockGuard guard;
    if (callId != accState.processingCallId)
        return false;
    const int st = int(info.state);
    const int c = info.last_status;
    // A reference, so each assignment below changes the shared account state directly.
    int &s = accState.lastCallStateNotified;
    bool report = true;
    // Taken before the disconnect handling clears it; both the choice to report and the return
    // value rest on the value at entry.
    const bool busy = accState.busy == 1;
    if (busy) {
        auto set = [&](int state, const char *notice) {
            s = state;
            if (notice)
                play_sound_in_call(notice);
        };
        // The call ended before it rang, so the status gives the reason. 486 means busy here, but
        // refused once the callee has been ringing; 503 falls in the server range, and 603 ends in
        // the general failure.
        if (s == CALL_STATE_START && st == PJSIP_INV_STATE_DISCONNECTED) {
            if (c == 404)
                set(CALL_STATE_CALLEE_OFF_LINE, "no_online");
            else if (c == 488)
                set(CALL_STATE_REFUSED_BY_CLIENT_CONF, "no_online");
            else if (c == 408 || c == 477)
                set(CALL_STATE_CALLEE_CANNOT_CONNECT, "no_connect");
            else if (c == 486)
                set(CALL_STATE_CALLEE_BUSY, "call_busy");
            else if (c >= 500 && c <= 599)
                set(CALL_STATE_SERVER_BUSY, "server_busy");
            else
                set(CALL_STATE_FAILED_WITH_OTHER_ERR, "call_end");
        } else if (s == CALL_STATE_RINGING && st == PJSIP_INV_STATE_DISCONNECTED && (c == 408 || c == 480)) {
            set(CALL_STATE_CALLEE_NO_RESPONSE, "no_answer");
        } else if (s == CALL_STATE_RINGING && st == PJSIP_INV_STATE_DISCONNECTED && c == 486) {
            set(CALL_STATE_CALLEE_REFUSED, "call_busy");
        } else if (s == CALL_STATE_START && st == PJSIP_INV_STATE_EARLY && c == 180) {
            pj_log(4, kCPjsuaCallSender, "<CALLER>: Notify app layer callee is ringing now!");
            set(CALL_STATE_RINGING, "ringback");
        } else if (st == PJSIP_INV_STATE_CONFIRMED) {
            // The ringback tone started at 180 has to stop as soon as the call is answered.
            stop_sound_in_call("ringback");
            // Only the calling side passes through ringing; a callee arrives here from
            // CALL_STATE_INCOMING and skips the vibration.
            if (s == CALL_STATE_RINGING) {
                // The caller feels the answer; the sound device pauses its streams around the vibration.
                SoundDevice::interruptionListener(nullptr, 1);
                pj_log(4, kCPjsuaCallSender, "kSystemSoundID_Vibrate playing");
                SoundDevice::interruptionListener(nullptr, 0);
            }
            // The hook is optional and is skipped when the platform has set none.
            if (const auto hooks = pjmedia_aud_get_session_hooks(); hooks.enable_bluetooth_input)
                hooks.enable_bluetooth_input(true);
            // Applies the stored speaker choice again now that the call has audio.
            setSpeakerOn(m_speakerOn);
            s = CALL_STATE_BUILT;
            const std::string peer
                = pjsip_uri_user(info.remote_info.substr(0, kRemoteUriMax)).substr(0, kUserMax);
            if (!peer.empty()) {
                pj_log(5, kCPjsuaCallSender, "call built, peerUserName=%s", peer.c_str());
                // Switches voice detection on for "meet_" peers and explicitly off for others, so
                // no setting carries over from an earlier call.
                pjmedia_codec_enable_vad(peer.find("meet_") != std::string::npos);
            }
            // Every call starts with the natural voice, whatever the last one used.
            pjmedia_stream_set_voice_change(0);
        } else if (st == PJSIP_INV_STATE_DISCONNECTED) {
            // An incoming call that stops before it is established ends without a tone.
            if (s != CALL_STATE_INCOMING)
                play_sound_in_call("call_end");
            s = CALL_STATE_END;
        } else {
            report = false;
        }
        // These two codes override whatever was chosen above. A call that fails at once with 600
        // first gets the general failure and its sound, then this state, and only this one is
        // reported.
        if (c == 600) {
            pj_log(4, kCPjsuaCallSender, "call %d CALL_STATE_ALL_MEMBER_LOWER_VERSION", callId);
            report = true;
            s = CALL_STATE_ALL_MEMBER_LOWER_VERSION;
        } else if (c == 601) {
            pj_log(4, kCPjsuaCallSender, "call %d CALL_STATE_CONFERENCE_EXISTED", callId);
            report = true;
            s = CALL_STATE_CONFERENCE_EXISTED;
        }
    } else {
        report = false;
    }
    // Runs even when busy is 0, so a disconnect that arrives after a timed-out hangup still frees
    // the line.
    if (st == PJSIP_INV_STATE_DISCONNECTED) {
        stop_sound_in_call("ringback");
        accState.busy = 0;
        setProcessingCallId(-1);
        m_callPeerUser.clear();
        // Skipped when endCall or a refusal has already restored the audio, which they mark by
        // clearing the flag.
        if (needResetAudioMode) {
            setMicMute(false);
            stopNetStateReportToAppLevel();
            needResetAudioMode = false;
        }
        startDelayedNetworkCheck();
        pjmedia_codec_enable_vad(false);
    }
    const char *what = report ? "Nofify" : "Don't nofify";
    pj_log(5, kCPjsuaCallSender,
        "%s app layer call state: callid=%d, state=%d, last_status=%d, lastCallStateNotified=%d", what,
        callId, st, c, s);
    if (report) {
        // Copied because s refers to shared state that may change before the delegate's function
        // runs.
        const int state = s;
        notifyDelegate([state](PjsuaCallback &delegate) { delegate.onCallStateNotify(state); });
    }
    return busy;
}

// Tells the app when the other side holds or resumes: an audio offer with sendonly gives
// CALL_STATE_REMOTE_SENDONLY, one with sendrecv gives CALL_STATE_REMOTE_SENDRECV. Other directions
// give no notice, and lastCallStateNotified is left alone.
void CPjsua::onCallRxOffer(int, const pjmedia_sdp_session &offer)
{
    for (const pjmedia_sdp_media &media : offer.media) {
        if (media.type != "audio")
            continue;
        for (const pjmedia_sdp_attr &attr : media.attrs) {
            // Zero marks an attribute that is of no interest and is not reported.
            int state = 0;
            if (attr.name == "sendonly") {
                pj_log(4, kCPjsuaCallSender,
                    "<<on_call_rx_offer>> Call audio SENDONLY has been set! name = %.*s, value = %.*s",
                    int(attr.name.size()), attr.name.c_str(), int(attr.value.size()), attr.value.c_str());
                state = CALL_STATE_REMOTE_SENDONLY;
            } else if (attr.name == "sendrecv") {
                pj_log(4, kCPjsuaCallSender,
                    "<<on_call_rx_offer>> Call audio SENDRECV has been set! name = %.*s, value = %.*s",
                    int(attr.name.size()), attr.name.c_str(), int(attr.value.size()), attr.value.c_str());
                state = CALL_STATE_REMOTE_SENDRECV;
            }
            if (state)
                notifyDelegate([state](PjsuaCallback &delegate) { delegate.onCallStateNotify(state); });
        }
    }
}

long long CPjsua::mediaRxIdleMs()
{
    // No global lock: the GUI thread asks every second, and a send may hold that lock for seconds.
    return pjsua_call_rx_idle_ms(m_mediaCallId.load());
}

// Keeps the copy that mediaRxIdleMs reads without the lock in step with the account state.
// Changing processingCallId directly would leave that method asking about the previous call. -1
// means no call.
void CPjsua::setProcessingCallId(std::int32_t callId)
{
    accState.processingCallId = callId;
    m_mediaCallId = callId;
}

// Hangup timeouts since the last endCall that succeeded, which sets the count back to 0.
int CPjsua::hangupTimeoutCount()
{
    PjsuaLockGuard guard;
    return m_hangupTimeouts;
}

// The user last called through makeCall or makeCall2, as a copy; endCall empties it. An incoming
// caller is kept in m_callPeerUser instead.
std::string CPjsua::peerUserName()
{
    PjsuaLockGuard guard;
    return peer_user_name;
}
