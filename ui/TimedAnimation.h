#pragma once

#include <functional>

#include "platform/TimerSource.h"

// A frame-stepped animation on the process timer source, so tests drive it by advancing a manual
// clock. step() gets the progress 0..1; finished() runs once after the last step.
class TimedAnimation
{
public:
    using Step = std::function<void(double progress)>;

    // A duration of 0 or less runs the last step and finished() at once.
    void start(int durationMs, Step step, std::function<void()> finished = {});
    // Stops where it is; finished() is not called.
    void stop();
    bool isRunning() const { return m_running; }

    static constexpr int kFrameMs = 16;

private:
    void tick();

    platform::CancellableTimer m_timer;
    Step m_step;
    std::function<void()> m_finished;
    std::int64_t m_startMs = 0;
    int m_durationMs = 0;
    bool m_running = false;
    unsigned m_generation = 0;
};
