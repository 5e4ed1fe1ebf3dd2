#pragma once

// State shared by the parts of the user-agent API (core, accounts). Guarded by the global lock.
#include <map>
#include <memory>
#include <random>
#include <vector>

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
    } auto_rereg;
    StackTimerHeap::Id ka_timer = 0; // the OPTIONS keep-alive, datagram registrations only
    int reg_last_code = 0;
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
    unsigned transport_port = 0;
    std::map<std::string, int> codec_priority;
    std::mt19937 random { std::random_device {}() };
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
void pjsua_acc_destroy_all();
