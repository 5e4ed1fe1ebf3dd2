// Accounts: registration through the registration client, forced release of the old connection,
// quiet deletion, transport-loss handling and the automatic re-registration schedule.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sip/stack/pjsua-lib/pjsua_internal.h"

namespace {

// Keeps each account registered. pjsua_acc_set_registration creates a registration client when
// needed and sends through it; the outcome comes back to regc_cb, which keeps or frees the client
// and, for some codes, arms a retry timer. That timer calls pjsua_acc_set_registration again with
// a forced release, so a retry starts on a new client. A deleted account can leave its client on
// the state's retiring list until the un-REGISTER is answered. Timers and client callbacks carry
// the account id, not a pointer, because the slot may be emptied meanwhile.
constexpr const char *kPjsuaAccSender = "pjsua_acc.c";

// Returns a pointer into the slot table, not a copy, so it holds only until the slot is reset.
// Null covers a missing state, an id out of range and an empty slot, so callers can pass on ids
// they have not checked.
PjsuaAccount *account(pjsua_acc_id id)
{
    PjsuaState *state = pjsua_state();
    if (!state || id < 0 || id >= PJSUA_MAX_ACC || !state->acc[id].valid)
        return nullptr;
    return &state->acc[id];
}

// The OPTIONS keep-alive runs only for registrations over datagram transports; the one transport of
// this stack is TCP, so it is only ever stopped.
void update_keep_alive(PjsuaAccount &acc, bool start)
{
    if (acc.ka_timer) {
        pjsua_state()->endpoint->timers().cancel(acc.ka_timer);
        acc.ka_timer = 0;
    }
    (void)start;
}

// Leaves attempt_cnt and refused_cnt as they are: this runs before each new try, and clearing them
// here would restart the growing delays every time. They return to zero on a successful
// registration or when the slot is reset.
void cancel_auto_rereg(PjsuaAccount &acc)
{
    if (acc.auto_rereg.timer) {
        pjsua_state()->endpoint->timers().cancel(acc.auto_rereg.timer);
        acc.auto_rereg.timer = 0;
    }
    acc.auto_rereg.active = false;
    acc.auto_rereg.quick = false;
}

// Shuts down the connection a registration client used, so the next REGISTER goes out on a fresh one.
void release_regc_transport(SipRegClient &regc, const char *who)
{
    auto tp = regc.transport();
    if (!tp) {
        pj_log(4, kPjsuaAccSender, "%s: last used transport is NULL", who);
        return;
    }
    // Every connection of this stack is TCP; a datagram transport would be left alone ("can't close").
    pj_log(4, kPjsuaAccSender, "%s: shutdown the last used TCP transport: %p", who, static_cast<void *>(tp.get()));
    tp->shutdown(PJ_ECANCELLED);
    if (tp->state() != SipTcpTransport::State::Connected
        && tp->state() != SipTcpTransport::State::Disconnected)
        pj_log(2, kPjsuaAccSender, "%s: pjsip_transport_shutdown() error", who);
}

bool transport_used_by_an_account(const SipTcpTransport *tp)
{
    PjsuaState *state = pjsua_state();
    for (const PjsuaAccount &acc : state->acc) {
        if (acc.valid && acc.regc && acc.regc->transport().get() == tp)
            return true;
    }
    return false;
}

void schedule_reregistration(pjsua_acc_id id, bool refused = false);

// Runs one scheduled retry, if the account still exists and the retry is still active. The lock is
// held here and taken again inside pjsua_acc_set_registration, so it must be one that a thread can
// take twice.
void auto_rereg_timer_cb(pjsua_acc_id id)
{
    pj_log(5, kPjsuaAccSender, "auto_rereg_timer_cb trying to get PJSUA_LOCK");
    PjsuaLockGuard guard;
    pj_log(5, kPjsuaAccSender, "auto_rereg_timer_cb got PJSUA_LOCK");
    PjsuaAccount *acc = account(id);
    if (acc) {
        // The timer has fired and its handle is spent. Clear it first, or
        // pjsua_acc_set_registration below would try to cancel it.
        acc->auto_rereg.timer = 0;
        if (acc->auto_rereg.active && acc->cfg.reg_retry_interval) {
            acc->auto_rereg.active = false;
            // A retry after a refusal does not move the schedule on.
            if (!acc->auto_rereg.quick)
                ++acc->auto_rereg.attempt_cnt;
            acc->auto_rereg.quick = false;
            if (pjsua_acc_set_registration(id, true, true) != PJ_SUCCESS)
                schedule_reregistration(id);
        }
    }
    pj_log(5, kPjsuaAccSender, "auto_rereg_timer_cb release PJSUA_LOCK");
}

// Arms the account's single retry timer, replacing one already set. While refused_cnt is below
// reg_refused_retries, a refused connection gets the short fixed delay and the quick mark, which
// holds attempt_cnt still; otherwise the delay comes from pjsua_reregistration_delay_ms.
void schedule_reregistration(pjsua_acc_id id, bool refused)
{
    PjsuaAccount *acc = account(id);
    if (!acc || !acc->cfg.reg_retry_interval || !acc->cfg.reg_retry_enabled)
        return;
    // Dropping calls after a failed re-registration belongs to the call layer, which has no calls to
    // drop while none exist.
    cancel_auto_rereg(*acc);
    std::int64_t delay = 0;
    if (refused && acc->auto_rereg.refused_cnt < acc->cfg.reg_refused_retries) {
        // The server is being restarted: it answers again as soon as it listens, so the retry comes
        // at the first-retry cadence rather than at the growing steps meant for a server in trouble.
        ++acc->auto_rereg.refused_cnt;
        acc->auto_rereg.quick = true;
        // An interval of 0 counts as 1, so this retry waits 1000 ms instead of looping without a
        // pause.
        delay = std::int64_t(std::max(acc->cfg.reg_first_retry_interval, 1u)) * 1000;
    } else {
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        delay = pjsua_reregistration_delay_ms(acc->auto_rereg.attempt_cnt, acc->cfg.reg_first_retry_interval,
            acc->cfg.reg_retry_interval, uniform(pjsua_state()->random));
    }
    acc->auto_rereg.active = true;
    acc->auto_rereg.timer
        = pjsua_state()->endpoint->timers().schedule(delay, [id] { auto_rereg_timer_cb(id); });
    pj_log(4, kPjsuaAccSender, "Scheduling re-registration retry for acc %d in %u seconds..", id,
        unsigned(delay / 1000));
}

// Picks the answers worth another try: the listed codes and the whole range 600 to 699. Others,
// such as 403 or 404, end the registration with no retry.
bool is_retry_status(int code)
{
    switch (code) {
    case 408:
    case 480:
    case 500:
    case 502:
    case 503:
    case 504:
        return true;
    default:
        return code >= 600 && code <= 699;
    }
}

// Handles what a registration client reports. The pointer check drops a report from a client that
// has been replaced, so an old answer cannot end a newer registration. The retry is scheduled
// before the application is told, and acc is not used once the callbacks begin, so they may delete
// the account.
void regc_cb(pjsua_acc_id id, const pjsip_regc_cbparam &param)
{
    PjsuaLockGuard guard;
    PjsuaAccount *acc = account(id);
    if (!acc || acc->regc.get() != param.regc) {
        pj_log(4, kPjsuaAccSender, "regc_cb regc pointer check failed, drop next processing!");
        return;
    }
    // A 2xx with no lifetime left is how an un-REGISTER succeeds: 200 with expiration 0 ends the
    // registration, 200 with expiration 300 keeps it. A code such as 100 enters neither branch
    // below and is just recorded.
    const bool ended = param.status != PJ_SUCCESS || param.code < 0 || param.code >= 300
        || (param.code / 100 == 2 && param.expiration < 1);
    if (ended) {
        release_regc_transport(*acc->regc, "regc_cb");
        acc->regc.reset(); // param.regc is gone from here on
        update_keep_alive(*acc, false);
        if (param.status != PJ_SUCCESS || param.code >= 300)
            pj_log(2, kPjsuaAccSender, "SIP registration failed, status=%d (%s)", param.code, param.reason.c_str());
        else
            pj_log(3, kPjsuaAccSender, "Acc %d: unregistration success", id);
    } else if (param.code / 100 == 2) {
        acc->auto_rereg.attempt_cnt = 0;
        acc->auto_rereg.refused_cnt = 0;
        pj_log(3, kPjsuaAccSender, "Acc %d: registration success, status=%d (%s), will re-register in %d seconds", id,
            param.code, param.reason.c_str(), param.expiration);
        update_keep_alive(*acc, true);
    }
    acc->reg_last_code = param.code;
    // The code alone decides whether to retry. A refused connection in param.status changes the
    // delay, but schedules nothing if the code is not on the list.
    if (acc->cfg.reg_retry_interval && is_retry_status(param.code))
        schedule_reregistration(id, param.status == PJ_STATUS_FROM_OS(ECONNREFUSED));

    const pjsua_callback &cb = pjsua_state()->ua_cfg.cb;
    if (cb.on_reg_state)
        cb.on_reg_state(id);
    if (cb.on_reg_state2) {
        pjsua_reg_info info;
        info.cbparam = &param;
        cb.on_reg_state2(id, &info);
    }
    pjsua_acc_notify_regc_done();
}

std::unique_ptr<SipRegClient> regc_create(pjsua_acc_id id, const pjsua_acc_config &cfg)
{
    SipRegClient::Config config;
    config.registrarUri = cfg.reg_uri;
    config.identity = cfg.id;
    config.userAgent = pjsua_state()->ua_cfg.user_agent;
    config.expires = int(cfg.reg_timeout);
    config.credentials = cfg.cred_info;
    config.userId = cfg.cred_info.empty() ? std::string() : cfg.cred_info.front().username;
    auto regc = std::make_unique<SipRegClient>(
        *pjsua_state()->tpmgr, config, [id](const pjsip_regc_cbparam &param) { regc_cb(id, param); });
    if (!regc->isValid()) {
        pj_log(2, kPjsuaAccSender, "Invalid registrar URI %s", cfg.reg_uri.c_str());
        return nullptr;
    }
    return regc;
}

// The account's un-REGISTER keeps going after the account is gone; its connection closes once the
// answer is in, unless another account has taken it over meanwhile.
void retire_regc(std::unique_ptr<SipRegClient> regc)
{
    PjsuaState *state = pjsua_state();
    SipRegClient *raw = regc.get();
    // The old callback would lead to regc_cb, which drops reports for a deleted account, and the
    // client would stay on the list. A raw pointer is enough here, since the list owns the client.
    raw->setCallback([raw](const pjsip_regc_cbparam &) {
        PjsuaState *s = pjsua_state();
        if (!s)
            return;
        auto tp = raw->transport();
        if (tp && !transport_used_by_an_account(tp.get()))
            tp->shutdown(PJ_ECANCELLED);
        for (auto it = s->retiring.begin(); it != s->retiring.end(); ++it) {
            if (it->get() == raw) {
                // Erasing frees the client and invalidates the iterator, so neither raw nor it may
                // be used after this.
                s->retiring.erase(it);
                break;
            }
        }
        pjsua_acc_notify_regc_done();
    });
    state->retiring.push_back(std::move(regc));
}

// Empties a slot. The timers must be cancelled first, because their handles are stored in the
// record: a retry timer left running would fire with this id and could act on the next account put
// in the slot. Replacing the record also frees its registration client.
void invalidate(pjsua_acc_id id)
{
    PjsuaState *state = pjsua_state();
    PjsuaAccount &acc = state->acc[id];
    cancel_auto_rereg(acc);
    update_keep_alive(acc, false);
    acc = PjsuaAccount {};
    if (state->default_acc == id)
        state->default_acc = PJSUA_INVALID_ID;
}

} // namespace

