#include "platform/SessionScope.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include "platform/GuiThread.h"

namespace platform {

namespace {

struct Tied
{
    QPointer<QObject> object;
    quint64 token = 0;
    std::function<void()> close;
};

quint64 g_current = 0;
QList<Tied> g_tied;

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
    return token == 0 || token == g_current;
}

quint64 SessionScope::tie(QObject *object, std::function<void()> close)
{
    VOXLIN_ASSERT_GUI_THREAD();
    if (!object)
        return 0;
    // Named on the object too, so that whoever looks at the screen (the test channel) can tell what
    // belongs to which session; a piece kept for reuse and shown again outside any session names none.
    if (g_current == 0) {
        object->setProperty(kSessionProperty, QVariant());
        return 0;
    }
    object->setProperty(kSessionProperty, QVariant::fromValue<qulonglong>(g_current));
    dropGone();
    for (Tied &t : g_tied) {
        if (t.object == object) {
            t.token = g_current;
            t.close = std::move(close);
            return g_current;
        }
    }
    g_tied.append({ object, g_current, std::move(close) });
    return g_current;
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
    g_current = 0;
    // Newest first, as a stack of questions is put away; a close may close others (a sheet that
    // takes its prompt with it), or open nothing new that would be tied (no session is open).
    while (!g_tied.isEmpty()) {
        Tied last = g_tied.takeLast();
        if (last.object && last.close)
            last.close();
    }
}

void SessionScope::resetForTesting()
{
    g_current = 0;
    g_tied.clear();
}

} // namespace platform
