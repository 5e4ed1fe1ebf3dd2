#pragma once

// One INVITE session over the transport manager's TCP connection: the dialog (tags, remote target,
// CSeq), the initial INVITE as caller or callee with provisional and final responses, the ACK for a
// 2xx (built here with a fresh branch; oSIP's client transaction acknowledges other finals itself),
// CANCEL and 487, BYE either way, and re-INVITEs carrying new offers, with 491 on glare. Used with
// the endpoint's lock held; the callbacks run on the same terms and may not destroy the session.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sip/stack/pjlib/StackTimerHeap.h"
#include "sip/stack/pjlib/pj_types.h"
#include "sip/stack/pjmedia/sdp_neg.h"
#include "sip/stack/pjsip/SipTransportManager.h"

enum pjsip_inv_state {
    PJSIP_INV_STATE_NULL = 0,
    PJSIP_INV_STATE_CALLING = 1,
    PJSIP_INV_STATE_INCOMING = 2,
    PJSIP_INV_STATE_EARLY = 3,
    PJSIP_INV_STATE_CONNECTING = 4,
    PJSIP_INV_STATE_CONFIRMED = 5,
    PJSIP_INV_STATE_DISCONNECTED = 6,
};
const char *pjsip_inv_state_name(pjsip_inv_state state);

enum pjsip_role_e { PJSIP_ROLE_UAC = 0, PJSIP_ROLE_UAS = 1 };

// Extra headers of a request or response, in order.
using pjsip_hdr_list = std::vector<std::pair<std::string, std::string>>;

// The user part of a SIP URI text: after "sip:" up to "@"; empty when there is none.
std::string pjsip_uri_user(const std::string &uriText);
// Whether a header name and value may be written into a message as they are: within the size
// limits of sip_limits.h, a token name, and a value without line breaks or NUL.
bool pjsip_hdr_is_safe(const std::string &name, const std::string &value);
// PJ_ETOOBIG, with a log line from sender naming the header, when a header of the list is over the
// size limits: the request that would carry it is refused rather than sent without it.
pj_status_t pjsip_hdr_list_fits(const pjsip_hdr_list &headers, const char *sender);

class SipInvSession
{
public:
    struct Local
    {
        std::string identity; // "Name<sip:user@server;transport=tcp>"
        std::string userId; // the Contact's user part
        std::string userAgent;
    };
    struct Callbacks
    {
        std::function<void()> onStateChanged;
        // A new offer inside the running session; returns the answer, nothing to refuse it with 488.
        std::function<std::optional<pjmedia_sdp_session>(const pjmedia_sdp_session &offer)> onRxOffer;
        // Offer and answer are both known (after the initial exchange and after each re-INVITE).
        std::function<void()> onMediaUpdate;
        // The connection the session's owner uses now (the account's, after a network change), or
        // none; asked when the session's own connection has gone.
        std::function<std::shared_ptr<SipTcpTransport>()> currentTransport;
    };

    // A 2xx never acknowledged, a CANCEL never answered with the INVITE's final: the session ends
    // after this long, as a transaction over an unreliable transport would.
    static constexpr int kGuardMs = 32000;

    static std::unique_ptr<SipInvSession> createUac(SipTransportManager &manager,
        std::shared_ptr<SipTcpTransport> tp, Local local, std::string targetUri, Callbacks callbacks);
    // From an INVITE that starts a dialog, with its server transaction.
    static std::unique_ptr<SipInvSession> createUas(SipTransportManager &manager, SipEndpoint::Route route,
        osip_transaction_t *tr, osip_message_t *invite, Local local, Callbacks callbacks);
    ~SipInvSession();
    SipInvSession(const SipInvSession &) = delete;
    SipInvSession &operator=(const SipInvSession &) = delete;

    pj_status_t sendInvite(const pjmedia_sdp_session &offer, const pjsip_hdr_list &headers);
    // Callee: 1xx, 2xx (with the answer) or a final refusal.
    pj_status_t answer(
        int code, const char *reason, const pjmedia_sdp_session *sdp, const pjsip_hdr_list &headers = {});
    // CANCEL before the caller's final response, a refusal with code before the callee's, else BYE.
    // With no connection left to carry the request, the session ends here without it.
    pj_status_t hangup(int code, const pjsip_hdr_list &headers = {});
    // A re-INVITE with a new offer; PJ_EPENDING while another offer is being exchanged.
    pj_status_t reinvite(const pjmedia_sdp_session &offer, const pjsip_hdr_list &headers = {});