// Takes intervals in seconds and returns milliseconds. With a first interval of 5 and a retry
// interval of 300, attempt 0 waits 5000 and attempt 5 waits 10000. At attempt 150, 150 * 2 is no
// longer below 300, so the wait is 290000 to 309999, spread at random so that clients do not all
// return together.
std::int64_t pjsua_reregistration_delay_ms(
    unsigned attempt, unsigned first_retry_interval, unsigned retry_interval, double random)
{
    if (attempt == 0 && first_retry_interval)
        return std::int64_t(first_retry_interval) * 1000;
    if (std::int64_t(attempt) * 2 < std::int64_t(retry_interval))
        return std::int64_t(attempt) * 2000;
    const std::int64_t interval = std::int64_t(retry_interval) * 1000;
    random = std::clamp(random, 0.0, std::nextafter(1.0, 0.0));
    if (retry_interval >= 10)
        return interval - 10000 + std::int64_t(random * 20000);
    // Taking 10 seconds off an interval shorter than that would go negative, so the delay is 0 to
    // 9999 ms, whatever the interval.
    return std::int64_t(random * 10000);
}

pj_status_t pjsua_acc_add(const pjsua_acc_config &cfg, bool is_default, pjsua_acc_id *acc_id)
{
    PjsuaLockGuard guard;
    PjsuaState *state = pjsua_state();
    if (!state || !pjsua_check_thread("pjsua_acc_add"))
        return PJ_EINVALIDOP;
    pjsua_acc_id id = PJSUA_INVALID_ID;
    for (int i = 0; i < PJSUA_MAX_ACC && id == PJSUA_INVALID_ID; ++i) {
        if (!state->acc[i].valid)
            id = i;
    }
    if (id == PJSUA_INVALID_ID)
        return PJ_ENOMEM;
    // This client only tests the registrar URI and is thrown away. Testing before the slot is
    // filled means a bad URI changes nothing.
    if (!cfg.reg_uri.empty() && !regc_create(id, cfg))
        return PJ_EINVAL;
    PjsuaAccount &acc = state->acc[id];
    acc = PjsuaAccount {};
    acc.valid = true;
    acc.cfg = cfg;
    if (is_default)
        state->default_acc = id;
    pj_log(4, kPjsuaAccSender, "Account %s added with id %d", cfg.id.c_str(), id);
    if (cfg.register_on_acc_add && !cfg.reg_uri.empty()) {
        const pj_status_t status = pjsua_acc_set_registration(id, true, false);
        if (status != PJ_SUCCESS) {
            pj_log(2, kPjsuaAccSender, "Unable to register account %d: %s", id, pj_status_text(status));
            invalidate(id);
            return status;
        }
    }
    if (acc_id)
        *acc_id = id;
    return PJ_SUCCESS;
}

