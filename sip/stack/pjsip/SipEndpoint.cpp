/*
 * Runs one oSIP stack on a worker thread of its own. Each round the worker polls the watched
 * sockets, then runs their callbacks, the posted tasks, the due timers and finally the oSIP state
 * machines. Incoming text enters through receive, outgoing messages through sendRequest and
 * sendResponse; these only queue events on a transaction and wake the worker, which executes them.
 * Callbacks run with the endpoint's lock held and may call methods that take it again, so that
 * lock has to be recursive. A finished transaction is parked in m_garbage and freed at the end of
 * a round.
 */
#include "sip/stack/pjsip/SipEndpoint.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjlib/pj_thread.h"
#include "sip/stack/pjlib/sip_limits.h"
#include "sip/stack/pjsip/SipMessageText.h"

namespace {

// The longest the worker sleeps: oSIP answers "one year" when nothing is pending, and every socket, task
// and timer wakes it or is waited for, so an idle account's worker wakes about once a second rather than
// five times. A manual clock (tests) moves without waking it: its timers are looked at more often.
constexpr int kMaxPollMs = 1000;
constexpr int kManualClockPollMs = 200;

// The parser tables belong to the whole process, so several endpoints and restarts share one
// initialization.
void initParserOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { parser_init(); });
}

const osip_via_t *topVia(const osip_message_t *msg)
{
    // The first Via is the one added by the latest hop; a message without any gives null.
    return msg ? static_cast<const osip_via_t *>(osip_list_get(&msg->vias, 0)) : nullptr;
}

std::string viaParam(const osip_via_t *via, const char *name)
{
    // The parser's functions take non-const pointers, hence the casts. A parameter without a
    // value, such as a bare "rport", reads as empty, just like a missing one.
    osip_generic_param_t *param = nullptr;
    if (via && osip_via_param_get_byname(const_cast<osip_via_t *>(via), const_cast<char *>(name), &param) == 0
        && param && param->gvalue)
        return param->gvalue;
    return {};
}

bool sameText(const char *a, const char *b)
{
    // Null and empty text count as equal, so two Via headers that both lack a port match, while a
    // missing port and "5060" do not.
    return osip_strcasecmp(a ? a : "", b ? b : "") == 0;
}

std::string cseqMethod(const osip_message_t *msg)
{
    return msg && msg->cseq && msg->cseq->method ? msg->cseq->method : "";
}

// Every connection of ours is a stream: nothing is ever retransmitted, whatever transport the peer
// wrote in its Via, and a transaction ends as soon as its final response is out.
void makeReliable(osip_transaction_t *tr)
{
    // A start of -1 marks an oSIP timer as not running, and a zero length ends the wait for late
    // copies at once. Timers that limit how long a transaction waits for an answer are left alone.
    // This has to happen before the first event is executed.
    switch (tr->ctx_type) {
    case ICT:
        tr->ict_context->timer_a_length = -1;
        tr->ict_context->timer_a_start.tv_sec = -1;
        tr->ict_context->timer_d_length = 0;
        break;
    case NICT:
        tr->nict_context->timer_e_length = -1;
        tr->nict_context->timer_e_start.tv_sec = -1;
        tr->nict_context->timer_k_length = 0;
        break;
    case IST:
        tr->ist_context->timer_g_length = -1;
        tr->ist_context->timer_g_start.tv_sec = -1;
        tr->ist_context->timer_i_length = 0;
        break;
    case NIST:
        tr->nist_context->timer_j_length = 0;
        break;
    }
}

} // namespace

// A clock or lock passed in the options is only pointed to, so it must outlive the endpoint.
// Without them the steady clock and the endpoint's own lock are used.
SipEndpoint::SipEndpoint(const Options &options)
    : m_name(options.name ? options.name : "endpoint")
    , m_clock(options.clock ? options.clock : StackClock::steady())
    , m_lock(options.lock ? options.lock : &m_ownLock)
    , m_timers(*m_clock)
    , m_rules(options.rules)
{
    // A timer set from another thread is due sooner than the worker's sleep may last.
    m_timers.setOnNewEarliest([this] {
        // The worker works out its sleep anew before each poll, so only other threads have to
        // interrupt it.
        if (!isWorkerThread())
            wake();
    });
}

SipEndpoint::~SipEndpoint()
{
    stop();
}

