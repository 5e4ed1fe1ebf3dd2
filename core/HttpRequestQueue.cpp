/*
 * Runs requests from a first-in, first-out list on one worker thread. Under the State mutex a
 * request moves from waiting to running, then to ending, which it leaves when its end is delivered
 * on the user-interface thread. The worker and the posted end reports share ownership of State, so
 * a report that runs after the queue is destroyed still has valid data.
 */
#include "core/HttpRequestQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/Dispatch.h"

struct HttpRequestQueue::State
{
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<HttpRequest>> waiting;
    std::shared_ptr<HttpRequest> running;
    QList<std::shared_ptr<HttpRequest>> ending; // ended, end report not yet delivered
    // Set by go() and not cleared again, so requests added later run without another go().
    bool started = false;
    bool stopping = false;
    bool cancelAllOnFailure = true;
};

HttpRequestQueue::HttpRequestQueue()
    : m_state(std::make_shared<State>())
{
    m_worker = std::thread([state = m_state] { work(state); });
}

HttpRequestQueue::~HttpRequestQueue()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        for (const auto &request : m_state->waiting)
            request->clearDelegatesAndCancel();
        m_state->waiting.clear();
        if (m_state->running)
            m_state->running->clearDelegatesAndCancel();
    }
    m_state->wake.notify_all();
    // The mutex must be free here: the worker takes it to record the end of its request and again
    // to see stopping.
    m_worker.join();
}

void HttpRequestQueue::setShouldCancelAllRequestsOnFailure(bool cancel)
{
    std::lock_guard lock(m_state->mutex);
    m_state->cancelAllOnFailure = cancel;
}

void HttpRequestQueue::go()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->started = true;
    }
    m_state->wake.notify_all();
}

void HttpRequestQueue::reset()
{
    std::deque<std::shared_ptr<HttpRequest>> dropped;
    {
        std::lock_guard lock(m_state->mutex);
        dropped.swap(m_state->waiting);
        if (m_state->running)
            m_state->running->cancel();
    }
    // Done after unlocking, because deliverEnd() takes the same mutex. The running request is only
    // cancelled above; work() delivers its end.
    for (const auto &request : dropped) {
        request->cancel();
        // These requests never enter run(), which would otherwise set the error.
        request->m_error = HttpRequest::Error::Cancelled;
        deliverEnd(m_state, request, false);
    }
}

void HttpRequestQueue::addOperation(const std::shared_ptr<HttpRequest> &request)
{
    if (!request)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->waiting.push_back(request);
    }
    m_state->wake.notify_all();
}

QList<std::shared_ptr<HttpRequest>> HttpRequestQueue::operations() const
{
    std::lock_guard lock(m_state->mutex);
    QList<std::shared_ptr<HttpRequest>> all = m_state->ending;
    if (m_state->running)
        all.append(m_state->running);
    all.append(QList<std::shared_ptr<HttpRequest>>(m_state->waiting.begin(), m_state->waiting.end()));
    return all;
}

void HttpRequestQueue::deliverEnd(
    const std::shared_ptr<State> &state, const std::shared_ptr<HttpRequest> &request, bool finished)
{
    {
        std::lock_guard lock(state->mutex);
        // Listed before the report is posted, so the removal in the report cannot come first.
        state->ending.append(request);
    }
    platform::dispatch_main_async([state, request, finished] {
        {
            // The lock ends before the delegate is called, so the delegate may add requests or
            // call operations(), which no longer lists this one.
            std::lock_guard lock(state->mutex);
            state->ending.removeOne(request);
        }
        HttpRequestDelegate *delegate = request->delegate();
        if (!delegate)
            return;
        if (finished)
            delegate->requestFinished(request.get());
        else
            delegate->requestFailed(request.get());
    });
}

void HttpRequestQueue::work(const std::shared_ptr<State> &state)
{
    for (;;) {
        std::shared_ptr<HttpRequest> request;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(
                lock, [&] { return state->stopping || (state->started && !state->waiting.empty()); });
            if (state->stopping)
                return;
            request = state->waiting.front();
            state->waiting.pop_front();
            state->running = request;
        }
        // Runs without the lock, so that other threads can add, list or cancel requests meanwhile.
        const bool finished = request->run();
        std::deque<std::shared_ptr<HttpRequest>> cancelled;
        {
            std::lock_guard lock(state->mutex);
            state->running.reset();
            // A cancelled request also counts as unfinished. If A fails while B and C wait, the
            // ends are posted as A, B, C, all failed; a request added after this swap still runs.
            if (!finished && state->cancelAllOnFailure)
                cancelled.swap(state->waiting);
        }
        deliverEnd(state, request, finished);
        for (const auto &other : cancelled) {
            other->cancel();
            other->m_error = HttpRequest::Error::Cancelled;
            deliverEnd(state, other, false);
        }
    }
}
