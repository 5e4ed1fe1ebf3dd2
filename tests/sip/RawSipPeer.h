/*
 * Plays one SIP user agent against a server on a loopback port, so that a test can register, place
 * and take calls, and exchange MESSAGEs through the real stack. Calls from the test thread hand
 * their work to the endpoint's worker and use the outcome once runOnWorker returns. Incoming
 * requests reach onRequest, which finds the session by Call-ID or starts a new one. Session
 * callbacks append to state lists that share their index with m_sessions. The accessors copy these
 * records under the endpoint's lock, while the registration result passes through m_regCode under
 * m_mutex.
 */
#pragma once

// A scripted SIP user agent for in-process tests: its own endpoint, transport manager and
// registration client, invite sessions of the stack, and a record of what it saw. Everything it does
// runs on its own worker; tests read its record through the accessors.
#include <osipparser2/osip_parser.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sip/stack/pjsip-ua/SipInvSession.h"
#include "sip/stack/pjsip-ua/SipRegClient.h"
#include "sip/stack/pjsip/SipMessageText.h"
#include "support/TestUtil.h"

class RawSipPeer
{
public:
    struct Message
    {
        std::string fromUser;
        std::string body;
        std::string messageType; // the "Message-Type" header, empty when absent
        std::vector<std::string> headerNames; // every other header, by name
    };
    // An INVITE that started a session here, as it arrived.
    struct Incoming
    {
        std::string fromUser;
        std::string displayName; // without its quotes
        std::vector<std::pair<std::string, std::string>> headers; // the other headers, name and value
    };

    RawSipPeer(const std::string &user, std::uint16_t port, const std::string &displayName = "Bob")
        : m_user(user)
        , m_port(port)
    {
        m_local.identity
            = displayName + "<sip:" + user + "@127.0.0.1:" + std::to_string(port) + ";transport=tcp>";
        m_local.userId = user;
        m_local.userAgent = "RawSipPeer";
        // Both handlers are set before start(), so the worker never runs without them. They
        // capture this, so the endpoint must be stopped before the members go.
        m_tpmgr.setRequestHandler([this](SipEndpoint::Route route, int type, osip_transaction_t *tr,
                                      osip_message_t *msg) { onRequest(route, type, tr, msg); });
        // The ACK of a 2xx belongs to no INVITE transaction, so it comes in here and not through
        // onRequest. An ACK whose Call-ID matches no session is dropped.
        m_endpoint.setStrayHandler([this](SipEndpoint::Route, osip_message_t *msg) {
            if (MSG_IS_ACK(msg))
                if (SipInvSession *s = find(SipInvSession::callIdOf(msg)))
                    s->onAck(msg);
        });
        m_endpoint.start();
    }
    ~RawSipPeer()
    {
        // The registration client and the sessions were built on m_tpmgr, so they go before its
        // connections are shut down. This has to happen before stop(), while there is still a
        // worker to run it.
        m_endpoint.runOnWorker([this] {
            m_regc.reset();
            m_sessions.clear();
            m_tpmgr.shutdownAll();
        });
        m_endpoint.stop();
    }

    bool registerNow()
    {
        {
            // Zero means no answer yet. It is cleared before sending, because a 200 left by an
            // earlier REGISTER would end the wait at once.
            std::lock_guard guard(m_mutex);
            m_regCode = 0;
        }
        m_endpoint.runOnWorker([&] {
            SipRegClient::Config config;
            config.registrarUri = "sip:127.0.0.1:" + std::to_string(m_port) + ";transport=tcp";
            config.identity = m_local.identity;
            config.userId = m_user;
            config.userAgent = m_userAgent;
            // With no password set, user 1001 signs in with tok-1001, the same pattern
            // TestRegistrar uses to fill its table.
            config.credentials = { pjsip_cred_info { "*", "digest", m_user, m_password.empty() ? "tok-" + m_user : m_password } };
            // Each call builds a new client from the current password and User-Agent, and the
            // assignment destroys the former one.
            m_regc = std::make_unique<SipRegClient>(m_tpmgr, config, [this](const pjsip_regc_cbparam &p) {
                std::lock_guard guard(m_mutex);
                m_regCode = p.code;
            });
            m_regc->sendRegister(false);
        });
        return waitForRegistrar() == 200;
    }

