/*
 * Collects what the wrapper reports so that a test can wait for it and compare it afterwards. The
 * recording callbacks append to vectors under one mutex and return 0, while a test reads through
 * copy(), which takes the same mutex. The network report and the log line are dropped.
 */
#pragma once

// A delegate that records every call and message event of the wrapper, with the thread it came on.
#include <QCoreApplication>
#include <QThread>

#include <mutex>
#include <string>
#include <vector>

#include "sip/CPjsua.h"
#include "support/TestUtil.h"

class CallDelegate : public PjsuaCallback
{
public:
    struct Incoming
    {
        std::string user, displayName, callId;
    };
    struct Status
    {
        std::string callId, uri, body;
        int status, tag;
    };

    int onIncomingCallNotify(
        const std::string &user, const std::string &name, const std::string &callId) override
    {
        std::lock_guard guard(mutex);
        incoming.push_back({ user, name, callId });
        return 0;
    }
    int onCallStateNotify(int state) override
    {
        std::lock_guard guard(mutex);
        states.push_back(state);
        // Pushed under the same lock as the state, so onMainThread[i] belongs to states[i].
        onMainThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        return 0;
    }
    int onRegisterStateNotify(int code) override
    {
        std::lock_guard guard(mutex);
        regCodes.push_back(code);
        return 0;
    }
    int onMessageRecieved(const std::string &body) override
    {
        std::lock_guard guard(mutex);
        messages.push_back(body);
        return 0;
    }
    int onMessageStatus(const std::string &callId, const std::string &uri, const std::string &body,
        int status, int tag) override
    {
        std::lock_guard guard(mutex);
        statuses.push_back({ callId, uri, body, status, tag });
        return 0;
    }
    int onNetStateReportDuringCall(int) override { return 0; }
    int onLog(int, const std::string &) override { return 0; }

    // Pass one of this object's own vectors, as the mutex guards nothing else. Calling it with the
    // mutex held would deadlock.
    template<typename T>
    std::vector<T> copy(const std::vector<T> &v)
    {
        std::lock_guard guard(mutex);
        return v;
    }
    // Counts from construction, since nothing clears the states: to await two more after three,
    // pass 5.
    bool waitStates(std::size_t n)
    {
        return testutil::waitUntil([&] { return copy(states).size() >= n; });
    }

    std::mutex mutex;
    std::vector<int> states;
    std::vector<bool> onMainThread;
    std::vector<Incoming> incoming;
    std::vector<int> regCodes;
    std::vector<std::string> messages;
    std::vector<Status> statuses;
};
