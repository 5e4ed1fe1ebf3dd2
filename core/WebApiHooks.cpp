/*
 * Keeps one hook table behind a mutex; current() hands out a copy, which the caller reads without
 * the lock.
 */
#include "core/WebApiHooks.h"

#include <QMutex>

namespace {

QMutex g_mutex;

WebApiHooks &installed()
{
    static WebApiHooks hooks;
    return hooks;
}

} // namespace

WebApiHooks WebApiHooks::current()
{
    QMutexLocker lock(&g_mutex);
    return installed();
}

void WebApiHooks::install(const WebApiHooks &hooks)
{
    QMutexLocker lock(&g_mutex);
    installed() = hooks;
}

void WebApiHooks::update(const std::function<void(WebApiHooks &)> &change)
{
    QMutexLocker lock(&g_mutex);
    // Runs with the lock held, so calling current(), install() or update() from `change` would
    // deadlock.
    change(installed());
}