    // REGISTER with Expires 0; true once the registrar took it.
    bool unregisterNow()
    {
        {
            std::lock_guard guard(m_mutex);
            m_regCode = 0;
        }
        // Before the first registerNow there is no client: nothing is sent, the code stays 0 and
        // the result is false once the wait times out.
        m_endpoint.runOnWorker([&] {
            if (m_regc)
                m_regc->sendUnregister();
        });
        return waitForRegistrar() == 200;
    }
    // Closes every connection at once, without a word to the server (a lost network).
    void dropConnection()
    {
        // Sessions and the registration client stay in place, so after a later registerNow the
        // calls can pick up the new connection through currentTransport.
        m_endpoint.runOnWorker([this] { m_tpmgr.shutdownAll(); });
    }

    // The password of the next REGISTER ("tok-" and the user id by default).
    void setPassword(const std::string &password) { m_password = password; }
    // The User-Agent of the next REGISTER (none by default).
    void setUserAgent(const std::string &userAgent) { m_userAgent = userAgent; }
    // The RTP port the peer's descriptions name (42000 by default, where nothing listens).
    void setMediaPort(unsigned port)
    {
        std::lock_guard guard(m_endpoint.lock());
        m_mediaPort = port;
    }
    std::vector<Incoming> incoming()
    {
        std::lock_guard guard(m_endpoint.lock());
        return m_incoming;
    }
    // Final statuses of the MESSAGEs sent with sendMessage, in order of arrival; 0 for none.
    std::vector<int> messageStatuses()
    {
        std::lock_guard guard(m_endpoint.lock());
        return m_messageStatuses;
    }
    // The status of the count-th MESSAGE answered (1-based); 0 when none came in time.
    int waitForMessageStatus(std::size_t count)
    {
        int status = 0;
        // A count of 2 waits for two entries and reads statuses[1], so count must be at least 1. A
        // result of 0 can also mean that the MESSAGE ended without a response, not just that the
        // wait ran out.
        testutil::waitUntil([&] {
            const auto statuses = messageStatuses();
            status = statuses.size() >= count ? statuses[count - 1] : 0;
            return statuses.size() >= count;
        });
        return status;
    }

    // Codes sent at once to every new incoming INVITE, in order (none: it stays unanswered).
    void setAutoAnswer(std::vector<int> codes)
    {
        std::lock_guard guard(m_endpoint.lock());
        m_autoAnswer = std::move(codes);
    }

    void call(const std::string &user, const pjsip_hdr_list &headers = {})
    {
        m_endpoint.runOnWorker([&] {
            pj_status_t status = PJ_SUCCESS;
            auto tp = m_tpmgr.acquire("127.0.0.1", m_port, &status);
            // callbacks() reserves the next index in m_states, and the push below fills the same
            // index in m_sessions. One must follow the other for every session, or states would be
            // filed under the wrong call.
            auto cb = callbacks();
            m_sessions.push_back(SipInvSession::createUac(m_tpmgr, tp, m_local,
                "sip:" + user + "@127.0.0.1:" + std::to_string(m_port) + ";transport=tcp", cb));
            m_sessions.back()->sendInvite(offer(PJMEDIA_DIR_ENCODING_DECODING), headers);
        });
    }
    // On the latest session.
    pj_status_t answer(int code)
    {
        // Remains the result when there is no session to answer.
        pj_status_t status = PJ_EINVALIDOP;
        m_endpoint.runOnWorker([&] {
            pjmedia_sdp_session sdp = offer(PJMEDIA_DIR_ENCODING_DECODING);
            if (SipInvSession *s = latest()) {
                // A 2xx to an INVITE that carried an offer needs an answer to that offer; if it
                // carried none, our own offer goes out in its place. The answer has version 1, and
                // offer() above has already raised m_version to at least 1, so a later re-INVITE
                // carries a higher one. After 180 and then 200 on a first call, for example,
                // m_version is 2 and the next offer has 3.
                if (code >= 200 && code < 300 && s->initialOffer())
                    sdp = *pjmedia_sdp_create_answer(
                        *s->initialOffer(), "127.0.0.1", m_mediaPort, codecs(), false, 7, 1);
                status = s->answer(code, nullptr, &sdp);
            }
        });
        return status;
    }
    pj_status_t hangup(std::size_t index = SIZE_MAX)
    {
        pj_status_t status = PJ_EINVALIDOP;
        m_endpoint.runOnWorker([&] {
            // Without an index the newest session is meant. An explicit index must exist, since
            // at() throws past the end, whereas states() and lastStatus() return an empty result.
            if (SipInvSession *s = index == SIZE_MAX ? latest() : m_sessions.at(index).get())
                status = s->hangup(0);
        });
        return status;
    }
    pj_status_t hold(bool on)
    {
        pj_status_t status = PJ_EINVALIDOP;
        m_endpoint.runOnWorker([&] {
            // Hold offers the line as send-only, and resuming offers both directions again. Each
            // is a new offer with a higher version.
            if (SipInvSession *s = latest())
                status = s->reinvite(offer(on ? PJMEDIA_DIR_ENCODING : PJMEDIA_DIR_ENCODING_DECODING));
        });
        return status;
    }

