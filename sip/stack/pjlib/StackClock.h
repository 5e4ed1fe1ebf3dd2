#pragma once

#include <atomic>
#include <cstdint>

// The clock of the stack's timer heap. The app uses the monotonic clock; tests install a
// ManualStackClock so that 80-second cadences run in no time.
class StackClock
{
public:
    virtual ~StackClock() = default;
    virtual std::int64_t nowMs() const = 0;
    // A manual clock never advances by itself, so the worker need not wake up for its timers.
    virtual bool isManual() const { return false; }

    // The process's monotonic clock.
    static StackClock *steady();
};

class ManualStackClock : public StackClock
{
public:
    explicit ManualStackClock(std::int64_t startMs = 1000000) : m_now(startMs) {}
    std::int64_t nowMs() const override { return m_now; }
    bool isManual() const override { return true; }
    void set(std::int64_t ms) { m_now = ms; }

private:
    std::atomic<std::int64_t> m_now;
};
