#pragma once

#include <QtGlobal>

#include <functional>

class QObject;

namespace platform {

// What a signed-in session opened on screen ends with it: alerts, prompts, action sheets, progress
// covers, dialogs and presented screens are tied to the session that was open when they showed, and
// when that session ends (a sign-out, a kick-off, a refused password) each is closed as cancelled,
// newest first, without its answer running. The next account must never meet a question the previous
// one left open, nor have its tap act on the previous account's data.
//
// An answer that arrives all the same (a click queued before the close, a reply that lands later) is
// checked against the token its question was asked under: stillOpen() is false once that session
// has ended. Questions asked outside any session (the login form) have token 0 and are never closed
// here: they belong to no account.
//
// The session itself (core's UserSession) opens and closes the scope. GUI thread only.
class SessionScope
{
public:
    // The dynamic property that names the token an object was tied under.
    static constexpr const char *kSessionProperty = "voxlinSession";

    // The token of the session open now; 0 when none is.
    static quint64 current();
    // Whether an answer asked under `token` may still act: asked outside any session, or in the one
    // still open.
    static bool stillOpen(quint64 token);
    // Ties `object` to the session open now and answers that session's token (0, and nothing tied,
    // when none is open). At the session's end `close` runs unless the object went first; tying an
    // object again replaces its close.
    static quint64 tie(QObject *object, std::function<void()> close);
    // How many objects of the open session are still tied (tests).
    static int tiedCount();

    // The session a piece of work speaks for. On the GUI thread, the one open now. On a worker, the one
    // that was open on the GUI thread when the work was handed over (the shared pool and the serial
    // queues carry it along), so that a request made by one account and run late never passes for the
    // next; work a worker starts on its own takes the one open now. Any thread.
    static quint64 requestToken();
    // Whether the work running on this thread may still act: requestToken() is still open. Any thread.
    static bool requestStillOpen() { return stillOpen(requestToken()); }
    // Hands an answer of the work running on this thread to the GUI thread, where it runs only if the
    // session the work speaks for is still open then: an ended session's answer acts for nobody (a
    // failure shown over the next account, a list of the account that went). Any thread.
    static void answerOnGuiThread(std::function<void()> answer);
    // For the queues: `task` wrapped to run as work of the session it is handed over in.
    static std::function<void()> carried(std::function<void()> task);

    // What else the end closes: the screen's own look at what is on show (platform/gui/SessionSweep),
    // run with the ending session's token after the tied objects have closed. Kept across tests.
    static void setSweep(std::function<void(quint64 token)> sweep);

    // The session's side: a new session with its own token, and its end, which closes what it tied.
    static void opened(quint64 token);
    static void closing();
    static void resetForTesting();
};

} // namespace platform
