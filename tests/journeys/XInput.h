#pragma once

// Input sent through the X server's test extension, as a user's hand makes it: the app reads it from its
// X connection, stamped with the server's time. Needs the X display the app shows on ($DISPLAY).
#include <QList>
#include <QPoint>

namespace xinput {

// The visible top-level window of the process on the display; 0 when there is none.
unsigned long windowOf(qint64 processId);

// Left clicks at window points, all handed to the server at once: one burst, made at one moment however
// busy the machine is. False when the display or its test extension is missing.
bool burst(unsigned long window, const QList<QPoint> &spots);

} // namespace xinput
