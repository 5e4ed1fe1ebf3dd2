#pragma once

// The user-agent API of the stack: one endpoint with its worker, one TCP transport, accounts with
// their registration clients, and the callbacks to the application. Every call takes the global lock
// (pjsua_lock) and must come from a registered thread (pj_thread_register); callbacks run on the
// endpoint's worker with the lock held.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sip/stack/pjlib/StackClock.h"
#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjlib/pj_thread.h"
#include "sip/stack/pjlib/pj_types.h"
#include "sip/stack/pjmedia/sdp_neg.h"
#include "sip/stack/pjsip-ua/SipInvSession.h"
#include "sip/stack/pjsip-ua/SipRegClient.h"
#include "sip/stack/pjsip/SipEndpoint.h"
#include "sip/stack/pjsip/SipTransportManager.h"
#include "sip/stack/pjsua-lib/pjsua_lock.h"

using pjsua_acc_id = int;
using pjsua_transport_id = int;
using pjsua_call_id = int;
inline constexpr int PJSUA_INVALID_ID = -1;
inline constexpr int PJSUA_MAX_ACC = 4;
inline constexpr int PJSUA_MAX_CALLS = 4;

enum pjsua_call_media_status {
    PJSUA_CALL_MEDIA_NONE,
    PJSUA_CALL_MEDIA_ACTIVE,
    PJSUA_CALL_MEDIA_LOCAL_HOLD,
    PJSUA_CALL_MEDIA_REMOTE_HOLD,
    PJSUA_CALL_MEDIA_ERROR,
};

struct pjsua_call_info
{
    pjsua_call_id id = PJSUA_INVALID_ID;
    pjsip_role_e role = PJSIP_ROLE_UAC;
    int acc_id = PJSUA_INVALID_ID;
    std::string local_info; // "Name" <sip:user@server;transport=tcp>
    std::string local_contact;
    std::string remote_info;
    std::string remote_contact;
    std::string call_id; // the SIP Call-ID
    pjsip_inv_state state = PJSIP_INV_STATE_NULL;
    std::string state_text;
    int last_status = 0;
    std::string last_status_text;
    pjsua_call_media_status media_status = PJSUA_CALL_MEDIA_NONE;
    pjmedia_dir media_dir = PJMEDIA_DIR_NONE;
    int conf_slot = PJSUA_INVALID_ID; // the conference-bridge port of the call's stream; none yet
    unsigned local_rtp_port = 0;
};

struct pjsua_call_setting
{
    unsigned aud_cnt = 1;
    unsigned flag = 0;
};
// pjsua_call_reinvite options.
inline constexpr unsigned PJSUA_CALL_UNHOLD = 1;

// Extra headers (and for pjsua_im_send nothing else) added to an outgoing request.
struct pjsua_msg_data
{
    pjsip_hdr_list hdr_list;
};
void pjsua_msg_data_init(pjsua_msg_data *msg_data);

// The time-out status a hang-up reports when it could not get hold of its call.
inline constexpr pj_status_t PJSUA_HANGUP_TIMEOUT = PJ_ETIMEDOUT;

struct pjsua_reg_info
{
    const pjsip_regc_cbparam *cbparam = nullptr;
};

struct pjsua_callback
{
    std::function<void(pjsua_acc_id acc_id)> on_reg_state;
    std::function<void(pjsua_acc_id acc_id, pjsua_reg_info *info)> on_reg_state2;
    // The connection a registration used was lost (or its keep-alive went unanswered).
    std::function<void(pjsua_acc_id acc_id)> on_reg_tp_disconnected;
    // A new INVITE; the call waits in the incoming state for pjsua_call_answer.
    std::function<void(pjsua_acc_id acc_id, pjsua_call_id call_id, const osip_message_t *invite)>
        on_incoming_call;
    std::function<void(pjsua_call_id call_id)> on_call_state;
    std::function<void(pjsua_call_id call_id)> on_call_media_state;
    // A new offer inside a running call, before it is answered; *code may refuse it (default 200).
    std::function<void(pjsua_call_id call_id, const pjmedia_sdp_session &offer, int *code)> on_call_rx_offer;
    // A MESSAGE request (call_id: the call whose dialog it belongs to, else PJSUA_INVALID_ID).
    std::function<void(pjsua_call_id call_id, const std::string &from, const std::string &to,
        const std::string &contact, const std::string &mime_type, const std::string &body)>
        on_pager;
    // The outcome of pjsua_im_send, with the user data given there.
    std::function<void(pjsua_call_id call_id, const std::string &to, const std::string &body,
        std::intptr_t user_data, int status, const std::string &reason)>
        on_pager_status;
};