SipEndpoint *SipEndpoint::fromOsip(osip_t *osip)
{
    // The context is set in start(); it is how the static oSIP callbacks find their endpoint
    // again.
    return osip ? static_cast<SipEndpoint *>(osip_get_application_context(osip)) : nullptr;
}

bool SipEndpoint::start()
{
    if (isRunning())
        return true;
    initParserOnce();
    if (osip_init(&m_osip) != 0) {
        pj_log(1, m_name.c_str(), "osip_init failed");
        m_osip = nullptr;
        return false;
    }
    osip_set_application_context(m_osip, this);
    osip_set_cb_send_message(m_osip, &SipEndpoint::onSend);
    // One handler serves all message types and tells them apart by the type argument.
    for (int type = 0; type < OSIP_MESSAGE_CALLBACK_COUNT; ++type)
        osip_set_message_callback(m_osip, type, &SipEndpoint::onMessage);
    for (int type = 0; type < OSIP_KILL_CALLBACK_COUNT; ++type)
        osip_set_kill_transaction_callback(m_osip, type, &SipEndpoint::onKill);
    for (int type = 0; type < OSIP_TRANSPORT_ERROR_CALLBACK_COUNT; ++type)
        osip_set_transport_error_callback(m_osip, type, &SipEndpoint::onTransportError);

    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Undoes the oSIP setup, so that a failed start leaves nothing behind and can be tried again.
    if (m_wakeFd < 0) {
        osip_release(m_osip);
        m_osip = nullptr;
        return false;
    }
    // Cleared for a restart after stop(). The thread comes last because its loop needs both the
    // wake descriptor and the oSIP stack.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void SipEndpoint::stop()
{
    if (m_thread.joinable()) {
        // Set before the wake, so that the woken worker sees it. The join happens without the
        // endpoint's lock, because the worker needs that lock to finish its round; a caller
        // holding it would wait forever.
        m_stop = true;
        wake();
        m_thread.join();
    }
    std::lock_guard guard(*m_lock);
    if (m_osip) {
        // Transactions refer to the stack and so go before it. The kill handler is not called for
        // them.
        freeAllTransactions();
        osip_release(m_osip);
        m_osip = nullptr;
    }
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
    }
    m_watched.clear();
    std::lock_guard tasks(m_taskMutex);
    // Tasks still queued are dropped without being run; a runOnWorker call waiting for one returns
    // false at its timeout.
    m_tasks.clear();
}

void SipEndpoint::freeAllTransactions()
{
    // Parked transactions have already left the oSIP lists, so free2, which does not unlink, is
    // right for them. Those still listed need osip_transaction_free, which also takes them off the
    // list and so lets the loop below end.
    for (osip_transaction_t *tr : m_garbage)
        osip_transaction_free2(tr);
    m_garbage.clear();
    osip_list_t *lists[] = {&m_osip->osip_ict_transactions, &m_osip->osip_ist_transactions,
                            &m_osip->osip_nict_transactions, &m_osip->osip_nist_transactions};
    for (osip_list_t *list : lists) {
        while (osip_list_size(list) > 0) {
            auto *tr = static_cast<osip_transaction_t *>(osip_list_get(list, 0));
            osip_transaction_free(tr);
        }
    }
}

std::size_t SipEndpoint::transactionCount() const
{
    // Parked transactions are not counted. No lock is taken here, so the caller should hold it
    // while the worker runs.
    if (!m_osip)
        return 0;
    return std::size_t(osip_list_size(&m_osip->osip_ict_transactions) + osip_list_size(&m_osip->osip_ist_transactions)
                       + osip_list_size(&m_osip->osip_nict_transactions)
                       + osip_list_size(&m_osip->osip_nist_transactions));
}

void SipEndpoint::endTransactionsOn(Route route)
{
    std::lock_guard guard(*m_lock);
    if (!m_osip)
        return;
    // Collected first, because removing a transaction while walking its list would shift the
    // indexes and skip entries.
    std::vector<osip_transaction_t *> ended;
    for (const osip_list_t *list : {&m_osip->osip_ict_transactions, &m_osip->osip_ist_transactions,
                                    &m_osip->osip_nict_transactions, &m_osip->osip_nist_transactions}) {
        for (int i = 0; i < osip_list_size(list); ++i) {
            auto *tr = static_cast<osip_transaction_t *>(osip_list_get(list, i));
            if (routeOf(tr) == route)
                ended.push_back(tr);
        }
    }
    for (osip_transaction_t *tr : ended) {
        osip_remove_transaction(m_osip, tr);
        // The handler still sees an intact transaction; the memory goes at the end of a worker
        // round.
        if (m_kill)
            m_kill(tr);
        m_garbage.push_back(tr);
    }
}