// PJ_SUCCESS means the request was sent; its outcome arrives in regc_cb. A waiting retry is
// cancelled first, as this request replaces it. With force_release the old connection is shut down
// and the client freed: renewing then builds a new client, while un-registering finds none and
// returns PJ_EINVALIDOP without sending.
pj_status_t pjsua_acc_set_registration(pjsua_acc_id acc_id, bool renew, bool force_release)
{
    PjsuaLockGuard guard;
    PjsuaAccount *acc = account(acc_id);
    if (!pjsua_check_thread("pjsua_acc_set_registration"))
        return PJ_EINVALIDOP;
    if (!acc)
        return PJ_EINVAL;
    pj_log(4, kPjsuaAccSender, "Acc %d: setting %sregistration..", acc_id, renew ? "" : "un");
    cancel_auto_rereg(*acc);
    if (force_release) {
        update_keep_alive(*acc, false);
        if (acc->regc) {
            release_regc_transport(*acc->regc, "pjsua_acc_set_registration");
            acc->regc.reset();
        } else {
            pj_log(4, kPjsuaAccSender, "pjsua_acc_set_registration: force_release, regc is NULL");
        }
    }
    pj_status_t status = PJ_SUCCESS;
    if (renew) {
        if (!acc->regc)
            acc->regc = regc_create(acc_id, acc->cfg);
        status = acc->regc ? acc->regc->sendRegister(true) : PJ_EINVAL;
    } else {
        if (!acc->regc) {
            pj_log(3, kPjsuaAccSender, "Currently not registered");
            return PJ_EINVALIDOP;
        }
        status = acc->regc->sendUnregister();
        update_keep_alive(*acc, false);
    }
    if (status != PJ_SUCCESS) {
        pj_log(2, kPjsuaAccSender, "Acc %d: unable to send %sregistration: %s", acc_id, renew ? "" : "un",
            pj_status_text(status));
        return status;
    }
    pj_log(4, kPjsuaAccSender, "Acc %d: %s sent", acc_id, renew ? "Registration" : "Unregistration");
    pj_log(4, kPjsuaAccSender, "set_registration acc->ka_timer.id is %d, pointer = %p", acc->ka_timer ? 1 : 0,
        static_cast<void *>(acc));
    return PJ_SUCCESS;
}