struct pjsua_config
{
    std::string user_agent;
    bool use_timer = false; // session timers
    bool enable_unsolicited_mwi = false;
    pjsua_callback cb;
};

struct pjsua_logging_config
{
    bool msg_logging = true;
    int level = 5;
    int console_level = 4;
    pj_log_func cb = nullptr; // nullptr: the console
};

struct pjsua_media_config
{
    unsigned clock_rate = 16000;
    unsigned snd_clock_rate = 0;
};

struct pjsua_transport_config
{
    unsigned port = 5060; // 0: any free port
};

struct pjsua_transport_info
{
    std::string type_name; // "TCP"
    unsigned local_port = 0;
};

struct pjsua_acc_config
{
    std::string id; // identity, "Name<sip:user@server;transport=tcp>"
    std::string reg_uri; // "sip:server;transport=tcp"
    unsigned reg_timeout = 300;
    unsigned unreg_timeout = 4000; // ms waited for un-registrations at shutdown
    std::vector<pjsip_cred_info> cred_info;
    unsigned ka_interval = 15;
    unsigned reg_retry_interval = 300;
    unsigned reg_first_retry_interval = 0;
    bool drop_calls_on_reg_fail = false;
    bool register_on_acc_add = true;
    // The stack retries a failed registration by itself only when this is on.
    bool reg_retry_enabled = false;
    // How many times in a row a registration whose connection the server refused is retried after the
    // first-retry interval, before the growing schedule goes on. A refusal is what a server being
    // restarted answers: it costs nothing and the server may be back any moment.
    unsigned reg_refused_retries = 0;
};

pj_status_t pjsua_create();
pj_status_t pjsua_init(
    const pjsua_config *ua_cfg, const pjsua_logging_config *log_cfg, const pjsua_media_config *media_cfg);
pj_status_t pjsua_transport_create(const pjsua_transport_config &cfg, pjsua_transport_id *id);
pj_status_t pjsua_transport_get_info(pjsua_transport_id id, pjsua_transport_info *info);
pj_status_t pjsua_start();
// Un-registers the accounts (waiting at most their unreg_timeout), stops the worker, closes every
// connection. Nothing happens when the stack does not exist.
pj_status_t pjsua_destroy();
bool pjsua_is_created();
// Runs fn on the stack's worker after delayMs, with the global lock held (the stack's timer heap, on
// the stack's clock). Entries die with the stack. 0 when the stack does not run.
std::uint64_t pjsua_schedule_timer(std::int64_t delayMs, std::function<void()> fn);
void pjsua_cancel_timer(std::uint64_t id);
// Turns the account's automatic re-registration after a lost connection on or off.
pj_status_t pjsua_acc_set_reg_retry(pjsua_acc_id acc_id, bool enabled);

pj_status_t pjsua_acc_add(const pjsua_acc_config &cfg, bool is_default, pjsua_acc_id *acc_id);
// Deletes the account after sending its un-REGISTER.
pj_status_t pjsua_acc_del(pjsua_acc_id acc_id);
// Deletes the account sending nothing: its connection is shut down and its client dropped.
pj_status_t pjsua_acc_del_quietly(pjsua_acc_id acc_id);
pj_status_t pjsua_acc_set_registration(pjsua_acc_id acc_id, bool renew, bool force_release);
bool pjsua_acc_is_valid(pjsua_acc_id acc_id);
pjsua_acc_id pjsua_acc_get_default();

