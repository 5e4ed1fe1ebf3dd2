/*
 * Keeps start-up work back until a release. While g_held is set, afterRelease() queues its
 * callbacks and waitWhileHeld() blocks threads other than the GUI one; end() clears the flag,
 * takes the queue and wakes the waiters. release() then runs what was queued, while drop()
 * discards it.
 */
#include "platform/StartHold.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::starthold {

namespace {

std::mutex g_mutex;
std::condition_variable g_released;
// Read without the lock: once released, a look costs one load.
std::atomic<bool> g_held = false;
std::vector<std::function<void()>> g_queued;

// Bounds a hold whose release never comes: the waiter then goes on.
constexpr auto kLongestWait = std::chrono::seconds(3);

std::vector<std::function<void()>> end()
{
    std::vector<std::function<void()>> queued;
    {
        std::lock_guard lock(g_mutex);
        g_held = false;
        // Swapping the queue out lets release() run the callbacks with the mutex free, so one of
        // them may call afterRelease() without deadlock.
        queued.swap(g_queued);
    }
    g_released.notify_all();
    return queued;
}

} // namespace

void hold()
{
    std::lock_guard lock(g_mutex);
    g_held = true;
}

void release()
{
    for (const auto &work : end())
        work();
}

void drop()
{
    end();
}

void afterRelease(std::function<void()> work)
{
    if (g_held.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_mutex);
        // Checked again under the lock: end() may have emptied the queue since the first look, and
        // work added now would stay behind.
        if (g_held) {
            g_queued.push_back(std::move(work));
            return;
        }
    }
    work();
}

void waitWhileHeld()
{
    if (!g_held.load(std::memory_order_acquire))
        return;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        return;
    std::unique_lock lock(g_mutex);
    g_released.wait_for(lock, kLongestWait, [] { return !g_held.load(); });
}

} // namespace platform::starthold