pj_status_t pjsua_acc_del(pjsua_acc_id acc_id)
{
    PjsuaLockGuard guard;
    PjsuaAccount *acc = account(acc_id);
    if (!pjsua_check_thread("pjsua_acc_del"))
        return PJ_EINVALIDOP;
    if (!acc)
        return PJ_EINVAL;
    pj_log(4, kPjsuaAccSender, "Deleting account %d..", acc_id);
    cancel_auto_rereg(*acc);
    if (acc->regc) {
        if (pjsua_acc_set_registration(acc_id, false, false) == PJ_SUCCESS) {
            // Moving the client out of the slot keeps invalidate below from freeing it while the
            // answer is awaited.
            retire_regc(std::move(acc->regc));
        } else {
            // No un-REGISTER could go out: closing the connection ends the binding on the server.
            release_regc_transport(*acc->regc, "pjsua_acc_del");
            acc->regc.reset();
        }
    }
    invalidate(acc_id);
    pj_log(4, kPjsuaAccSender, "Account id %d deleted", acc_id);
    return PJ_SUCCESS;
}

// Sends no un-REGISTER. The forced release closes the connection and frees the client, after which
// pjsua_acc_set_registration reports PJ_EINVALIDOP; that result is expected and ignored.
pj_status_t pjsua_acc_del_quietly(pjsua_acc_id acc_id)
{
    PjsuaLockGuard guard;
    PjsuaAccount *acc = account(acc_id);
    if (!pjsua_check_thread("pjsua_acc_del_quietly"))
        return PJ_EINVALIDOP;
    if (!acc)
        return PJ_EINVAL;
    pj_log(4, kPjsuaAccSender, "Removing account %d quietly...", acc_id);
    update_keep_alive(*acc, false);
    pj_log(4, kPjsuaAccSender, "Removing account quietly 111 acc->ka_timer.id is set to PJ_FALSE");
    pj_log(4, kPjsuaAccSender, "Removing account quietly 111 ka_transport is set to NULL");
    cancel_auto_rereg(*acc);
    if (acc->regc)
        pjsua_acc_set_registration(acc_id, false, true);
    invalidate(acc_id);
    pj_log(4, kPjsuaAccSender, "Account id %d removed quietly", acc_id);
    return PJ_SUCCESS;
}

