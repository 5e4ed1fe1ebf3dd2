/*
 * Finds a process's window on the X display and clicks in it through the XTest extension. Each
 * public call opens its own connection through a scope object and closes it on return, so no state
 * is kept between calls. A caller passes the window id that the lookup gives to the click
 * function, which turns window points into root coordinates before it sends anything.
 */
#include "XInput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace xinput {
namespace {

struct DisplayScope
{
    Display *display = XOpenDisplay(nullptr);
    ~DisplayScope()
    {
        if (display)
            XCloseDisplay(display);
    }
};

long processOf(Display *display, Window window)
{
    // True means the atom is only looked up, not created; with no such atom, no window can carry a
    // pid.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == 0)
        return -1;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    long pid = -1;
    // Xlib hands over format 32 items as longs, even where a long has 64 bits, hence the unsigned
    // long read below.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data && count == 1 && format == 32)
        pid = long(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

} // namespace

unsigned long windowOf(qint64 processId)
{
    DisplayScope scope;
    if (!scope.display)
        return 0;
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (!XQueryTree(scope.display, DefaultRootWindow(scope.display), &root, &parent, &children, &count))
        return 0;
    // Only direct children of the root are tried, and the first match ends the loop.
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(scope.display, children[i], &attributes) && attributes.map_state == IsViewable
            && processOf(scope.display, children[i]) == processId)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

bool burst(unsigned long window, const QList<QPoint> &spots)
{
    DisplayScope scope;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!scope.display || !XTestQueryExtension(scope.display, &event, &error, &major, &minor))
        return false;
    // Every spot on the screen first: a translation is a round trip, which sent the clicks before it and
    // held the next click back until its answer came, a long while on a loaded machine.
    QList<QPoint> onScreen;
    // With the window's origin at (100,50) on the root, spot (10,20) becomes (110,70).
    for (const QPoint &spot : spots) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(scope.display, window, DefaultRootWindow(scope.display), spot.x(), spot.y(), &x, &y,
            &child);
        onScreen.append(QPoint(x, y));
    }
    for (const QPoint &spot : std::as_const(onScreen)) {
        // The last argument is a delay in milliseconds; CurrentTime is 0, so nothing is spaced
        // out.
        XTestFakeMotionEvent(scope.display, DefaultScreen(scope.display), spot.x(), spot.y(), CurrentTime);
        XTestFakeButtonEvent(scope.display, 1, True, CurrentTime);
        XTestFakeButtonEvent(scope.display, 1, False, CurrentTime);
    }
    // One flush: the server takes the whole burst in one go.
    XSync(scope.display, False);
    return true;
}

} // namespace xinput