void SipEndpoint::wake()
{
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        // The result is ignored: a write that would overflow the counter means that the descriptor
        // is already readable.
        [[maybe_unused]] ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
}

void SipEndpoint::post(std::function<void()> fn)
{
    {
        // The queue has its own mutex, so a thread can post while the worker holds the endpoint's
        // lock through a long round.
        std::lock_guard guard(m_taskMutex);
        m_tasks.push_back(std::move(fn));
    }
    wake();
}

bool SipEndpoint::runOnWorker(std::function<void()> fn, int timeoutMs)
{
    // On the worker itself waiting would block the very thread that runs the tasks, and without a
    // worker nobody would run them, so fn is called directly.
    if (isWorkerThread() || !isRunning()) {
        std::lock_guard guard(*m_lock);
        fn();
        return true;
    }
    // Callers hand in closures over their own stack, so once the caller stops waiting the task must
    // not start any more, and a task already running is waited for to its end.
    struct Done
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool started = false;
        bool done = false;
        bool abandoned = false;
    };
    // Shared with the task, because an abandoned task may look at it after this call has returned.
    auto state = std::make_shared<Done>();
    post([fn = std::move(fn), state] {
        {
            std::lock_guard guard(state->mutex);
            if (state->abandoned)
                return;
            state->started = true;
        }
        fn();
        std::lock_guard guard(state->mutex);
        state->done = true;
        state->cv.notify_all();
    });
    std::unique_lock wait(state->mutex);
    // The caller must not hold the endpoint's lock: the worker could not reach the task, and the
    // wait would run to its timeout.
    if (state->cv.wait_for(wait, std::chrono::milliseconds(timeoutMs), [&] { return state->done; }))
        return true;
    // Both sides use the flags under the same mutex, so a task either has started and is waited
    // for, or sees abandoned and never calls fn.
    if (!state->started) {
        state->abandoned = true;
        return false;
    }
    state->cv.wait(wait, [&] { return state->done; });
    return true;
}

bool SipEndpoint::advanceClockForTesting(std::int64_t ms)
{
    auto *manual = dynamic_cast<ManualStackClock *>(m_clock);
    if (!manual)
        return false;
    return runOnWorker([this, manual, ms] {
        const std::int64_t target = manual->nowMs() + ms;
        // From 1000 with ms 500 and timers at 1200 and 1700, the clock stops at 1200 to run the
        // first, then goes to 1500. The next due time is read again each turn, so a timer set by
        // another one within the span also fires.
        for (std::int64_t due = m_timers.nextDueMs(); due <= target; due = m_timers.nextDueMs()) {
            // An overdue timer must not turn the clock back.
            manual->set(std::max(due, manual->nowMs()));
            m_timers.runDue();
        }
        manual->set(target);
    });
}

void SipEndpoint::watch(int fd, std::function<void(short)> onEvent, short events)
{
    static_assert(POLLIN == 0x001);
    std::lock_guard guard(*m_lock);
    // Replaces an earlier watch of the same descriptor. The wake makes the worker build its poll
    // list again with the new entry.
    m_watched[fd] = Watch { events, std::move(onEvent) };
    wake();
}

void SipEndpoint::unwatch(int fd)
{
    std::lock_guard guard(*m_lock);
    // No wake is needed: if the worker is still polling this descriptor, processOnce finds no
    // entry and ignores the event.
    m_watched.erase(fd);
}

void SipEndpoint::setWatchEvents(int fd, short events)
{
    std::lock_guard guard(*m_lock);
    auto it = m_watched.find(fd);
    // Unknown descriptors are ignored, and an unchanged mask does not cost the worker a wake-up.
    if (it == m_watched.end() || it->second.events == events)
        return;
    it->second.events = events;
    wake();
}

