// The wrapper's account: login and logout, the registration results, and the re-registration that
// follows network and application-state changes.
#include <cstring>

#include "sip/CPjsua.h"
#include "sip/CPjsuaInternal.h"
#include "sip/stack/pjsip/SipTcpTransport.h"
#include "sip/stack/pjsua-lib/pjsua.h"

namespace {

constexpr const char *kCPjsuaAccountSender = "CPjsua";
// Together with the terminator this fits the 256-byte name fields that copyText fills, so a text
// that passed the checks is stored whole.
constexpr std::size_t kAccountTextMax = 255;

// The last login's texts (the password goes only into the account configuration).
struct LoginCopies
{
    // Rewritten under the lock by each login that passes the argument checks. The account's URIs
    // are built from these copies.
    std::string userId;
    std::string server;
    std::string displayName;
} g_login;

// Decides between registering and un-registering throughout this code. NetworkFlagNone and
// NetworkFlagWwanNoFreeCalls are not listed, so they give false.
bool isRegistrable(int type)
{
    return type == NetworkFlagWifi || type == NetworkFlagWwanFreeCalls || type == NetworkFlag2G;
}

// Null and the empty text both count as absent. This test has to come before the length checks,
// which would dereference a null pointer.
bool present(const char *text)
{
    return text && *text;
}

// Texts that go into a SIP URI or header must not be able to break out of it.
bool fitsUri(const char *text)
{
    // The semicolon would start a URI parameter and the at sign would move the host: "bob" passes,
    // "bob;x=1" does not.
    return std::strlen(text) <= kAccountTextMax && !std::strpbrk(text, "<>\"@;, \t\r\n");
}

bool fitsServer(const char *text)
{
    // The slash is refused as well, while a colon passes, so "host:5060" is accepted as a server
    // with its port.
    return std::strlen(text) <= kAccountTextMax && !std::strpbrk(text, "<>\"@;, \t\r\n/");
}

bool fitsDisplayName(const char *text)
{
    // Looser than fitsUri: spaces, commas and even an empty name pass. Quotes, angle brackets and
    // line breaks are refused because the name stands directly before the bracketed address.
    return std::strlen(text) <= kAccountTextMax && !std::strpbrk(text, "<>\"\r\n");
}

void copyText(char (&dest)[256], const char *text)
{
    // strncpy writes no terminator when the text fills the count, hence the explicit one below.
    // For a shorter text it zeroes the rest, so nothing of a longer earlier name remains.
    std::strncpy(dest, text, sizeof dest - 1);
    dest[sizeof dest - 1] = '\0';
}

} // namespace

// Adds the single account. The display name may be empty but not null, while the other three must
// have content. Success means only that the account was added; the registration result comes later
// through onRegState.
int CPjsua::userLogin(const char *userId, const char *password, const char *server, const char *displayName)
{
    if (!present(userId) || !present(password) || !present(server) || !displayName)
        return SUA_MISSING_ARGUMENT;
    if (!fitsUri(userId) || std::strlen(password) > kAccountTextMax || !fitsServer(server)
        || !fitsDisplayName(displayName))
        return SUA_MISSING_ARGUMENT;
    threadCheck();
    PjsuaLockGuard guard;
    // accId stays negative until the stack has accepted the account, so the flag covers the time
    // between. A second login has to wait for a logout.
    if (accState.accId >= 0 || m_loginInProgress)
        return SUA_ACCOUNT_EXISTS;
    m_loginInProgress = true;
    g_login = { userId, server, displayName };

    const std::string suffix = uriTransportSuffix();
    pjsua_acc_config cfg;
    // With name Ann, user u1, server host and an empty suffix this gives Ann<sip:u1@host>. An
    // empty name leaves just the bracketed address.
    cfg.id = g_login.displayName + "<sip:" + g_login.userId + "@" + g_login.server + suffix + ">";
    cfg.reg_uri = "sip:" + g_login.server + suffix;
    // Parts that each fit can still be too long together: a name and a user of 200 characters each
    // exceed 255. The flag is cleared by hand here, otherwise later logins would be refused.
    if (cfg.id.size() > kAccountTextMax || cfg.reg_uri.size() > kAccountTextMax) {
        m_loginInProgress = false;
        return SUA_MISSING_ARGUMENT;
    }
    cfg.reg_timeout = kRegisterExpirySec;
    cfg.unreg_timeout = 10;
    pjsip_cred_info cred;
    // The wildcard realm lets the credentials answer a digest challenge whatever realm the server
    // names.
    cred.realm = "*";
    cred.scheme = "digest";
    cred.username = userId;
    cred.data = password;
    cfg.cred_info = { cred };
    cfg.ka_interval = 1;
    cfg.reg_retry_interval = 30;
    cfg.reg_first_retry_interval = 1;
    // A call in progress outlives a failed registration.
    cfg.drop_calls_on_reg_fail = false;
    // A lost connection is registered again along the stack's retry schedule whatever the window's
    // state: a desktop program in the background is never suspended, and its user, busy in another
    // window, is still to be reached.
    cfg.reg_retry_enabled = true;
    // A service being restarted refuses the connection until it listens again: the account tries each
    // second meanwhile, so that it is registered about a second after the service is back, for as long
    // as a slow start may take; a server that goes on refusing is tried along the schedule again.
    cfg.reg_refused_retries = kRefusedRegistrationRetries;
    // On a network that is not registrable the account is added silently, and a later network
    // change sends the first REGISTER.
    cfg.register_on_acc_add = isRegistrable(m_networkType);

    pjsua_acc_id id = PJSUA_INVALID_ID;
    const pj_status_t status = pjsua_acc_add(cfg, true, &id);
    // State is filled in only on success. After a failure accId is still negative, so the login
    // can simply be repeated.
    if (status == PJ_SUCCESS) {
        copyText(accState.domainName, server);
        copyText(accState.userName, userId);
        accState.accId = id;
        accState.registered = 0;
        accState.busy = 0;
        setProcessingCallId(-1);
        accState.processingIncomingCallId = -1;
        pj_log(4, kCPjsuaAccountSender, "User added, acc_cfg.id : %.*s", int(cfg.id.size()), cfg.id.c_str());
    }
    m_loginInProgress = false;
    return status == PJ_SUCCESS ? SUA_SUCCESS : SUA_ACCOUNT_ADD_FAILED;
}