    // From the owner, for requests of this session's dialog.
    void onRequest(int type, osip_transaction_t *tr, osip_message_t *request);
    void onAck(osip_message_t *ack);
    static std::string callIdOf(const osip_message_t *msg);

    pjsip_inv_state state() const { return m_state; }
    pjsip_role_e role() const { return m_role; }
    int lastStatus() const { return m_lastStatus; }
    const std::string &lastReason() const { return m_lastReason; }
    const std::string &callId() const { return m_callId; }
    const std::string &localInfo() const { return m_localInfo; }
    const std::string &localContact() const { return m_localContact; }
    const std::string &remoteInfo() const { return m_remoteInfo; }
    const std::string &remoteContact() const { return m_remoteContact; }
    const std::optional<pjmedia_sdp_session> &localSdp() const { return m_localSdp; }
    const std::optional<pjmedia_sdp_session> &remoteSdp() const { return m_remoteSdp; }
    // The offer of the initial INVITE (callee), when it carried one.
    const std::optional<pjmedia_sdp_session> &initialOffer() const { return m_initialOffer; }
    bool isOfferPending() const { return m_reinviteTr != nullptr; }
    std::shared_ptr<SipTcpTransport> transport();

private:
    SipInvSession(SipTransportManager &manager, Local local, Callbacks callbacks);

    osip_message_t *newRequest(const char *method, unsigned cseq, const std::string &branch);
    osip_message_t *newResponse(const osip_message_t *request, int code, const char *reason);
    void addBody(osip_message_t *msg, const pjmedia_sdp_session *sdp);
    static void addHeaders(osip_message_t *msg, const pjsip_hdr_list &headers);
    pj_status_t sendInDialog(osip_message_t *msg, bool invite);
    void sendAck(unsigned cseq);
    void sendCancel();
    void onClientEvent(int type, osip_transaction_t *tr, osip_message_t *msg);
    void onInviteResponse(int type, osip_message_t *msg);
    void onReinviteResponse(int type, osip_message_t *msg);
    void onReinvite(osip_transaction_t *tr, osip_message_t *request);
    void learnRemote(const osip_message_t *response);
    bool takeRemoteSdp(const osip_message_t *msg);
    void setState(pjsip_inv_state state, int code = 0, const std::string &reason = {});
    void armGuard(std::function<void()> fn);
    void cancelGuard();
    void forgetTransactions();

    SipTransportManager &m_manager;
    Local m_local;
    Callbacks m_callbacks;
    pjsip_role_e m_role = PJSIP_ROLE_UAC;
    pjsip_inv_state m_state = PJSIP_INV_STATE_NULL;
    int m_lastStatus = 0;
    std::string m_lastReason;
    SipEndpoint::Route m_route = 0;
    std::shared_ptr<SipTcpTransport> m_tp;

    std::string m_callId;
    std::string m_localTag;
    std::string m_remoteTag;
    std::string m_localHdr; // From of our requests, without its tag
    std::string m_remoteHdr; // To of our requests, without its tag
    std::string m_targetUri; // Request-URI of our in-dialog requests
    std::string m_localInfo;
    std::string m_localContact;
    std::string m_remoteInfo;
    std::string m_remoteContact;
    unsigned m_localCseq = 0;
    unsigned m_inviteCseq = 0;

    osip_message_t *m_invite = nullptr; // the caller's initial INVITE as sent, for CANCEL
    osip_transaction_t *m_inviteTr = nullptr; // caller's initial INVITE
    osip_transaction_t *m_ist = nullptr; // callee's initial INVITE until its final response
    osip_transaction_t *m_reinviteTr = nullptr; // our re-INVITE
    unsigned m_ackCseq = 0; // the 2xx we sent waits for this ACK
    bool m_cancelled = false;
    bool m_gotProvisional = false;
    std::optional<pjmedia_sdp_session> m_localSdp;
    std::optional<pjmedia_sdp_session> m_remoteSdp;
    std::optional<pjmedia_sdp_session> m_initialOffer;
    pjmedia_sdp_session m_pendingOffer;
    StackTimerHeap::Id m_guard = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
