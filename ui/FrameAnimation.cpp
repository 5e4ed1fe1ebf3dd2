#include "ui/FrameAnimation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void FrameAnimation::start(int durationMs, Step step, std::function<void()> done, Curve curve)
{
    cancel();
    m_step = std::move(step);
    m_done = std::move(done);
    m_curve = curve;
    m_durationMs = std::max(0, durationMs);
    m_startMs = platform::TimerSource::instance()->nowMs();
    m_running = true;
    tick();
}

void FrameAnimation::cancel()
{
    ++m_generation;
    m_running = false;
    m_timer.cancel();
}

void FrameAnimation::tick()
{
    const std::int64_t elapsed = platform::TimerSource::instance()->nowMs() - m_startMs;
    const double t = m_durationMs == 0 ? 1.0 : std::clamp(double(elapsed) / m_durationMs, 0.0, 1.0);
    const double progress = m_curve == Curve::Linear ? t : 0.5 - 0.5 * std::cos(t * std::numbers::pi);
    const quint64 generation = m_generation;
    const Step step = m_step; // the step may start another run, replacing m_step
    if (step)
        step(progress);
    if (generation != m_generation)
        return;
    if (t < 1.0) {
        // The last frame falls exactly on the end.
        const std::int64_t remaining = m_durationMs - elapsed;
        m_timer.start(std::min<std::int64_t>(m_frameMs, remaining), [this] { tick(); });
        return;
    }
    m_running = false;
    // done may start another animation on this object: hand it over first.
    auto done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done();
}
