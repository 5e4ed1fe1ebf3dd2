#pragma once

// The service's registrar: challenges every REGISTER with an MD5 digest (qop=auth) whose password
// comes from a credential lookup (the user's web login token), keeps each user's binding with the
// connection it came on until it expires or that connection closes, answers un-REGISTER and OPTIONS,
// and remembers what it saw for tests. Installed as the front server's request handler; requests it
// does not serve go to a fallback handler.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "service/sip/SipFrontServer.h"

class SipRegistrar
{
public:
    using ConnectionId = SipFrontServer::ConnectionId;
    // The expected password of a user id; nothing for an unknown user.
    using CredentialLookup = std::function<std::optional<std::string>(const std::string &userId)>;

    struct Binding
    {
        std::string user;
        std::string contact;
        ConnectionId connection = 0;
        std::int64_t expiresAtMs = 0;
        std::string userAgent; // of the REGISTER that made or last renewed the binding
        std::string deviceId; // the DeviceId header of that REGISTER; empty when it had none
    };
    // One REGISTER as it arrived.
    struct Seen
    {
        std::string user;
        ConnectionId connection = 0;
        int expires = -1; // -1: none given
        bool authorized = false;
        std::optional<std::string> netState;
        std::optional<std::string> deviceId;
        std::string userAgent;
    };

    static constexpr int kMaxExpires = 3600;
    static constexpr std::size_t kMaxNonces = 256;
    static constexpr std::size_t kMaxSeen = 1000;

    SipRegistrar(SipFrontServer &server, CredentialLookup lookup, std::string realm = "voxlin");
    SipRegistrar(const SipRegistrar &) = delete;
    SipRegistrar &operator=(const SipRegistrar &) = delete;

    // Letters, digits, "_", "-" and "." only, 1 to 64 of them.
    static bool isValidUserId(const std::string &user);

    // Becomes the server's request handler.
    void install();
    void setFallbackHandler(SipFrontServer::RequestHandler handler);
    // Runs on the worker after a REGISTER added, moved or removed a binding.
    void setBindingsChangedHandler(std::function<void()> handler);
    // Runs on the worker when a user registered from another device while the binding it replaced
    // still had its connection open (the older device is signed in elsewhere now).
    void setBindingTakenOverHandler(std::function<void(const Binding &older)> handler);
    void handle(
        SipFrontServer &server, ConnectionId connection, osip_transaction_t *tr, osip_message_t *request);

    const std::string &realm() const { return m_realm; }
    // The user's live binding: not expired and its connection still open.
    std::optional<Binding> binding(const std::string &user);
    std::vector<Seen> seen();
    void clearSeen();
    int optionsSeen();

    // Test controls: answer REGISTER with this code instead (0: normally); close the connection at the
    // next REGISTER instead of answering; hold REGISTERs unanswered until released.
    void setRejectCode(int code);
    void setDropNextRegister(bool drop);
    void setHoldRegisters(bool hold);
    // The next REGISTER of this user that binds him is taken but never answered, as an answer lost on
    // the way would be (empty: none).
    void setLoseNextAnswerOf(const std::string &user);
    // Answers the held REGISTERs as they would have been answered; returns how many.
    int releaseHeld();

private:
    struct Nonce
    {
        std::string value;
        unsigned long lastNc = 0;
    };
    struct Held
    {
        ConnectionId connection;
        osip_transaction_t *tr;
    };

    void handleRegister(ConnectionId connection, osip_transaction_t *tr, osip_message_t *request);
    void answerRegister(
        ConnectionId connection, osip_transaction_t *tr, osip_message_t *request, const std::string &user);
    void challenge(osip_transaction_t *tr, const osip_message_t *request, bool stale);
    // True when the request carries valid credentials of the user; *stale when only the nonce was old.
    bool authorize(const osip_message_t *request, const std::string &user, bool *stale);
    bool isOpen(ConnectionId connection);

    SipFrontServer &m_server;
    CredentialLookup m_lookup;
    std::string m_realm;
    SipFrontServer::RequestHandler m_fallback;
    std::function<void()> m_bindingsChanged;
    std::function<void(const Binding &)> m_bindingTakenOver;
    std::map<std::string, Binding> m_bindings;
    std::deque<Nonce> m_nonces;
    std::vector<Seen> m_seen;
    std::vector<Held> m_held;
    int m_optionsSeen = 0;
    int m_rejectCode = 0;
    bool m_dropNext = false;
    bool m_hold = false;
    std::string m_loseAnswerOf;
};