// The OPTIONS keep-alive of registrations over datagram transports.
void pjsua_set_ka_interval(unsigned seconds, bool from_zero);
unsigned pjsua_get_ka_interval();
void pjsua_set_ka_timeout(unsigned seconds);
unsigned pjsua_get_ka_timeout();
void pjsua_ka_reset();

pj_status_t pjsua_codec_set_priority(const std::string &codec_id, int priority);
int pjsua_codec_get_priority(const std::string &codec_id); // -1: unknown codec

// Whether text is a SIP URL the stack can send to: PJ_SUCCESS or PJ_EINVAL.
pj_status_t pjsua_verify_sip_url(const char *url);

pj_status_t pjsua_call_make_call(pjsua_acc_id acc_id, const std::string &dst_uri,
    const pjsua_call_setting *opt, void *user_data, const pjsua_msg_data *msg_data, pjsua_call_id *p_call_id);
// 1xx, 2xx (with the answer to the caller's offer) or a refusal (300..699).
pj_status_t pjsua_call_answer(
    pjsua_call_id call_id, unsigned code, const char *reason, const pjsua_msg_data *msg_data);
// code 0: CANCEL for an unanswered outgoing call, 603 for an unanswered incoming one, else BYE.
pj_status_t pjsua_call_hangup(
    pjsua_call_id call_id, unsigned code, const char *reason, const pjsua_msg_data *msg_data);
void pjsua_call_hangup_all();
// A re-INVITE whose offer sends only; pjsua_call_reinvite with PJSUA_CALL_UNHOLD releases it.
pj_status_t pjsua_call_set_hold(pjsua_call_id call_id, const pjsua_msg_data *msg_data);
pj_status_t pjsua_call_reinvite(pjsua_call_id call_id, unsigned options, const pjsua_msg_data *msg_data);
pj_status_t pjsua_call_get_info(pjsua_call_id call_id, pjsua_call_info *info);
bool pjsua_call_is_active(pjsua_call_id call_id);
unsigned pjsua_call_get_count();
// The codecs offered, best first: every codec whose priority is above 0.
std::vector<pjmedia_sdp_codec> pjsua_call_offered_codecs();

// A MESSAGE to uri with the content type and body; the outcome goes to on_pager_status with user_data.
pj_status_t pjsua_im_send(pjsua_acc_id acc_id, const std::string &to, const std::string &mime_type,
    const std::string &content, const pjsua_msg_data *msg_data, std::intptr_t user_data);

struct pjsua_stream_stat
{
    bool running = false;
    unsigned long long rtp_sent = 0;
    unsigned long long rtp_received = 0;
    int payload_type = -1;
    // Milliseconds since the stream last received RTP or RTCP (see CallStream::rxIdleMs); -1 when
    // it does not run.
    long long rx_idle_ms = -1;
};
pj_status_t pjsua_call_get_stream_stat(pjsua_call_id call_id, pjsua_stream_stat *stat);
// The stream stat's rx_idle_ms without the global lock, which a send can hold for seconds: for
// threads that must not wait (the GUI thread's checks). -1 for an unknown call or a stopped stream.
long long pjsua_call_rx_idle_ms(pjsua_call_id call_id);

// Tests: the next count hang-ups fail with status before touching their call.
void pjsua_call_fail_hangups_for_testing(int count, pj_status_t status);

// The endpoint and transport manager, for the call and pager layers. nullptr before pjsua_create.
SipEndpoint *pjsua_endpoint();
SipTransportManager *pjsua_transport_manager();

// The delay of the n-th automatic re-registration attempt (attempts counted from 0); random is a
// uniform value in [0, 1).
std::int64_t pjsua_reregistration_delay_ms(
    unsigned attempt, unsigned first_retry_interval, unsigned retry_interval, double random);

// Tests: the clock the next pjsua_create gives the endpoint (nullptr: the monotonic clock).
void pjsua_set_clock_for_testing(StackClock *clock);