// Switching off also drops a retry already waiting. Switching on schedules nothing by itself and
// takes effect at the next failure or disconnect.
pj_status_t pjsua_acc_set_reg_retry(pjsua_acc_id acc_id, bool enabled)
{
    PjsuaLockGuard guard;
    PjsuaAccount *acc = account(acc_id);
    if (!acc)
        return PJ_EINVAL;
    acc->cfg.reg_retry_enabled = enabled;
    if (!enabled)
        cancel_auto_rereg(*acc);
    return PJ_SUCCESS;
}

bool pjsua_acc_is_valid(pjsua_acc_id acc_id)
{
    PjsuaLockGuard guard;
    return account(acc_id) != nullptr;
}

pjsua_acc_id pjsua_acc_get_default()
{
    PjsuaLockGuard guard;
    return pjsua_state() ? pjsua_state()->default_acc : PJSUA_INVALID_ID;
}

void pjsua_acc_on_transport_disconnected(SipTcpTransport &tp, pj_status_t reason)
{
    PjsuaLockGuard guard;
    PjsuaState *state = pjsua_state();
    if (!state)
        return;
    pj_log(4, kPjsuaAccSender, "Disconnected notification for transport %s:%d (%s)", tp.remoteHost().c_str(),
        int(tp.remotePort()), pj_status_text(reason));
    for (pjsua_acc_id id = 0; id < PJSUA_MAX_ACC; ++id) {
        PjsuaAccount &acc = state->acc[id];
        if (!acc.valid || !acc.cfg.reg_retry_interval || !acc.regc || acc.regc->transport().get() != &tp)
            continue;
        acc.regc->releaseTransport();
        update_keep_alive(acc, false);
        // acc is not used after this callback, and schedule_reregistration looks the account up
        // again, so the application may delete the account here.
        if (state->ua_cfg.cb.on_reg_tp_disconnected)
            state->ua_cfg.cb.on_reg_tp_disconnected(id);
        pj_log(4, kPjsuaAccSender, "schedule_reregistration after disconnected notification for transport");
        schedule_reregistration(id);
    }
}