    // A re-INVITE of the latest session still waits for its final response.
    bool offerPending()
    {
        std::lock_guard guard(m_endpoint.lock());
        return latest() && latest()->isOfferPending();
    }
    std::vector<int> states(std::size_t index = SIZE_MAX)
    {
        std::lock_guard guard(m_endpoint.lock());
        // With no sessions, 0 - 1 wraps to SIZE_MAX, which fails the bounds check below and gives
        // an empty list. lastStatus() relies on the same wrap to return 0.
        const std::size_t i = index == SIZE_MAX ? m_states.size() - 1 : index;
        return i < m_states.size() ? m_states[i] : std::vector<int> {};
    }
    // When each of those states was reached (steady clock, microseconds).
    std::vector<std::int64_t> stateTimesUs(std::size_t index)
    {
        std::lock_guard guard(m_endpoint.lock());
        return index < m_stateTimesUs.size() ? m_stateTimesUs[index] : std::vector<std::int64_t> {};
    }
    int lastStatus(std::size_t index = SIZE_MAX)
    {
        std::lock_guard guard(m_endpoint.lock());
        const std::size_t i = index == SIZE_MAX ? m_sessions.size() - 1 : index;
        return i < m_sessions.size() ? m_sessions[i]->lastStatus() : 0;
    }
    std::size_t sessionCount()
    {
        std::lock_guard guard(m_endpoint.lock());
        return m_sessions.size();
    }
    // The audio direction of the latest session's last remote description.
    pjmedia_dir remoteDir()
    {
        std::lock_guard guard(m_endpoint.lock());
        SipInvSession *s = latest();
        // The direction is as the remote wrote it, from its own side: a remote that holds with
        // sendonly shows as PJMEDIA_DIR_ENCODING. PJMEDIA_DIR_NONE covers both an inactive line
        // and no description yet.
        return s && s->remoteSdp() ? pjmedia_sdp_media_dir(s->remoteSdp()->media.front()) : PJMEDIA_DIR_NONE;
    }
    std::string remoteSdpText()
    {
        std::lock_guard guard(m_endpoint.lock());
        SipInvSession *s = latest();
        return s && s->remoteSdp() ? pjmedia_sdp_print(*s->remoteSdp()) : std::string();
    }
    std::vector<Message> messages()
    {
        std::lock_guard guard(m_endpoint.lock());
        return m_messages;
    }
    bool waitForState(pjsip_inv_state state, std::size_t index = SIZE_MAX)
    {
        // Only the newest state is compared, so one that is passed through quickly can be missed;
        // states() keeps them all. Without an index each poll looks at the latest session, which
        // may be one that began during the wait.
        return testutil::waitUntil([&] {
            auto s = states(index);
            return !s.empty() && s.back() == state;
        });
    }
    bool sendMessage(const std::string &to, const std::string &body)
    {
        // True means the request was handed to a transaction, not that it was answered;
        // waitForMessageStatus gives the outcome.
        bool sent = false;
        m_endpoint.runOnWorker([&] {
            pj_status_t status = PJ_SUCCESS;
            auto tp = m_tpmgr.acquire("127.0.0.1", m_port, &status);
            const std::string uri = "sip:" + to + "@127.0.0.1:" + std::to_string(m_port);
            // The random branch and Call-ID keep each MESSAGE a transaction of its own, although
            // the tag and CSeq are fixed.
            const std::string text = "MESSAGE " + uri
                + " SIP/2.0\r\nVia: SIP/2.0/TCP 127.0.0.1:1;branch=z9hG4bK" + SipDigest::randomHex(6)
                + "\r\nFrom: " + m_local.identity + ";tag=1\r\nTo: <" + uri
                + ">\r\nCall-ID: " + SipDigest::randomHex(8)
                + "\r\nCSeq: 1 MESSAGE\r\nMax-Forwards: 70\r\nContent-Type: text/json\r\n"
                + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
            osip_message_t *msg = nullptr;
            osip_message_init(&msg);
            if (tp && osip_message_parse(msg, text.data(), text.size()) == 0)
                sent = m_tpmgr.sendRequest(msg, tp, [this](int, osip_transaction_t *tr, osip_message_t *response) {
                    // Provisional responses are passed over until the final one comes. A null
                    // response is recorded as 0, so every finished MESSAGE still takes one place
                    // in the list.
                    if (response && (!MSG_IS_RESPONSE(response) || response->status_code < 200))
                        return;
                    const int status = response ? response->status_code : 0;
                    m_messageStatuses.push_back(status);
                    m_tpmgr.forget(tr);
                }) != nullptr;
            else
                osip_message_free(msg);
        });
        return sent;
    }

