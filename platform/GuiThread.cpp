/*
 * Compares the calling thread with the application object's thread and passes a mismatch to the
 * installed handler, or to qFatal without one.
 */
#include "platform/GuiThread.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace platform {

namespace {

std::mutex g_handlerMutex;
GuiThreadViolationHandler g_handler;

} // namespace

bool guiThreadChecksActive()
{
#if !defined(NDEBUG) || defined(VOXLIN_GUI_THREAD_CHECKS)
    return true;
#else
    return false;
#endif
}

void assertGuiThread(const char *function)
{
    if (!guiThreadChecksActive())
        return;
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return;
    GuiThreadViolationHandler handler;
    {
        // Copied under the lock and called outside it, so a handler may itself call
        // setGuiThreadViolationHandler without deadlocking.
        std::lock_guard lock(g_handlerMutex);
        handler = g_handler;
    }
    if (handler) {
        handler(function);
        // When the handler returns, the offending function carries on.
        return;
    }
    qFatal("%s is GUI-only and was called on another thread", function);
}

void setGuiThreadViolationHandler(GuiThreadViolationHandler handler)
{
    std::lock_guard lock(g_handlerMutex);
    g_handler = std::move(handler);
}

} // namespace platform