int SipEndpoint::pollTimeoutMs()
{
    std::lock_guard guard(*m_lock);
    std::int64_t timeout = m_clock->isManual() ? kManualClockPollMs : kMaxPollMs;
    // With the steady clock a timer due in 350 ms shortens the sleep from 1000 to 350. Manual time
    // does not pass while sleeping, so there the distance to the next timer says nothing.
    if (!m_clock->isManual() && m_timers.nextDueMs() != StackTimerHeap::kNone)
        timeout = std::min(timeout, std::max<std::int64_t>(0, m_timers.nextDueMs() - m_clock->nowMs()));
    struct timeval lower = { long(timeout / 1000), long(timeout % 1000) * 1000 };
    if (m_osip) {
        osip_timers_gettimeout(m_osip, &lower);
        // oSIP may only shorten the wait: an answer of 0.12 s gives 120 ms, its "one year" changes
        // nothing.
        timeout = std::min<std::int64_t>(timeout, std::int64_t(lower.tv_sec) * 1000 + lower.tv_usec / 1000);
    }
    // A negative timeout would make poll wait without limit.
    return int(std::max<std::int64_t>(0, timeout));
}

void SipEndpoint::run()
{
    static thread_local pj_thread_desc desc;
    pj_thread_register(m_name.c_str(), desc);
    // Lets isWorkerThread recognize this thread, which decides between waking and waiting or
    // acting directly.
    m_workerId = std::this_thread::get_id();
    std::vector<pollfd> fds;
    while (!m_stop) {
        fds.clear();
        // The wake descriptor stays at index 0, where it is checked after the poll and then
        // removed, so that processOnce sees watched sockets only.
        fds.push_back({m_wakeFd, POLLIN, 0});
        {
            // The lock covers the copying only; during the poll other threads can use the
            // endpoint.
            std::lock_guard guard(*m_lock);
            for (const auto &[fd, w] : m_watched)
                fds.push_back({ fd, w.events, 0 });
        }
        const int timeout = pollTimeoutMs();
        // An interrupted poll leaves revents at zero, so the round goes on with tasks and timers
        // alone.
        if (::poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            // Reading resets the counter, so several wakes since the last round cost a single one.
            [[maybe_unused]] ssize_t n = ::read(m_wakeFd, &count, sizeof count);
        }
        fds.erase(fds.begin());
        processOnce(fds);
    }
    m_workerId = std::thread::id();
}

void SipEndpoint::processOnce(const std::vector<pollfd> &ready)
{
    std::lock_guard guard(*m_lock);
    for (const pollfd &p : ready) {
        if (!p.revents)
            continue;
        // A callback may unwatch any socket, its own included: look each one up afresh.
        auto it = m_watched.find(p.fd);
        if (it == m_watched.end())
            continue;
        // A copy, because a callback that unwatches its own socket destroys the stored function
        // while it runs.
        auto fn = it->second.onEvent;
        fn(p.revents);
    }
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard taskGuard(m_taskMutex);
        // Swapped out so that tasks run without the queue's mutex and may post others. Those wait
        // for the next round, which post() has already triggered.
        tasks.swap(m_tasks);
    }
    for (auto &task : tasks)
        task();
    m_timers.runDue();
    if (!m_osip)
        return;
    // Twice: what one transaction's callback starts or answers on another (a proxy's forward of the
    // INVITE it just took, the 180 it relays) goes out in this round, not after another poll.
    for (int pass = 0; pass < 2; ++pass) {
        osip_ict_execute(m_osip);
        osip_ist_execute(m_osip);
        osip_nict_execute(m_osip);
        osip_nist_execute(m_osip);
    }
    // An expired oSIP timer only queues an event here; the state machines act on it in the next
    // round.
    osip_timers_ict_execute(m_osip);
    osip_timers_ist_execute(m_osip);
    osip_timers_nict_execute(m_osip);
    osip_timers_nist_execute(m_osip);
    // Transactions killed during execution are freed only now that oSIP no longer touches them.
    for (osip_transaction_t *tr : m_garbage)
        osip_transaction_free2(tr);
    m_garbage.clear();
}

