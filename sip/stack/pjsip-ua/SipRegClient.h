#pragma once

// The registration client: sends REGISTER for one identity to one registrar over the transport
// manager's TCP connection, answers digest challenges, refreshes the binding before it expires and
// un-registers. Every REGISTER and un-REGISTER carries the process-wide "NetState" and "DeviceId"
// headers. Used with the endpoint's lock held; results go to the callback on the same terms.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sip/stack/pjlib/StackTimerHeap.h"
#include "sip/stack/pjlib/pj_types.h"
#include "sip/stack/pjsip/SipDigest.h"
#include "sip/stack/pjsip/SipTransportManager.h"

// Process-wide registration values, kept for the life of the process across stack restarts.
void pjsip_regc_set_network_type(int type);
int pjsip_regc_get_network_type();
void pjsip_regc_set_register_expire(int seconds);
int pjsip_regc_get_register_expire();
// Cut at 511 characters.
pj_status_t pjsip_regc_set_device_id(const char *text);
std::string pjsip_regc_get_device_id();
// The "NetState" value for a network type: "1" … "4", else "0".
const char *pjsip_regc_net_state_text(int type);

struct pjsip_cred_info
{
    std::string realm = "*"; // "*" answers any realm
    std::string scheme = "digest";
    std::string username;
    std::string data; // the plain password
};

class SipRegClient;

struct pjsip_regc_cbparam
{
    SipRegClient *regc = nullptr;
    pj_status_t status = PJ_SUCCESS; // not PJ_SUCCESS: the request never got a final response
    int code = 0;
    std::string reason;
    int expiration = 0; // granted seconds; kNoExpiration for failures
    int contact_cnt = 0;
    bool unregistration = false;
};

class SipRegClient
{
public:
    static constexpr int kNoExpiration = 0x1FFFFFFF;
    // The refresh goes out this long before the binding expires.
    static constexpr int kDelayBeforeRefreshSec = 5;
    static constexpr int kMaxStaleRetries = 3;

    struct Config
    {
        std::string registrarUri; // "sip:host:port;transport=tcp"
        std::string identity; // From and To, "Name<sip:user@host;transport=tcp>"
        std::string userId; // the user part of the Contact
        std::string userAgent;
        int expires = 800;
        std::vector<pjsip_cred_info> credentials;
    };
    using Callback = std::function<void(const pjsip_regc_cbparam &param)>;

    SipRegClient(SipTransportManager &manager, Config config, Callback callback);
    ~SipRegClient();
    SipRegClient(const SipRegClient &) = delete;
    SipRegClient &operator=(const SipRegClient &) = delete;

    // Parses the registrar URI; false when it names no host.
    bool isValid() const { return !m_host.empty(); }
    // REGISTER with the configured expiry; with autoreg the binding is refreshed before it expires.
    pj_status_t sendRegister(bool autoreg);
    // REGISTER with Expires 0.
    pj_status_t sendUnregister();

    // The connection of the last request; released by the account layer when it is lost.
    std::shared_ptr<SipTcpTransport> transport() const { return m_transport; }
    void releaseTransport() { m_transport.reset(); }
    bool isBusy() const { return m_pending != nullptr || m_connecting; }
    const Config &config() const { return m_config; }
    // A client being retired hands its last result to someone else.
    void setCallback(Callback callback) { m_callback = std::move(callback); }

private:
    osip_message_t *build(int expires, const SipTcpTransport &tp);
    pj_status_t send(int expires);
    void onTransaction(int type, osip_transaction_t *tr, osip_message_t *msg);
    void onFinal(int code, const std::string &reason, osip_message_t *response);
    int grantedExpiration(osip_message_t *response, int *contactCount) const;
    const pjsip_cred_info *credentialsFor(const std::string &realm) const;
    void scheduleRefresh(int expiration);
    void cancelRefresh();
    void report(pj_status_t status, int code, const std::string &reason, int expiration, int contacts);
    // A request that could not even reach the wire fails later, on the worker, as a transport error
    // would.
    void reportLater(pj_status_t status, int expires);

    SipTransportManager &m_manager;
    Config m_config;
    Callback m_callback;
    std::string m_host;
    std::uint16_t m_port = 5060;
    std::string m_callId;
    std::string m_fromTag;
    unsigned m_cseq = 0;
    std::shared_ptr<SipTcpTransport> m_transport;
    osip_transaction_t *m_pending = nullptr;
    bool m_connecting = false; // a request waits for its connection
    int m_pendingExpires = 0;
    bool m_autoreg = false;
    // The last challenge, reused for refreshes with a growing nonce count.
    bool m_haveChallenge = false;
    SipDigest::Challenge m_challenge;
    unsigned m_nonceCount = 0;
    int m_authRetries = 0;
    StackTimerHeap::Id m_refreshTimer = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
