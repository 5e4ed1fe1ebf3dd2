#pragma once

#include <QtGlobal>

#include <optional>

namespace platform {

// The window system's own clock, the one that stamps its input events (QInputEvent::timestamp()): what
// tells whether a press was made before or after something appeared on the screen, whatever order the
// event loop then delivers the two in.
//
// On X11 it is the server's time (the SYNC extension's SERVERTIME counter, read over a connection of its
// own, a round trip of well under a millisecond). Where the window system offers no clock to read
// (offscreen, Wayland) now() answers nothing. GUI thread only; tests install a fake.
class WindowSystemClock
{
public:
    virtual ~WindowSystemClock() = default;

    // The window system's time now, in the milliseconds its events carry.
    virtual std::optional<quint64> now() = 0;

    // Whether window-system time `a` lies before `b`. X time is 32 bits wide and wraps after 49 days: two
    // times less than 24 days apart compare right across the wrap.
    static bool before(quint64 a, quint64 b) { return qint32(quint32(a) - quint32(b)) < 0; }

    static WindowSystemClock *instance();
    // nullptr restores the real clock.
    static void setInstance(WindowSystemClock *clock);
};

// A clock that says what the test sets.
class ManualWindowSystemClock : public WindowSystemClock
{
public:
    std::optional<quint64> time;
    std::optional<quint64> now() override { return time; }
};

} // namespace platform