// True only after onRegState has seen a successful answer; an account whose REGISTER is still
// pending gives false.
bool CPjsua::isUserRegistered()
{
    threadCheck();
    PjsuaLockGuard guard;
    return accState.accId >= 0 && accState.registered == 1;
}

int CPjsua::userLogout()
{
    return deleteAccount(false);
}

int CPjsua::userDelQuietly()
{
    return deleteAccount(true);
}

// Common path of logout and quiet deletion, which differ only in the stack function that removes
// the account.
int CPjsua::deleteAccount(bool quietly)
{
    threadCheck();
    PjsuaLockGuard guard;
    if (accState.accId < 0)
        return SUA_NO_ACCOUNT;
    // The result is ignored: having no call is normal here, and a hangup that times out must not
    // block the deletion. endCall takes the lock again, so the lock has to be re-entrant.
    endCall();
    const pj_status_t status
        = quietly ? pjsua_acc_del_quietly(accState.accId) : pjsua_acc_del(accState.accId);
    // The account id is kept on failure so that the deletion can be tried again, although the call
    // has already been told to end.
    if (status != PJ_SUCCESS)
        return SUA_ACCOUNT_DEL_FAILED;
    accState.registered = 0;
    accState.busy = 0;
    setProcessingCallId(-1);
    accState.processingIncomingCallId = -1;
    accState.accId = -1;
    accState.userName[0] = '\0';
    return SUA_SUCCESS;
}

// Turns a REGISTER result into the registered flag. The decision is made under the lock and the
// delegate is told after it is released.
void CPjsua::onRegState(int accId, const pjsua_reg_info *info)
{
    if (!info || !info->cbparam)
        return;
    const pjsip_regc_cbparam &rp = *info->cbparam;
    pj_log(5, kCPjsuaAccountSender, "onRegState: acc_id=%d, code=%d", accId, rp.code);
    bool report = false;
    {
        PjsuaLockGuard guard;
        // Results for another account are dropped, but while no id is stored they pass.
        if (accId != accState.accId && accState.accId >= 0)
            return;
        // A 2xx answer with expiration 0 confirms an un-registration. So 200 with 3600 sets the
        // flag, while 200 with 0 and 401 both clear it.
        if (rp.code / 100 == 2 && rp.expiration > 0) {
            accState.registered = 1;
            pjsua_ka_reset();
            pj_log(4, kCPjsuaAccountSender,
                "Account %d registered OK: rp->code = %d, rp->expiration = %d, rp->contact_cnt = %d", accId,
                rp.code, rp.expiration, rp.contact_cnt);
        } else {
            accState.registered = 0;
            pj_log(4, kCPjsuaAccountSender,
                "Account %d registered failed: rp->code = %d, rp->expiration = %d, rp->contact_cnt = %d",
                accId, rp.code, rp.expiration, rp.contact_cnt);
        }
        // During a call only 200 and 401 matter to the app; un-registration results never do.
        report = callbackDelegate() && rp.expiration != 0
            && (accState.busy == 0 || rp.code == 401 || rp.code == 200);
    }
    if (report) {
        const int code = rp.code;
        notifyDelegate([code](PjsuaCallback &delegate) { delegate.onRegisterStateNotify(code); });
    }
}

