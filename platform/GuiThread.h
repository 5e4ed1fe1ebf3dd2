#pragma once

#include <QtGlobal>

#include <functional>

// Thread rules. Widgets, the notification center's observers and most managers' state belong to the
// GUI thread (the one that runs the application's event loop); a class or method says in its header
// whether it is GUI-only or callable from any thread. GUI-only entry points of managers state it in code
// with VOXLIN_ASSERT_GUI_THREAD(), which checks in debug builds and in builds configured with
// VOXLIN_GUI_THREAD_CHECKS (on by default, so the test build checks; a release package may turn it off,
// and then the check is one call that returns at once).
#define VOXLIN_ASSERT_GUI_THREAD() ::platform::assertGuiThread(static_cast<const char *>(Q_FUNC_INFO))

namespace platform {

// Whether this build checks at all.
bool guiThreadChecksActive();
// Any thread: reports a call of the named GUI-only function made on another thread. Before the
// application object exists there is no GUI thread yet and nothing is checked.
void assertGuiThread(const char *function);

// What a violation does: by default the process stops with the function's name (qFatal), so that the
// fault shows where it happens rather than as a rare crash later. A test may install its own (nullptr
// puts the default back); the handler runs on the offending thread.
using GuiThreadViolationHandler = std::function<void(const char *function)>;
void setGuiThreadViolationHandler(GuiThreadViolationHandler handler);

} // namespace platform
