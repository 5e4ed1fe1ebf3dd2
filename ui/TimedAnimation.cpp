/*
 * Plays a progress value from 0 to 1 by re-arming a timer after each step until the duration has
 * passed. The generation number, raised by start() and stop(), tells tick() that a callback has
 * stopped or replaced its run.
 */
#include "ui/TimedAnimation.h"

#include <algorithm>

void TimedAnimation::start(int durationMs, Step step, std::function<void()> finished)
{
    stop();
    ++m_generation;
    m_step = std::move(step);
    m_finished = std::move(finished);
    m_durationMs = durationMs;
    m_startMs = platform::TimerSource::instance()->nowMs();
    m_running = true;
    tick();
}

void TimedAnimation::stop()
{
    m_timer.cancel();
    m_running = false;
    ++m_generation;
}

void TimedAnimation::tick()
{
    const std::int64_t elapsed = platform::TimerSource::instance()->nowMs() - m_startMs;
    const double progress = m_durationMs <= 0 ? 1.0 : std::clamp(double(elapsed) / m_durationMs, 0.0, 1.0);
    // Copies: the step or the finish may start another animation on this object.
    const unsigned generation = m_generation;
    auto step = m_step;
    if (step)
        step(progress);
    if (!m_running || generation != m_generation)
        return;
    if (progress >= 1.0) {
        m_running = false;
        // Moved out and cleared before the call, so that a start() inside it can store its own
        // finish.
        auto finished = std::move(m_finished);
        m_finished = nullptr;
        if (finished)
            finished();
        return;
    }
    const std::int64_t remaining = m_durationMs - elapsed;
    // The last wait is cut short: 40 ms gives steps at 0, 16, 32 and 40 ms if the timer fires on
    // time.
    m_timer.start(std::min<std::int64_t>(kFrameMs, remaining), [this] { tick(); });
}
