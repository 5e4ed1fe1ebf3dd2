#include "platform/SessionScope.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include "platform/Dispatch.h"
#include "platform/GuiThread.h"

#include <atomic>
#include <optional>

namespace platform {

namespace {

struct Tied
{
    QPointer<QObject> object;
    quint64 token = 0;
    std::function<void()> close;
};

// Written on the GUI thread, read by workers asking whether their session still holds.
std::atomic<quint64> g_current { 0 };
QList<Tied> g_tied;
std::function<void(quint64)> g_sweep;
// The session a worker's current task was handed over in; unset between tasks.
thread_local std::optional<quint64> t_carried;

void dropGone()
{
    g_tied.removeIf([](const Tied &t) { return !t.object; });
}

} // namespace

quint64 SessionScope::current()
{
    return g_current;
}

bool SessionScope::stillOpen(quint64 token)
{
    return token == 0 || token == g_current.load();
}

quint64 SessionScope::requestToken()
{
    return t_carried ? *t_carried : g_current.load();
}

void SessionScope::answerOnGuiThread(std::function<void()> answer)
{
    dispatch_main_async([token = requestToken(), answer = std::move(answer)] {
        if (stillOpen(token))
            answer();
    });
}

std::function<void()> SessionScope::carried(std::function<void()> task)
{
    return [token = requestToken(), task = std::move(task)] {
        // Nested hand-overs (a worker running another's task inline) restore what they found.
        const std::optional<quint64> outer = t_carried;
        t_carried = token;
        task();
        t_carried = outer;
    };
}

quint64 SessionScope::tie(QObject *object, std::function<void()> close)
{
    VOXLIN_ASSERT_GUI_THREAD();
    if (!object)
        return 0;
    // Named on the object too, so that whoever looks at the screen (the test channel) can tell what
    // belongs to which session; a piece kept for reuse and shown again outside any session names none.
    const quint64 current = g_current.load();
    if (current == 0) {
        object->setProperty(kSessionProperty, QVariant());
        return 0;
    }
    object->setProperty(kSessionProperty, QVariant::fromValue<qulonglong>(current));
    dropGone();
    for (Tied &t : g_tied) {
        if (t.object == object) {
            t.token = current;
            t.close = std::move(close);
            return current;
        }
    }
    g_tied.append({ object, current, std::move(close) });
    return current;
}

int SessionScope::tiedCount()
{
    dropGone();
    return int(g_tied.size());
}

void SessionScope::opened(quint64 token)
{
    g_current = token;
}

void SessionScope::closing()
{
    VOXLIN_ASSERT_GUI_THREAD();
    // From here on nothing of the ending session may answer, the closes below included.
    const quint64 ending = g_current.exchange(0);
    // Newest first, as a stack of questions is put away; a close may close others (a sheet that
    // takes its prompt with it), or open nothing new that would be tied (no session is open).
    while (!g_tied.isEmpty()) {
        Tied last = g_tied.takeLast();
        if (last.object && last.close)
            last.close();
    }
    // What the session showed that tied itself to nothing is found by what is on show.
    if (g_sweep && ending != 0)
        g_sweep(ending);
}

void SessionScope::setSweep(std::function<void(quint64 token)> sweep)
{
    g_sweep = std::move(sweep);
}

void SessionScope::resetForTesting()
{
    g_current = 0;
    g_tied.clear();
}

} // namespace platform