// Returns the longest unreg_timeout among the accounts whose un-REGISTER was sent, or 0 if there
// were none: timeouts of 2 and 4 give 4. The state must exist, as it is not checked here.
unsigned pjsua_acc_unregister_all()
{
    PjsuaState *state = pjsua_state();
    unsigned wait = 0;
    for (pjsua_acc_id id = 0; id < PJSUA_MAX_ACC; ++id) {
        PjsuaAccount &acc = state->acc[id];
        if (!acc.valid || !acc.regc)
            continue;
        cancel_auto_rereg(acc);
        if (pjsua_acc_set_registration(id, false, false) == PJ_SUCCESS)
            wait = std::max(wait, acc.cfg.unreg_timeout);
    }
    return wait;
}

bool pjsua_acc_unregistrations_pending()
{
    PjsuaState *state = pjsua_state();
    for (const PjsuaAccount &acc : state->acc) {
        if (acc.valid && acc.regc && acc.regc->isBusy())
            return true;
    }
    for (const auto &regc : state->retiring) {
        if (regc->isBusy())
            return true;
    }
    return false;
}

// Frees the accounts and the retiring clients without sending an un-REGISTER from here.
void pjsua_acc_destroy_all()
{
    PjsuaState *state = pjsua_state();
    for (pjsua_acc_id id = 0; id < PJSUA_MAX_ACC; ++id) {
        if (state->acc[id].valid)
            invalidate(id);
    }
    state->retiring.clear();
}

std::shared_ptr<SipTcpTransport> pjsua_acc_transport(pjsua_acc_id acc_id)
{
    PjsuaAccount *acc = account(acc_id);
    if (!acc || !acc->regc)
        return nullptr;
    auto tp = acc->regc->transport();
    // A connection with a close reason already set does not count, even if its state is still
    // Connected, so no new call is put on it.
    if (tp && tp->state() == SipTcpTransport::State::Connected && tp->closeReason() == PJ_SUCCESS)
        return tp;
    return nullptr;
}

SipInvSession::Local pjsua_acc_local(pjsua_acc_id acc_id)
{
    SipInvSession::Local local;
    PjsuaAccount *acc = account(acc_id);
    if (!acc)
        return local;
    local.identity = acc->cfg.id;
    local.userId
        = acc->cfg.cred_info.empty() ? pjsip_uri_user(acc->cfg.id) : acc->cfg.cred_info.front().username;
    local.userAgent = pjsua_state()->ua_cfg.user_agent;
    return local;
}
