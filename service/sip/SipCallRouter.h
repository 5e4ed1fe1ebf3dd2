#pragma once

// The service's call routing: a small stateful proxy between registered users, each reached over
// the connection it registered on. An INVITE goes to the callee's connection (404 when the callee
// has no binding: the app reads that as "not online"), its responses come back to the caller,
// CANCEL, ACK, BYE and re-INVITEs follow the call by its Call-ID, and MESSAGE requests are relayed
// between users. Requests the service forwards carry its own Via on top, which it takes off the
// responses again, and one hop less in Max-Forwards (483 at 0; 70 when the request had none); 100
// Trying is answered here, never relayed. The service also sends MESSAGE requests of its own, from
// its service identity.
//
// Every call ends: when either party's connection closes or its registration ends, when both parties'
// connections fell silent (not even a keep-alive) while answered, and when a dialog has seen no
// request for a bound time, the router ends it for the party still there (CANCEL while it rings, BYE
// once answered) and frees its entry. The media of a two-party call flows between the apps and never
// passes here, so the parties' connections are the one sign of life the router has; a party that is
// alive but hears nothing ends the call from its own side. Each user holds a few entries at most, so
// that one user's abandoned calls never turn other users' calls away, and all entries together are
// bounded by the memory they hold rather than by their number.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "service/sip/SipFrontServer.h"
#include "service/sip/SipRegistrar.h"
#include "sip/stack/pjlib/StackTimerHeap.h"
#include "sip/stack/pjlib/sip_limits.h"

class SipCallRouter
{
public:
    using ConnectionId = SipFrontServer::ConnectionId;
    using Headers = std::vector<std::pair<std::string, std::string>>;
    // The final status of a MESSAGE the service sent; 0 when none came (time-out, connection lost).
    using SendDone = std::function<void(int status)>;

    static constexpr std::size_t kMaxCallsPerUser = 8;
    // What the entries of all calls may hold together (their stored INVITE and answer, estimated).
    static constexpr std::size_t kDefaultCallMemory = 32 * 1024 * 1024;
    static constexpr std::size_t kMaxForwards = 1024;
    static constexpr std::size_t kMaxBody = siplimits::kMaxMessageBody;
    // A callee that rings this long without answering: the caller gets 480, the callee a CANCEL.
    static constexpr int kDefaultNoAnswerMs = 60000;
    // An answered call with no request in either direction for this long is ended.
    static constexpr std::int64_t kDefaultDialogIdleMs = 4 * 3600 * 1000;
    // An answered call whose parties' connections both delivered nothing for this long is ended: three
    // of the app's 80 s keep-alive intervals, so that one late ping never ends a live call.
    static constexpr std::int64_t kDefaultPartySilenceMs = 240 * 1000;
    // How often calls are checked against their parties' registrations and the idle bound.
    static constexpr int kSweepMs = 30000;
    // A BYE of a dialog the router does not know (one from before a restart of the service) whose
    // target has not registered again yet waits this long for it, within the sender's 32 s
    // transaction time-out; then it is answered 480.
    static constexpr int kHeldByeMs = 30000;
    static constexpr std::size_t kMaxHeldByes = 256;
    // A sender hangs up a handful of calls at once; more from one would only take the others' places.
    static constexpr std::size_t kMaxHeldByesPerSender = 16;

    // The conference rooms sit in front of the routing: requests to a room and inside a room's
    // dialogs, the answers to what the rooms sent, and closed connections reach them first.
    class RoomHandler
    {
    public:
        virtual ~RoomHandler() = default;
        // True when the request was the rooms' (and has been answered there).
        virtual bool handleRequest(ConnectionId connection, osip_transaction_t *tr, osip_message_t *request) = 0;
        // True when the transaction was one the rooms started.
        virtual bool handleResponse(osip_transaction_t *tr, int status, osip_message_t *response) = 0;
        virtual void transactionKilled(osip_transaction_t *tr) = 0;
        virtual void connectionClosed(ConnectionId connection) = 0;
        // A registration changed or the periodic sweep ran: parties no longer registered go.
        virtual void sweep() = 0;
    };