void SipEndpoint::receive(const char *text, std::size_t len, Route route)
{
    std::lock_guard guard(*m_lock);
    if (!m_osip)
        return;
    const std::string_view message(text, len);
    const SipMessageRules::Verdict verdict = SipMessageRules::check(message, m_rules);
    if (!verdict.passes()) {
        pj_log(3, m_name.c_str(), "Refusing a %d-byte message on route %ld: %s", int(len), long(route),
               verdict.reason.c_str());
        // A verdict without a code means the message is dropped silently.
        if (verdict.code)
            answerStateless(route, message, verdict.code, verdict.reason, verdict.headers);
        return;
    }
    if (verdict.excess) {
        pj_log(3, m_name.c_str(), "Dropping %d bytes after the body of a message on route %ld",
               int(verdict.excess), long(route));
        // Only the length for the parser shrinks; message still spans the whole text.
        len -= verdict.excess;
    }
    osip_event_t *evt = osip_parse(text, len);
    if (!evt || !evt->sip) {
        // Well formed by the rules but beyond what the parser reads: still a clear answer.
        pj_log(2, m_name.c_str(), "Dropping %d bytes that do not parse as a SIP message", int(len));
        if (evt)
            osip_event_free(evt);
        answerStateless(route, message, 400, "Unsupported Message Syntax");
        return;
    }
    if (osip_transaction_t *tr = findTransaction(evt->sip, route)) {
        // The transaction owns the event from here on, so it is not freed.
        osip_transaction_add_event(tr, evt);
        wake();
        return;
    }
    // An ACK never opens a transaction. One that matches none goes to the stray handler, as does
    // an unmatched response.
    if (EVT_IS_INCOMINGREQ(evt) && !MSG_IS_ACK(evt->sip)) {
        if (osip_transaction_t *tr = osip_create_transaction(m_osip, evt)) {
            makeReliable(tr);
            // The route is kept in the transaction's instance pointer, where routeOf reads it. It
            // is set before the event is queued, so handlers can rely on it.
            osip_transaction_set_your_instance(tr, reinterpret_cast<void *>(route));
            osip_transaction_add_event(tr, evt);
            wake();
            return;
        }
        pj_log(2, m_name.c_str(), "No transaction could be created for an incoming request, dropped");
    } else if (m_stray) {
        // The message is freed right after this call, so the handler must copy what it wants to
        // keep.
        m_stray(route, evt->sip);
    }
    osip_event_free(evt);
}

bool SipEndpoint::answerStateless(Route route, std::string_view request, int code, const std::string &reason,
                                  const std::vector<std::pair<std::string, std::string>> &headers)
{
    const std::string answer = SipMessageRules::answer(request, code, reason, headers);
    // False when no answer could be built, no sender is set or the sender refuses.
    return !answer.empty() && m_textSender && m_textSender(route, answer);
}

osip_transaction_t *SipEndpoint::findTransaction(const osip_message_t *msg, Route route) const
{
    const osip_via_t *via = topVia(msg);
    if (!via)
        return nullptr;
    const std::string branch = viaParam(via, "branch");
    const bool request = MSG_IS_REQUEST(msg);
    // An ACK belongs with the INVITE transactions. A response names its request in CSeq, so a 180
    // with "1 INVITE" is looked up among the INVITE client transactions.
    const bool invite = request ? MSG_IS_INVITE(msg) || MSG_IS_ACK(msg) : cseqMethod(msg) == "INVITE";
    const osip_list_t *list = request ? (invite ? &m_osip->osip_ist_transactions : &m_osip->osip_nist_transactions)
                                      : (invite ? &m_osip->osip_ict_transactions : &m_osip->osip_nict_transactions);
    for (int i = 0; i < osip_list_size(list); ++i) {
        auto *tr = static_cast<osip_transaction_t *>(osip_list_get(list, i));
        const osip_message_t *orig = tr->orig_request;
        // The route is part of the match: the same branch arriving over another connection is a
        // different transaction.
        if (!orig || routeOf(tr) != route || viaParam(topVia(orig), "branch") != branch)
            continue;
        if (!request) {
            // The branch alone is not enough for a response, since a CANCEL carries the branch of
            // the request it cancels.
            if (cseqMethod(msg) == cseqMethod(orig))
                return tr;
            continue;
        }
        // A request belongs to a server transaction only from the same sender, by the same method
        // (an ACK to its INVITE); without the RFC 3261 branch cookie the dialog identifiers decide.
        const osip_via_t *origVia = topVia(orig);
        if (!sameText(via->host, origVia->host) || !sameText(via->port, origVia->port))
            continue;
        if (!(sameText(msg->sip_method, orig->sip_method) || (MSG_IS_ACK(msg) && MSG_IS_INVITE(orig))))
            continue;
        // The cookie marks a branch as unique, so the checks so far suffice. An older or missing
        // branch also needs equal Call-ID, CSeq number and From tag.
        if (branch.rfind("z9hG4bK", 0) == 0)
            return tr;
        if (msg->call_id && orig->call_id && osip_call_id_match(msg->call_id, orig->call_id) == 0 && msg->cseq
            && orig->cseq && sameText(msg->cseq->number, orig->cseq->number)
            && osip_from_tag_match(msg->from, orig->from) == 0)
            return tr;
    }
    return nullptr;
}