    SipEndpoint &endpoint() { return m_endpoint; }

private:
    // The order is the preference order in our offers: 16 kHz as format 102 first, then 8 kHz as
    // 100.
    static std::vector<pjmedia_sdp_codec> codecs()
    {
        return { { "silk", 16000, 102, "useinbandfec=1" }, { "silk", 8000, 100, "" } };
    }
    pjmedia_sdp_session offer(pjmedia_dir dir)
    {
        return pjmedia_sdp_create_offer("127.0.0.1", m_mediaPort, codecs(), dir, 7, ++m_version);
    }

    // The registrar's answer to the last REGISTER; 0 when none came in time.
    int waitForRegistrar()
    {
        int code = 0;
        testutil::waitUntil([&] {
            std::lock_guard guard(m_mutex);
            code = m_regCode;
            return code != 0;
        });
        return code;
    }
    SipInvSession *latest() { return m_sessions.empty() ? nullptr : m_sessions.back().get(); }
    SipInvSession *find(const std::string &callId)
    {
        // Newest first, so if two sessions share a Call-ID the later one gets the request.
        for (auto it = m_sessions.rbegin(); it != m_sessions.rend(); ++it) {
            if ((*it)->callId() == callId)
                return it->get();
        }
        return nullptr;
    }
    SipInvSession::Callbacks callbacks()
    {
        // The callbacks hold an index and not a pointer, because the session does not exist yet
        // and the vectors may move their elements as they grow.
        const std::size_t index = m_states.size();
        m_states.emplace_back();
        SipInvSession::Callbacks cb;
        m_stateTimesUs.emplace_back();
        cb.onStateChanged = [this, index] {
            m_states[index].push_back(m_sessions[index]->state());
            m_stateTimesUs[index].push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                                                .count());
        };
        // As the app's calls do: a session whose connection went follows the registration's.
        cb.currentTransport = [this]() -> std::shared_ptr<SipTcpTransport> {
            return m_regc ? m_regc->transport() : nullptr;
        };
        // The result is empty when the offer shares no codec with ours.
        cb.onRxOffer = [this](const pjmedia_sdp_session &offer) {
            return pjmedia_sdp_create_answer(offer, "127.0.0.1", m_mediaPort, codecs(), false, 7, ++m_version);
        };
        return cb;
    }
    void onRequest(SipEndpoint::Route route, int type, osip_transaction_t *tr, osip_message_t *msg)
    {
        // The ACK of a refused INVITE is part of its transaction and arrives here.
        if (type == OSIP_IST_ACK_RECEIVED) {
            if (SipInvSession *s = find(SipInvSession::callIdOf(msg)))
                s->onAck(msg);
            return;
        }
        // MESSAGE is not among the methods osip has an event for, so it comes in as an unknown
        // request. The method itself is not checked.
        if (type == OSIP_NIST_UNKNOWN_REQUEST_RECEIVED) {
            osip_body_t *body = nullptr;
            osip_header_t *header = nullptr;
            Message m;
            m.fromUser
                = msg->from && msg->from->url && msg->from->url->username ? msg->from->url->username : "";
            if (osip_message_get_body(msg, 0, &body) >= 0 && body && body->body)
                m.body.assign(body->body, body->length);
            if (osip_message_header_get_byname(msg, "Message-Type", 0, &header) >= 0 && header
                && header->hvalue)
                m.messageType = header->hvalue;
            // osip keeps headers such as From and Via in fields of their own and the rest in this
            // list, so Message-Type appears here too.
            for (int i = 0; i < osip_list_size(&msg->headers); ++i)
                m.headerNames.push_back(static_cast<osip_header_t *>(osip_list_get(&msg->headers, i))->hname);
            // Recorded before the 200 goes out, so a test that has seen the sender's 200 finds the
            // message here.
            m_messages.push_back(m);
            m_endpoint.sendResponse(tr, SipMessageText::makeResponse(msg, 200));
            return;
        }
        SipInvSession *s = find(SipInvSession::callIdOf(msg));
        if (type == OSIP_IST_INVITE_RECEIVED && !s) {
            // The empty slot holds the index that callbacks() is about to take from m_states. The
            // state callback dereferences it, so it must be filled before the session reports a
            // state.
            const std::size_t index = m_sessions.size();
            m_sessions.push_back(nullptr);
            Incoming in;
            if (msg->from && msg->from->url && msg->from->url->username)
                in.fromUser = msg->from->url->username;
            if (msg->from && msg->from->displayname) {
                in.displayName = msg->from->displayname;
                if (in.displayName.size() >= 2 && in.displayName.front() == '"' && in.displayName.back() == '"')
                    in.displayName = in.displayName.substr(1, in.displayName.size() - 2);
            }
            for (int i = 0; i < osip_list_size(&msg->headers); ++i) {
                const auto *h = static_cast<osip_header_t *>(osip_list_get(&msg->headers, i));
                in.headers.emplace_back(h->hname ? h->hname : "", h->hvalue ? h->hvalue : "");
            }
            m_incoming.push_back(in);
            m_sessions[index] = SipInvSession::createUas(m_tpmgr, route, tr, msg, m_local, callbacks());
            // Runs after the slot is filled, since answer() works on the latest session. The call
            // is made from within a request handler, so runOnWorker has to accept being entered
            // from the worker.
            for (int code : m_autoAnswer)
                answer(code);
            return;
        }
        // An INVITE that gets this far has a known Call-ID, so it is a re-INVITE and goes to its
        // session.
        if (s
            && (type == OSIP_IST_INVITE_RECEIVED || type == OSIP_NIST_BYE_RECEIVED
                || type == OSIP_NIST_CANCEL_RECEIVED))
            s->onRequest(type, tr, msg);
    }

    std::string m_user;
    std::uint16_t m_port;
    SipInvSession::Local m_local;
    SipEndpoint m_endpoint { SipEndpoint::Options { "raw_peer", nullptr, nullptr } };
    // Built on m_endpoint, so it must be declared after it: members are constructed in this order
    // and destroyed in reverse.
    SipTransportManager m_tpmgr { m_endpoint };
    std::unique_ptr<SipRegClient> m_regc;
    // Grows only until the destructor clears it, so an index a test holds stays valid.
    std::vector<std::unique_ptr<SipInvSession>> m_sessions;
    std::vector<std::vector<int>> m_states;
    std::vector<std::vector<std::int64_t>> m_stateTimesUs;
    std::vector<Message> m_messages;
    std::vector<int> m_autoAnswer;
    std::vector<Incoming> m_incoming;
    std::vector<int> m_messageStatuses;
    std::string m_userAgent;
    std::string m_password;
    unsigned m_mediaPort = 42000;
    std::uint64_t m_version = 0;
    // Guards m_regCode alone; the other records are read under the endpoint's lock.
    std::mutex m_mutex;
    int m_regCode = 0;
};
