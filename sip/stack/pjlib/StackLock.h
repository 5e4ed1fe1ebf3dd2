#pragma once

#include <atomic>
#include <mutex>
#include <thread>

// A recursive lock that knows its owner and nesting depth, as the stack's own locks do, so that
// callers can assert they hold it.
class StackLock
{
public:
    void lock()
    {
        m_mutex.lock();
        m_owner = std::this_thread::get_id();
        ++m_depth;
    }
    void unlock()
    {
        if (--m_depth == 0)
            m_owner = std::thread::id();
        m_mutex.unlock();
    }
    bool try_lock()
    {
        if (!m_mutex.try_lock())
            return false;
        m_owner = std::this_thread::get_id();
        ++m_depth;
        return true;
    }
    bool isHeldByCurrentThread() const { return m_owner.load() == std::this_thread::get_id(); }
    // Only meaningful for the owner.
    int depth() const { return m_depth; }

private:
    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0;
};
