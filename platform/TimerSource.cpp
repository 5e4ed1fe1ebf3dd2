/*
 * Supplies one-shot timers from the Qt event loop or from a hand-driven clock.
 * TimerSource::instance() picks the installed override, if there is one, else the event-loop
 * source. CancellableTimer starts its timer on that source and keeps a weak handle to it, so a
 * later cancel reaches the same source or, once that is gone, does nothing.
 */
#include "platform/TimerSource.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <vector>

namespace platform {

namespace {

class EventLoopTimerSource : public TimerSource
{
public:
    std::int64_t nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }

    TimerId start(std::int64_t delayMs, std::function<void()> fn) override
    {
        const TimerId id = m_nextId.fetch_add(1);
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)] {
            {
                // The id goes before fn runs, so a cancel() from inside fn finds nothing to stop.
                QMutexLocker lock(&m_mutex);
                m_timers.remove(id);
            }
            timer->deleteLater();
            fn();
        });
        {
            QMutexLocker lock(&m_mutex);
            m_timers.insert(id, timer);
        }
        // QTimer takes an int: a negative delay becomes 0 and a longer one stops at INT32_MAX
        // milliseconds.
        timer->start(int(std::clamp<std::int64_t>(delayMs, 0, INT32_MAX)));
        return id;
    }

    void cancel(TimerId id) override
    {
        QTimer *timer = nullptr;
        {
            QMutexLocker lock(&m_mutex);
            timer = m_timers.take(id);
        }
        if (!timer)
            return;
        // The timer lives on the thread that started it; stop it there.
        QMetaObject::invokeMethod(timer, [timer] {
            timer->stop();
            timer->deleteLater();
        }, timer->thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::QueuedConnection);
    }

private:
    std::atomic<TimerId> m_nextId{1};
    QMutex m_mutex;
    QHash<TimerId, QTimer *> m_timers;
};

TimerSource *g_timerSourceOverride = nullptr;

} // namespace

TimerSource *TimerSource::instance()
{
    static EventLoopTimerSource eventLoop;
    return g_timerSourceOverride ? g_timerSourceOverride : &eventLoop;
}

void TimerSource::setInstance(TimerSource *source)
{
    g_timerSourceOverride = source;
}

void TimerSource::cancel(const Handle &source, TimerId id)
{
    if (const auto alive = source.lock())
        (*alive)->cancel(id);
}

TimerSource::TimerId ManualTimerSource::start(std::int64_t delayMs, std::function<void()> fn)
{
    const TimerId id = m_nextId++;
    m_timers.emplace(id, Entry{m_now + std::max<std::int64_t>(0, delayMs), std::move(fn)});
    return id;
}

void ManualTimerSource::cancel(TimerId id)
{
    m_timers.erase(id);
}

void ManualTimerSource::advance(std::int64_t ms)
{
    const std::int64_t target = m_now + ms;
    for (;;) {
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            // The strict comparison over a map ordered by id makes timers with equal due times
            // fire in the order they were started.
            if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_timers.end())
            break;
        // The clock stands at the due time while fn runs. With advance(100) from 0, a timer due at
        // 30 that starts another of 50 sees that one fire at 80, in the same call.
        m_now = std::max(m_now, next->second.due);
        auto fn = std::move(next->second.fn);
        m_timers.erase(next);
        fn();
    }
    m_now = target;
}

void CancellableTimer::start(std::int64_t delayMs, std::function<void()> fn)
{
    cancel();
    TimerSource *source = TimerSource::instance();
    m_source = source->handle();
    std::weak_ptr<bool> alive = m_alive;
    m_id = source->start(delayMs, [this, alive, fn = std::move(fn)] {
        if (alive.expired())
            return;
        // Cleared before fn, which may start this timer again or destroy its owner.
        m_id = 0;
        fn();
    });
}

void CancellableTimer::cancel()
{
    if (m_id)
        TimerSource::cancel(m_source, m_id);
    m_id = 0;
}

} // namespace platform