// Takes over msg in every case, failures included, so the caller must not touch it after the call.
// Nothing has been sent on return: the worker does that later, and a caller holding the lock can
// store the transaction before any callback reports on it.
osip_transaction_t *SipEndpoint::sendRequest(osip_message_t *msg, Route route, pj_status_t *status)
{
    std::lock_guard guard(*m_lock);
    if (status)
        *status = PJ_SUCCESS;
    // Refused here, before a transaction exists, so that the sender gets the reason at once rather
    // than a transport error from the framing below.
    if (const std::size_t size = SipMessageText::toText(msg).size(); !siplimits::messageFits(size)) {
        pj_log(2, m_name.c_str(), "A %d-byte %s is over the %d-byte message limit, not sent", int(size),
               msg->sip_method ? msg->sip_method : "request", int(siplimits::kMaxMessage));
        osip_message_free(msg);
        if (status)
            *status = PJ_ETOOBIG;
        return nullptr;
    }
    osip_transaction_t *tr = nullptr;
    if (!m_osip || osip_transaction_init(&tr, MSG_IS_INVITE(msg) ? ICT : NICT, m_osip, msg) != 0) {
        osip_message_free(msg);
        if (status)
            *status = PJ_EUNKNOWN;
        return nullptr;
    }
    makeReliable(tr);
    osip_transaction_set_your_instance(tr, reinterpret_cast<void *>(route));
    osip_transaction_add_event(tr, osip_new_outgoing_sipmessage(msg));
    wake();
    return tr;
}

void SipEndpoint::sendResponse(osip_transaction_t *tr, osip_message_t *response)
{
    std::lock_guard guard(*m_lock);
    // The response now belongs to the transaction, which must still be alive, that is, not yet
    // reported to the kill handler.
    osip_transaction_add_event(tr, osip_new_outgoing_sipmessage(response));
    wake();
}

SipEndpoint::Route SipEndpoint::routeOf(osip_transaction_t *tr)
{
    return reinterpret_cast<Route>(osip_transaction_get_your_instance(tr));
}

int SipEndpoint::onSend(osip_transaction_t *tr, osip_message_t *msg, char *, int, int)
{
    SipEndpoint *self = fromOsip(static_cast<osip_t *>(tr->config));
    if (!self || !self->m_sender)
        return -1;
    // The host and port that oSIP suggests are ignored, because the route already names the
    // connection. A negative result makes oSIP raise a transport error.
    return self->m_sender(routeOf(tr), tr, msg);
}

void SipEndpoint::onMessage(int type, osip_transaction_t *tr, osip_message_t *msg)
{
    SipEndpoint *self = fromOsip(static_cast<osip_t *>(tr->config));
    if (self && self->m_handler)
        self->m_handler(type, tr, msg);
}

void SipEndpoint::onKill(int, osip_transaction_t *tr)
{
    SipEndpoint *self = fromOsip(static_cast<osip_t *>(tr->config));
    if (!self)
        return;
    // oSIP is still working on the transaction during this callback, so it is only unlinked and
    // parked; processOnce frees it after the state machines and timers have run.
    osip_remove_transaction(self->m_osip, tr);
    if (self->m_kill)
        self->m_kill(tr);
    self->m_garbage.push_back(tr);
}

void SipEndpoint::onTransportError(int type, osip_transaction_t *tr, int error)
{
    SipEndpoint *self = fromOsip(static_cast<osip_t *>(tr->config));
    pj_log(3, self ? self->m_name.c_str() : "endpoint", "Transport error %d on transaction %d (type %d)", error,
           tr->transactionid, type);
    // Only reported here; the transaction is not removed or freed by this callback.
    if (self && self->m_transportError)
        self->m_transportError(tr);
}
