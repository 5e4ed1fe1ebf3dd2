#pragma once

// State shared by the parts of the user-agent API (core, accounts). Guarded by the global lock.
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "sip/stack/pjmedia/CallStream.h"
#include "sip/stack/pjsua-lib/pjsua.h"

struct PjsuaAccount
{
    bool valid = false;
    pjsua_acc_config cfg;
    std::unique_ptr<SipRegClient> regc;
    struct
    {
        StackTimerHeap::Id timer = 0;
        bool active = false;
        unsigned attempt_cnt = 0;
        // Retries after a refused connection since the last success; the armed retry is one of them.
        unsigned refused_cnt = 0;
        bool quick = false;
    } auto_rereg;
    StackTimerHeap::Id ka_timer = 0; // the OPTIONS keep-alive, datagram registrations only
    int reg_last_code = 0;
};

struct PjsuaCall
{
    bool active = false;
    pjsua_acc_id acc_id = PJSUA_INVALID_ID;
    std::unique_ptr<SipInvSession> inv;
    pjsua_call_media_status media_status = PJSUA_CALL_MEDIA_NONE;
    bool local_hold = false;
    unsigned rtp_port = 0;
    // The call's audio; none when the media endpoint is missing (ports are then only announced).
    std::unique_ptr<CallStream> media;
    std::uint64_t sdp_id = 0;
    std::uint64_t sdp_version = 0;
};

struct PjsuaState
{
    StackClock *clock = nullptr;
    std::unique_ptr<SipEndpoint> endpoint;
    std::unique_ptr<SipTransportManager> tpmgr;
    pjsua_config ua_cfg;
    pjsua_logging_config log_cfg;
    pjsua_media_config media_cfg;
    bool initialized = false;
    PjsuaAccount acc[PJSUA_MAX_ACC];
    pjsua_acc_id default_acc = PJSUA_INVALID_ID;
    // Clients whose un-REGISTER is still on its way after their account was deleted.
    std::vector<std::unique_ptr<SipRegClient>> retiring;
    int transport_fd = -1;
    bool holds_media_endpt = false;
    unsigned transport_port = 0;
    std::map<std::string, int> codec_priority;
    std::mt19937 random { std::random_device {}() };
    PjsuaCall calls[PJSUA_MAX_CALLS];
    pjsua_call_id next_call_id = 0;
    unsigned next_rtp_port = 0;
    // Sessions that ended, freed once the worker is out of their code.
    std::vector<std::unique_ptr<SipInvSession>> ended_sessions;
    bool media_tick_scheduled = false;
    int failing_hangups = 0;
    pj_status_t failing_hangup_status = PJ_SUCCESS;
};

// nullptr when the stack does not exist. Use with the global lock held.
PjsuaState *pjsua_state();
// True when the calling thread may call the stack; logs the refusal otherwise.
bool pjsua_check_thread(const char *operation);

// Account layer parts the core calls.
void pjsua_acc_on_transport_disconnected(SipTcpTransport &tp, pj_status_t reason);
// Sends the un-REGISTER of every registered account; returns the longest unreg_timeout.
unsigned pjsua_acc_unregister_all();
bool pjsua_acc_unregistrations_pending();
// A registration client has finished a request (the shutdown waits for the last un-REGISTER).
void pjsua_acc_notify_regc_done();
void pjsua_acc_destroy_all();
// The connection the account's registration uses now, when it is up; nullptr otherwise. Never opens
// one: requests of a call or a message go where the registration is.
std::shared_ptr<SipTcpTransport> pjsua_acc_transport(pjsua_acc_id acc_id);
// The identity and user id an account's requests carry.
SipInvSession::Local pjsua_acc_local(pjsua_acc_id acc_id);

// Requests without a client transaction of ours, from the endpoint's worker.
void pjsua_call_on_request(SipEndpoint::Route route, int type, osip_transaction_t *tr, osip_message_t *msg);
void pjsua_call_on_stray(SipEndpoint::Route route, osip_message_t *msg);
bool pjsua_im_on_request(SipEndpoint::Route route, osip_transaction_t *tr, osip_message_t *msg);
// Ends every call without telling anyone (stack shutdown).
void pjsua_call_destroy_all();
// Lets the running streams handle their RTCP and events; from the endpoint's media tick.
// Whether a call still has media, whose tick then goes on.
bool pjsua_call_iterate_media();
// A call's media was made: its tick runs from now until no call has media. Under the global lock.
void pjsua_media_tick_wanted();
