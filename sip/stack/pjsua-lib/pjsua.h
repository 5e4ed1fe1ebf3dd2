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
#include "sip/stack/pjsip-ua/SipRegClient.h"
#include "sip/stack/pjsip/SipEndpoint.h"
#include "sip/stack/pjsip/SipTransportManager.h"
#include "sip/stack/pjsua-lib/pjsua_lock.h"

using pjsua_acc_id = int;
using pjsua_transport_id = int;
inline constexpr int PJSUA_INVALID_ID = -1;
inline constexpr int PJSUA_MAX_ACC = 4;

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

// The endpoint and transport manager, for the call and pager layers. nullptr before pjsua_create.
SipEndpoint *pjsua_endpoint();
SipTransportManager *pjsua_transport_manager();

// The delay of the n-th automatic re-registration attempt (attempts counted from 0); random is a
// uniform value in [0, 1).
std::int64_t pjsua_reregistration_delay_ms(
    unsigned attempt, unsigned first_retry_interval, unsigned retry_interval, double random);

// Tests: the clock the next pjsua_create gives the endpoint (nullptr: the monotonic clock).
void pjsua_set_clock_for_testing(StackClock *clock);