// Sends nothing itself. Clearing the flag makes the next network check register again instead of
// taking the old registration as valid.
void CPjsua::onRegTpDisconnected(int accId)
{
    {
        PjsuaLockGuard guard;
        if (accId == accState.accId)
            accState.registered = 0;
    }
    pj_log(5, kCPjsuaAccountSender, "<<onRegTpDisconnected set user unregistered>>");
}

void CPjsua::setNetworkType(int type)
{
    threadCheck();
    pj_log(5, kCPjsuaAccountSender, "curNetworkType = %d", type);
    PjsuaLockGuard guard;
    // Stored before the two calls at the end, because setSilk16kPriority reads this member to
    // choose the codec priority.
    m_networkType = type;
    pjsip_regc_set_network_type(type);
    setSilk16kPriority(true);
    applyOptionsKeepAlive();
}

// Picks the keep-alive and expiry pair from m_background, which therefore has to be up to date
// before this is called.
void CPjsua::applyOptionsKeepAlive()
{
    if (m_background) {
        pjsua_set_ka_interval(kBackgroundOptionsIntervalSec, false);
        pjsip_regc_set_register_expire(kBackgroundRegisterExpireSec);
    } else {
        pjsua_set_ka_interval(kForegroundOptionsIntervalSec, false);
        pjsip_regc_set_register_expire(kForegroundRegisterExpireSec);
    }
}

void CPjsua::setSilk16kPriority(bool allowed)
{
    // Wide-band speech only where the network can carry it.
    const int priority = allowed && m_networkType == NetworkFlagWifi ? 255 : 0;
    // In pjsua priority 0 disables a codec and 255 puts it first. A call to a "meet_" peer passes
    // false and gets 0 even on Wi-Fi; the next network check restores it.
    pjsua_codec_set_priority("silk/16000", priority);
}

// True refreshes the registration, false removes it. Neither the lock nor the account id is
// checked here, so callers do both first.
int CPjsua::reRegister(bool renew)
{
    return pjsua_acc_set_registration(accState.accId, renew, true);
}

// Returns what the app should warn about during a call: 0 for nothing, 1 for a move to
// NetworkFlagWwanFreeCalls, 2 for a move to a network that may cost money.
int CPjsua::onIPchanged(int type)
{
    PjsuaLockGuard guard;
    if (type < 0)
        return 0;
    // Read before setNetworkType overwrites it; the warning below depends on where the change
    // started.
    const int oldType = m_networkType;
    threadCheck();
    pj_log(4, kCPjsuaAccountSender, "onIPchanged: IP change..network from %d to %d", oldType, type);
    setNetworkType(type);
    if (accState.accId < 0)
        return 0;
    accState.registered = 0;
    // During a call the registration is renewed whatever the new type. Wi-Fi to 2G, for example,
    // registers again and returns 2, while a change between two mobile types returns 0.
    if (accState.busy == 1 && accState.processingCallId >= 0) {
        int result = 0;
        if (oldType == NetworkFlagNone || oldType == NetworkFlagWifi) {
            if (type == NetworkFlagWwanFreeCalls) {
                result = 1;
                pj_log(5, kCPjsuaAccountSender, "<<notify app level wwan_network warning during call>>");
            } else if (type == NetworkFlagWwanNoFreeCalls || type == NetworkFlag2G) {
                result = 2;
                pj_log(5, kCPjsuaAccountSender, "<<notify app level wwan_network charge warning during call>>");
            }
        }
        reRegister(true);
        return result;
    }
    // With no call, an unsuitable network leads to un-registration instead.
    if (reRegister(isRegistrable(type)) != PJ_SUCCESS)
        pj_log(2, kCPjsuaAccountSender, "onIPchanged: pjsua_acc_set_registration(0) error");
    pj_log(4, kCPjsuaAccountSender, "onIPchanged: IP change done.");
    return 0;
}

void CPjsua::checkNetworkConnections(int type)
{
    recheck(type, "checkNetworkConnections", true);
}

// Same check as checkNetworkConnections, but without asking for an immediate TCP keep-alive when
// the registration still holds.
void CPjsua::onKeepAliveTimeOut(int type)
{
    recheck(type, "checkNetworkConnections", false);
}

