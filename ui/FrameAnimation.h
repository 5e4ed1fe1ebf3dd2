#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "platform/TimerSource.h"

// The one frame-stepped animation of the interface, on the injectable timer source, so tests run it to
// its end by advancing a manual clock instead of waiting. The step gets the progress from 0 to 1 along
// the curve: the first step (progress 0) runs at once, the last one exactly at the end, then done. A
// duration of 0 or less runs the last step and done at once.
class FrameAnimation
{
public:
    using Step = std::function<void(double progress)>;
    // Ease in and out, as view animations move; linear for fades and key-framed bounces.
    enum class Curve { EaseInOut, Linear };

    static constexpr int kFrameMs = 16;

    // The time between steps (kFrameMs unless set): an animation whose steps change little on screen
    // (a slow pulse of a few pixels) steps less often than the display can show.
    void setFrameMs(int ms) { m_frameMs = std::max(1, ms); }

    void start(int durationMs, Step step, std::function<void()> done = {}, Curve curve = Curve::EaseInOut);
    // Stops where it is, without the last step and without done.
    void cancel();
    bool isRunning() const { return m_running; }

private:
    void tick();

    platform::CancellableTimer m_timer;
    std::int64_t m_startMs = 0;
    int m_durationMs = 0;
    int m_frameMs = kFrameMs;
    Curve m_curve = Curve::EaseInOut;
    bool m_running = false;
    // Changes at every start and cancel, so a step or done that restarts or cancels its own animation
    // ends the old run.
    quint64 m_generation = 0;
    Step m_step;
    std::function<void()> m_done;
};
