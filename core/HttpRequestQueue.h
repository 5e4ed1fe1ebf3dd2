#pragma once

#include <QList>

#include <memory>
#include <thread>

#include "core/HttpRequest.h"

// Runs its requests one at a time, in the order they were added, on a worker thread of its own; each
// request's end reaches its delegate on the user-interface thread. Nothing runs before go().
class HttpRequestQueue
{
public:
    HttpRequestQueue();
    // Cancels every request without telling anybody and waits for the worker to stop.
    ~HttpRequestQueue();
    HttpRequestQueue(const HttpRequestQueue &) = delete;
    HttpRequestQueue &operator=(const HttpRequestQueue &) = delete;

    // When true (the default), a failed request cancels every request queued after it.
    void setShouldCancelAllRequestsOnFailure(bool cancel);
    void go();
    // Forgets every waiting request and cancels the running one; each still reports its end to its
    // delegate (as failed), unless its receivers are cleared first.
    void reset();
    void addOperation(const std::shared_ptr<HttpRequest> &request);
    // Waiting, running, or ended with the end not yet delivered, in order.
    QList<std::shared_ptr<HttpRequest>> operations() const;

private:
    struct State;
    static void work(const std::shared_ptr<State> &state);
    static void deliverEnd(
        const std::shared_ptr<State> &state, const std::shared_ptr<HttpRequest> &request, bool finished);

    std::shared_ptr<State> m_state;
    std::thread m_worker;
};