    SipCallRouter(SipFrontServer &server, SipRegistrar &registrar, std::string serviceUser);
    // The sweep timer goes with the router: the front server may outlive it.
    ~SipCallRouter();
    SipCallRouter(const SipCallRouter &) = delete;
    SipCallRouter &operator=(const SipCallRouter &) = delete;

    // Becomes the registrar's fallback and the server's response, stray and kill handler.
    void install();
    void setNoAnswerTimeoutMs(int ms);
    void setDialogIdleTimeoutMs(std::int64_t ms);
    void setCallMemoryLimit(std::size_t bytes);
    // The client transactions the router keeps open at once (kMaxForwards; tests try it small).
    void setForwardLimit(std::size_t count);
    void setRoomHandler(RoomHandler *rooms);
    // A MESSAGE from the service identity (or fromUser, a room of the service) to a registered user;
    // false when the user has no binding or the request could not be built. done runs on the
    // server's worker.
    bool sendMessage(const std::string &user, const std::string &body,
        const std::string &contentType = "text/json", const Headers &headers = {}, SendDone done = {},
        const std::string &fromUser = {});
    // The same over one connection of the user's (a binding about to be replaced).
    bool sendMessageOn(ConnectionId connection, const std::string &user, const std::string &contact,
        const std::string &body, const std::string &contentType = "text/json");
    // The number a routed INVITE's From display name carries for a caller ("" leaves it as sent): the
    // callee's app stores that number against the caller's id, so it is the service's record, not
    // the caller's word.
    void setCallerNumberLookup(std::function<std::string(const std::string &user)> lookup);
    // Runs on the worker when the callee of a routed call did not take it (no answer, busy,
    // cancelled while ringing): caller, callee, Call-ID.
    void setMissedCallHandler(
        std::function<void(const std::string &caller, const std::string &callee, const std::string &callId)>
            handler);
    // A Via value of the service with a fresh branch.
    std::string newVia() const;

    std::size_t callCount();
    // Whether the router holds the call with this Call-ID and the user as its caller or callee.
    bool routes(const std::string &callId, const std::string &user);
    // The estimated memory the call entries hold.
    std::size_t callMemory();
    const std::string &serviceUser() const { return m_serviceUser; }

private:
    struct Call
    {
        ConnectionId caller = 0;
        ConnectionId callee = 0;
        std::string callerUser;
        std::string calleeUser;
        osip_transaction_t *serverInvite = nullptr; // the caller's INVITE until its final response
        osip_transaction_t *calleeLeg = nullptr; // the INVITE to the callee until its final response
        osip_message_t *forwardedInvite = nullptr; // as sent to the callee, for BYE
        osip_message_t *answer = nullptr; // the callee's 2xx: its tag and Contact, for BYE
        StackTimerHeap::Id noAnswerTimer = 0;
        std::int64_t lastActivityMs = 0;
        unsigned long callerCSeq = 0; // the highest CSeq number seen from each side
        unsigned long calleeCSeq = 0;
        std::size_t bytes = 0; // counted in m_callBytes
    };
    struct Forward
    {
        osip_transaction_t *server = nullptr; // nullptr: answered already, the response is not relayed
        std::string callId;
        bool initialInvite = false;
        SendDone done;
        // A ringing leg whose caller's side is over is cancelled, but a CANCEL may go only once the
        // callee has answered provisionally: until then it waits.
        bool provisional = false;
        bool cancelWanted = false;
        bool cancelSent = false;
    };