// Has three outcomes: un-register when the line is free and the network unsuitable, only refresh
// the keep-alive when nothing changed, otherwise register again.
void CPjsua::recheck(int type, const char *name, bool askTcpKeepAlive)
{
    PjsuaLockGuard guard;
    if (type < 0)
        return;
    const int oldType = m_networkType;
    threadCheck();
    pj_log(4, kCPjsuaAccountSender, "%s: ..network from %d to %d", name, oldType, type);
    setNetworkType(type);
    if (accState.accId < 0)
        return;
    // A call holds off un-registration: moving to NetworkFlagWwanNoFreeCalls during one ends in
    // the last branch and registers again.
    const bool lineFree = accState.busy == 0 || accState.processingCallId < 0;
    const bool stillRegistered = accState.registered == 1 && type == oldType;
    if (lineFree && !isRegistrable(type)) {
        accState.registered = 0;
        if (reRegister(false) != PJ_SUCCESS)
            pj_log(2, kCPjsuaAccountSender, "checkNetworkConnections: pjsua_acc_set_registration(0) error");
    } else if (stillRegistered) {
        pjsua_ka_reset();
        if (askTcpKeepAlive)
            pjsip_tcp_send_ka_now();
    } else {
        accState.registered = 0;
        reRegister(true);
    }
    if (lineFree)
        pj_log(4, kCPjsuaAccountSender, "checkNetworkConnections: Done.");
}

// The delayed check after a call. It works from the stored network type and catches up on what was
// put off: un-registering on an unsuitable network, or registering again if the flag was lost.
void CPjsua::innerCheckNetworkConnections()
{
    PjsuaLockGuard guard;
    const int type = m_networkType;
    threadCheck();
    pj_log(4, kCPjsuaAccountSender, "innerCheckNetworkConnections: network type: %d ", type);
    applyOptionsKeepAlive();
    setSilk16kPriority(true);
    if (accState.accId < 0)
        return;
    if (isRegistrable(type)) {
        if (accState.registered == 0)
            reRegister(true);
    } else {
        accState.registered = 0;
        if (reRegister(false) != PJ_SUCCESS)
            pj_log(2, kCPjsuaAccountSender, "checkNetworkConnections: pjsua_acc_set_registration(0) error");
    }
    pj_log(4, kCPjsuaAccountSender, "checkNetworkConnections: Done.");
}

void CPjsua::startDelayedNetworkCheck()
{
    // On the stack's timer heap, under its lock: it dies with the stack, and a wrapper being torn
    // down is never reached from here.
    pjsua_schedule_timer(kDelayedNetworkCheckMs, [] {
        if (CPjsua *self = sua_existing_instance())
            self->innerCheckNetworkConnections();
    });
}

void CPjsua::appDidEnterBackgroundNotify()
{
    {
        PjsuaLockGuard guard;
        // Set first and kept, so that later network changes go on choosing the background
        // intervals.
        m_background = true;
        pjsip_tcp_set_ka_timeout(kBackgroundKaTimeoutSec);
        pjsua_set_ka_timeout(kBackgroundKaTimeoutSec);
        pjsip_tcp_send_ka_now();
        pjsip_regc_set_register_expire(kBackgroundRegisterExpireSec);
        pjsua_set_ka_interval(kBackgroundOptionsIntervalSec, true);
    }
    pj_log(5, kCPjsuaAccountSender, "appDidEnterBackgroundNotify");
}

// Expects the lock to be held. The flag is cleared before checkNetworkConnections, which reaches
// applyOptionsKeepAlive and would otherwise set the background intervals again.
void CPjsua::enterForeground(int type)
{
    m_background = false;
    pjsip_tcp_set_ka_timeout(kForegroundKaTimeoutSec);
    pjsua_set_ka_timeout(kForegroundKaTimeoutSec);
    checkNetworkConnections(type);
    if (isInCall())
        setSpeakerOn(m_speakerOn);
}

void CPjsua::appWillEnterForegroundNotify(int type)
{
    {
        PjsuaLockGuard guard;
        enterForeground(type);
    }
    pj_log(5, kCPjsuaAccountSender, "appWillEnterForegroundNotify : netWorkType = %d", type);
}

void CPjsua::appDidBecomeActiveNotify(int type)
{
    {
        PjsuaLockGuard guard;
        // If appWillEnterForegroundNotify has already cleared the flag, only a changed network
        // type causes another check.
        if (AppHooks::instance().isApplicationActive() && m_background)
            enterForeground(type);
        else if (type != m_networkType)
            checkNetworkConnections(type);
    }
    pj_log(5, kCPjsuaAccountSender, "appDidBecomeActiveNotify : netWorkType = %d", type);
}

// Returns a copy taken under the lock, so its fields belong together but may be out of date once
// the caller reads them.
_AccountState CPjsua::accountState()
{
    PjsuaLockGuard guard;
    return accState;
}
