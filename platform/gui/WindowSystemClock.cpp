/*
 * Reads the X server's time on demand: the first now() opens the connection and finds the counter,
 * and later calls reuse both. instance() hands out one shared clock of this kind unless
 * setInstance() has put another in its place.
 */
#include "platform/gui/WindowSystemClock.h"

#include <QByteArray>
#include <QDebug>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/sync.h>

// Xlib's macros would take over these names in whatever follows.
#undef None
#undef Bool
#undef Status

namespace platform {
namespace {

// The X server's SERVERTIME counter, over a display connection of this clock's own: Qt's connection
// belongs to its event reader, and a property round trip would put an event into Qt's queue.
class X11ServerClock : public WindowSystemClock
{
public:
    ~X11ServerClock() override
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    std::optional<quint64> now() override
    {
        if (!m_tried)
            open();
        if (!m_display)
            return std::nullopt;
        XSyncValue value;
        if (!XSyncQueryCounter(m_display, m_counter, &value))
            return std::nullopt;
        // Keeps the low 32 bits, the width before() compares: a counter at 4294967301 (2^32 + 5)
        // gives 5.
        return quint64(quint32(XSyncValueLow32(value)));
    }

private:
    void open()
    {
        // Set before any check, so a failed attempt is not repeated: every later now() returns
        // nullopt without connecting again.
        m_tried = true;
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        m_display = XOpenDisplay(nullptr);
        if (!m_display) {
            qWarning("window-system clock: no X display to read the server's time from");
            return;
        }
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (XSyncQueryExtension(m_display, &eventBase, &errorBase) && XSyncInitialize(m_display, &major, &minor)) {
            int count = 0;
            XSyncSystemCounter *counters = XSyncListSystemCounters(m_display, &count);
            for (int i = 0; i < count; ++i) {
                if (QByteArray(counters[i].name) == "SERVERTIME") {
                    // The id is copied out, so it stays usable after the list is freed.
                    m_counter = counters[i].counter;
                    m_found = true;
                }
            }
            if (counters)
                XSyncFreeSystemCounterList(counters);
        }
        if (!m_found) {
            qWarning("window-system clock: the X server has no SERVERTIME counter");
            XCloseDisplay(m_display);
            // Null makes now() answer nothing and keeps the destructor from closing the display a
            // second time.
            m_display = nullptr;
        }
    }

    bool m_tried = false;
    bool m_found = false;
    Display *m_display = nullptr;
    XSyncCounter m_counter = 0;
};

WindowSystemClock *g_clock = nullptr;

} // namespace

WindowSystemClock *WindowSystemClock::instance()
{
    if (g_clock)
        return g_clock;
    // Built on the first call that finds no replacement set; it connects only once now() is
    // called.
    static X11ServerClock real;
    return &real;
}

void WindowSystemClock::setInstance(WindowSystemClock *clock)
{
    // Only the pointer is kept, so the caller must keep the clock alive until it is replaced or
    // reset.
    g_clock = clock;
}

} // namespace platform
