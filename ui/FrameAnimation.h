#pragma once

#include <QtGlobal>

#include <functional>

#include "platform/TimerSource.h"

// A timed change drawn in steps on the injectable timer source, so tests can run it to its end
// without waiting. The step gets the eased progress from 0 to 1; done runs after the last step.
class FrameAnimation
{
public:
    using Step = std::function<void(double progress)>;

    static constexpr int kFrameMs = 16;

    void start(int durationMs, Step step, std::function<void()> done = {});
    // Stops without the last step and without done.
    void cancel()
    {
        ++m_generation;
        m_timer.cancel();
    }
    bool isRunning() const { return m_timer.isActive(); }

private:
    void tick();

    platform::CancellableTimer m_timer;
    std::int64_t m_startMs = 0;
    int m_durationMs = 0;
    // Changes at every start and cancel, so a step that restarts or cancels its own animation ends the old
    // run.
    quint64 m_generation = 0;
    Step m_step;
    std::function<void()> m_done;
};
