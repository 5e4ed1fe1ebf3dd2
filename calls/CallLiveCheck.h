#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "platform/TimerSource.h"

// Asks the service whether the call a screen holds is still one it serves. A restart of the service
// forgets every routed call and every room, and the apps learn of it only when they register again:
// a ringing screen hears nothing more, and no timer of its own would end it in good time. So each
// call's screen asks at every registration, and ends when the service answers that it holds no such
// call with the user in it. A service that cannot be reached tells nothing: it is asked again a few
// times, and meanwhile the call's own rules (no answer, quiet media) still run. GUI thread; the
// request runs on a worker, the answer comes back on the GUI thread, never after the owner is gone.
class CallLiveCheck
{
public:
    enum class Kind { TwoParty, Room };
    static constexpr int kAttempts = 10;
    static constexpr int kRetryMs = 2000;

    CallLiveCheck() = default;
    CallLiveCheck(const CallLiveCheck &) = delete;
    CallLiveCheck &operator=(const CallLiveCheck &) = delete;
    ~CallLiveCheck() { cancel(); }

    // Asks about the call (a two-party call's Call-ID or a room id), dropping any question still out.
    // gone runs once, when the service answered that it holds no such call. logLine gets one line
    // for each answer (or failure) worth a log.
    void ask(Kind kind, const QString &id, std::function<void()> gone,
        std::function<void(const QString &line)> logLine = {});
    void cancel();

    // The reply's verdict: true (the call lives), false (gone) or -1 (no usable answer).
    static int verdictOf(const QString &replyText);

private:
    void attempt(int n);

    Kind m_kind = Kind::TwoParty;
    QString m_id;
    std::function<void()> m_gone;
    std::function<void(const QString &)> m_log;
    std::shared_ptr<int> m_question = std::make_shared<int>(0);
    platform::CancellableTimer m_retry;
};
