#pragma once

// The SIP endpoint: one worker thread that polls the connections and the timer heap and drives the
// oSIP2 transaction machines. Everything it runs (socket callbacks, timers, transaction callbacks,
// posted tasks) runs on the worker with the endpoint's lock held; other threads take the same lock
// before they touch the endpoint. The app's endpoint uses the stack's global lock (pjsua_lock).
#include <sys/time.h>
#include <ctime>

#include <osip2/osip.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sip/stack/pjlib/StackClock.h"
#include "sip/stack/pjlib/StackLock.h"
#include "sip/stack/pjlib/StackTimerHeap.h"
#include "sip/stack/pjlib/pj_types.h"
#include "sip/stack/pjsip/SipMessageRules.h"

class SipEndpoint
{
public:
    struct Options
    {
        const char *name = "endpoint";
        StackClock *clock = nullptr; // nullptr: the monotonic clock
        StackLock *lock = nullptr; // nullptr: a lock of the endpoint's own
        SipMessageRules::Policy rules; // what received messages are checked against
    };
    // Where a transaction's messages go: a connection id chosen by the owner (0: the default route).
    using Route = std::intptr_t;
    // Sends one message of a transaction; 0 on success, as oSIP expects.
    using Sender = std::function<int(Route route, osip_transaction_t *tr, osip_message_t *msg)>;
    // Sends one message as it is, outside any transaction (the endpoint's stateless answers).
    using TextSender = std::function<bool(Route route, const std::string &text)>;
    // Transaction events (OSIP_NICT_STATUS_2XX_RECEIVED, OSIP_NIST_REGISTER_RECEIVED, …).
    using MessageHandler = std::function<void(int type, osip_transaction_t *tr, osip_message_t *msg)>;
    // Messages no transaction takes: ACK for 2xx, responses of finished transactions.
    using StrayHandler = std::function<void(Route route, osip_message_t *msg)>;
    // A transaction whose message could not be sent (it is killed right after), and every killed
    // transaction, just before it is freed: owners forget it there.
    using TransactionHandler = std::function<void(osip_transaction_t *tr)>;

    explicit SipEndpoint(const Options &options);
    SipEndpoint() : SipEndpoint(Options{}) {}
    ~SipEndpoint();
    SipEndpoint(const SipEndpoint &) = delete;
    SipEndpoint &operator=(const SipEndpoint &) = delete;

    bool start();
    // Stops the worker and frees every transaction still alive. Watched sockets are not closed.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }
    bool isWorkerThread() const { return std::this_thread::get_id() == m_workerId.load(); }

    StackLock &lock() { return *m_lock; }
    StackClock &clock() { return *m_clock; }
    // Use with lock() held.
    StackTimerHeap &timers() { return m_timers; }

    // Runs fn on the worker (with the lock held) as soon as it wakes.
    void post(std::function<void()> fn);
    // Runs fn on the worker and waits for it; inline when already on the worker. False on time-out.
    bool runOnWorker(std::function<void()> fn, int timeoutMs = 5000);
    // With a ManualStackClock: moves the clock forward, running every timer in due order at its due
    // time, on the worker. Returns when done.
    bool advanceClockForTesting(std::int64_t ms);

    // Calls onEvent(revents) on the worker whenever fd is readable (or writable, with POLLOUT in
    // events) or closed. Watching a watched fd again replaces its entry. Use with lock() held or from
    // the worker.
    void watch(int fd, std::function<void(short revents)> onEvent, short events = 0x001 /* POLLIN */);
    void unwatch(int fd);
    void wake();
    // Changes what a watched fd is polled for, keeping its callback.
    void setWatchEvents(int fd, short events);

    // oSIP2: use with lock() held.
    osip_t *osip() const { return m_osip; }
    void setSender(Sender sender) { m_sender = std::move(sender); }
    void setTextSender(TextSender sender) { m_textSender = std::move(sender); }
    void setMessageHandler(MessageHandler handler) { m_handler = std::move(handler); }
    void setStrayHandler(StrayHandler handler) { m_stray = std::move(handler); }
    void setTransportErrorHandler(TransactionHandler handler) { m_transportError = std::move(handler); }
    void setKillHandler(TransactionHandler handler) { m_kill = std::move(handler); }
    // Checks one whole message received on route against the rules, parses it and hands it to its
    // transaction on that route, or to a new server transaction, or to the stray handler. A request
    // the rules or the parser refuse is answered at once (400, 420, 505, …) when an answer can be
    // built; anything else refused is dropped with a log line.
    void receive(const char *text, std::size_t len, Route route);
    // Answers a request on route outside any transaction; false when no answer could be built or sent.
    bool answerStateless(Route route, std::string_view request, int code, const std::string &reason = {},
                         const std::vector<std::pair<std::string, std::string>> &headers = {});
    // Starts a client transaction (ICT for INVITE, else NICT) that owns msg; nullptr on failure
    // (msg freed), with the reason in *status when given: PJ_ETOOBIG for a request over the message
    // limit, which no receiver would take.
    osip_transaction_t *sendRequest(osip_message_t *msg, Route route = 0, pj_status_t *status = nullptr);
    // Hands a response to its server transaction, which owns it from then on.
    void sendResponse(osip_transaction_t *tr, osip_message_t *response);
    static Route routeOf(osip_transaction_t *tr);
    std::size_t transactionCount() const;
    // Ends every transaction on a route that closed, which nothing can answer or be answered on any
    // more (a client INVITE transaction that had a provisional answer has no timer left and would
    // stay for good). Each ends as a killed one: the kill handler runs, and it is freed at the end of
    // the round. Call it from the worker's tasks, never from inside a transaction's callback.
    void endTransactionsOn(Route route);

private:
    static SipEndpoint *fromOsip(osip_t *osip);
    static int onSend(osip_transaction_t *tr, osip_message_t *msg, char *host, int port, int sock);
    static void onMessage(int type, osip_transaction_t *tr, osip_message_t *msg);
    static void onKill(int type, osip_transaction_t *tr);
    static void onTransportError(int type, osip_transaction_t *tr, int error);

    void run();
    int pollTimeoutMs();
    void processOnce(const std::vector<struct pollfd> &ready);
    void freeAllTransactions();
    // The live transaction of route that msg belongs to (RFC 3261 17.1.3 and 17.2.3, per connection).
    osip_transaction_t *findTransaction(const osip_message_t *msg, Route route) const;

    std::string m_name;
    StackClock *m_clock;
    StackLock m_ownLock;
    StackLock *m_lock;
    StackTimerHeap m_timers;
    osip_t *m_osip = nullptr;
    SipMessageRules::Policy m_rules;
    Sender m_sender;
    TextSender m_textSender;
    MessageHandler m_handler;
    StrayHandler m_stray;
    TransactionHandler m_transportError;
    TransactionHandler m_kill;
    std::vector<osip_transaction_t *> m_garbage;
    struct Watch
    {
        short events;
        std::function<void(short)> onEvent;
    };
    std::map<int, Watch> m_watched;

    std::mutex m_taskMutex;
    std::deque<std::function<void()>> m_tasks;
    int m_wakeFd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<std::thread::id> m_workerId{};
    std::thread m_thread;
};
