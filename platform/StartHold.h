#pragma once

#include <functional>

// Work that would compete with the app window's first frame: the app's start holds it from before the
// window is built until the window has been painted. On two cores, a big book's read on a worker slowed
// the GUI thread's own start by a tenth, and the loader's lock, held while libcurl loads, stalled its
// plugin loads. A process that never holds (the tests, the peers, the service) runs such work at once.
namespace platform::starthold {

// GUI thread, before the window is built.
void hold();
// GUI thread, once the window has been painted (or after a bound, for a start that never paints it):
// the work queued meanwhile runs now, on this thread, in the order it was queued.
void release();
// At quit, before any release: the work queued is dropped rather than started.
void drop();

// Any thread: runs `work` now when nothing is held, or queues it for the release.
void afterRelease(std::function<void()> work);
// Off the GUI thread: waits while held, at most a few seconds. On the GUI thread, whose own event loop
// brings the release, it returns at once.
void waitWhileHeld();

} // namespace platform::starthold