    void handle(ConnectionId connection, osip_transaction_t *tr, osip_message_t *request);
    // Worker side of the MESSAGE requests of the service.
    bool sendMessageTo(ConnectionId connection, const std::string &user, const std::string &contact,
        const std::string &body, const std::string &contentType, const Headers &headers, SendDone done,
        const std::string &fromUser);
    void routeInitialInvite(ConnectionId connection, osip_transaction_t *tr, osip_message_t *request);
    void routeInDialog(ConnectionId connection, osip_transaction_t *tr, osip_message_t *request);
    // A request of a dialog the router holds no entry for (the service restarted during the call):
    // it goes to the target's registration, the one place the service still knows the party by.
    void routeUnknownDialog(ConnectionId connection, osip_transaction_t *tr, osip_message_t *request);
    // Forwards the BYEs held for targets that have registered again; answers those held too long.
    void releaseHeldByes();
    void routeCancel(osip_transaction_t *tr, osip_message_t *request);
    void routeMessage(ConnectionId connection, osip_transaction_t *tr, osip_message_t *request);
    void onResponse(osip_transaction_t *tr, int status, osip_message_t *response);
    void onStray(ConnectionId connection, osip_message_t *msg);
    void onKill(osip_transaction_t *tr);
    void onNoAnswer(const std::string &callId);
    void onConnectionClosed(ConnectionId connection);
    // Ends every call whose parties are no longer registered on its connections, answered calls whose
    // parties both fell silent, and those that sat idle past the bound.
    void sweep();
    void armSweep();
    // Ends a call for whoever is still connected: CANCEL or 480 while it rings, BYE once answered.
    void releaseCall(const std::string &callId, const char *why);
    void sendBye(ConnectionId to, const osip_from_t *from, const osip_to_t *toHeader,
        const osip_uri_t *target, const osip_call_id_t *callId, unsigned long cseq);
    // Sends the BYEs that wait for a free transaction, as far as the limit lets them go.
    void sendWaitingByes();
    std::size_t callsOf(const std::string &user) const;
    // 483 when the request has no hop left; true when it may be forwarded.
    bool hopsLeft(osip_transaction_t *tr, const osip_message_t *request);

    // The registered user of a request's From, when bound to the connection it came on.
    bool senderIsBound(ConnectionId connection, const osip_message_t *request, std::string *user);
    // Forwards a copy of request over a connection inside a client transaction of ours. On failure
    // the status of the answer the sender gets: 513 when our copy is over the message limit (our Via
    // on top can push a request that arrived within it over), else failedStatus.
    osip_transaction_t *forward(ConnectionId to, const osip_message_t *request, int failedStatus,
        int *answer, osip_message_t **sent = nullptr);
    osip_message_t *withOwnVia(const osip_message_t *msg);
    void relay(osip_transaction_t *server, const osip_message_t *response);
    // Ends the callee's ringing leg: CANCEL now when the callee has answered provisionally, else at
    // its first provisional answer.
    void cancelLeg(osip_transaction_t *client);
    // A callee that answered a leg whose caller can no longer take the answer (gone, or already told
    // 480) gets the ACK and then a BYE, so that it is not left in a call with nobody.
    void endAnsweredLeg(osip_transaction_t *client, const osip_message_t *answer);
    void endCall(const std::string &callId);
    void addCall(const std::string &callId, Call call);
    // Re-estimates what a call's entry holds (once its answer is stored).
    void recount(Call &call);
    bool partiesSilent(const Call &call, std::int64_t now);

    SipFrontServer &m_server;
    SipRegistrar &m_registrar;
    std::string m_serviceUser;
    RoomHandler *m_rooms = nullptr;
    int m_noAnswerMs = kDefaultNoAnswerMs;
    std::int64_t m_dialogIdleMs = kDefaultDialogIdleMs;
    std::int64_t m_partySilenceMs = kDefaultPartySilenceMs;
    std::size_t m_callMemoryLimit = kDefaultCallMemory;
    std::size_t m_callBytes = 0;
    std::map<std::string, std::size_t> m_userCalls; // entries per user, as caller or callee
    StackTimerHeap::Id m_sweepTimer = 0;
    std::map<std::string, Call> m_calls;
    std::function<std::string(const std::string &)> m_callerNumber;
    std::function<void(const std::string &, const std::string &, const std::string &)> m_missedCall;
    std::map<osip_transaction_t *, Forward> m_forwards;
    std::size_t m_forwardLimit = kMaxForwards;
    struct HeldBye
    {
        osip_transaction_t *server = nullptr;
        std::string target;
        StackTimerHeap::Id timer = 0;
        std::string sender;
    };
    std::vector<HeldBye> m_heldByes;
    // BYEs of calls the router ended while every transaction was taken, oldest first. They go out as
    // transactions end, never skipped: a party not told stays in a call nobody else is in. Bounded
    // by the calls, which the call memory bounds: two for each.
    std::deque<std::pair<ConnectionId, osip_message_t *>> m_waitingByes;
};
