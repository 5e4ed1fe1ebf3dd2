#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace platform {

// Where time-driven behaviour (retries, keep-alives, delayed hides) gets its clock and timers.
// The app uses the Qt event loop; tests install a ManualTimerSource and advance it.
class TimerSource
{
public:
    using TimerId = std::uint64_t;
    // Who keeps a timer to cancel it later keeps this rather than the source: a test may uninstall and
    // destroy its source while an object that started a timer on it is still waiting to be deleted.
    using Handle = std::weak_ptr<TimerSource *const>;

    TimerSource() = default;
    TimerSource(const TimerSource &) = delete;
    TimerSource &operator=(const TimerSource &) = delete;
    virtual ~TimerSource() = default;

    virtual std::int64_t nowMs() const = 0;
    // Runs fn once after delayMs on the thread that started the timer (the GUI thread for the
    // default source). Returns an id for cancel(); never 0.
    virtual TimerId start(std::int64_t delayMs, std::function<void()> fn) = 0;
    virtual void cancel(TimerId id) = 0;

    static TimerSource *instance();
    // Installs a source for the process (tests); nullptr restores the event-loop source.
    static void setInstance(TimerSource *source);

    Handle handle() const { return m_handle; }
    // Cancels the timer on the source if the source still exists.
    static void cancel(const Handle &source, TimerId id);

private:
    const std::shared_ptr<TimerSource *const> m_handle = std::make_shared<TimerSource *const>(this);
};

// A clock that only moves when told to; due timers fire in time order during advance().
class ManualTimerSource : public TimerSource
{
public:
    std::int64_t nowMs() const override { return m_now; }
    TimerId start(std::int64_t delayMs, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    void advance(std::int64_t ms);
    std::size_t pendingCount() const { return m_timers.size(); }

private:
    struct Entry
    {
        std::int64_t due;
        std::function<void()> fn;
    };
    std::int64_t m_now = 0;
    TimerId m_nextId = 1;
    std::map<TimerId, Entry> m_timers;
};

// A single-shot timer owned by an object (the performSelector:afterDelay: idiom): starting it again
// replaces the pending run; destroying it cancels it.
class CancellableTimer
{
public:
    CancellableTimer() = default;
    ~CancellableTimer() { cancel(); }
    CancellableTimer(const CancellableTimer &) = delete;
    CancellableTimer &operator=(const CancellableTimer &) = delete;

    void start(std::int64_t delayMs, std::function<void()> fn);
    void cancel();
    bool isActive() const { return m_id != 0; }

private:
    TimerSource::Handle m_source;
    TimerSource::TimerId m_id = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace platform
