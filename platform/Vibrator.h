#pragma once

// The phone's vibration motor. A desktop has none: each vibration is logged and ends after a fixed
// time on the timer source, when the registered completion runs (as a system sound's completion does).
#include <cstdint>
#include <functional>

#include "platform/TimerSource.h"

namespace platform {

class Vibrator
{
public:
    // How long one vibration lasts.
    static constexpr std::int64_t kVibrationMs = 400;

    static Vibrator *instance();

    // Runs after every vibration that ends while it is set (on the timer source's thread).
    void setCompletion(std::function<void()> completion) { m_completion = std::move(completion); }
    void removeCompletion() { m_completion = nullptr; }
    void vibrate();

    // Vibrations started since the process began (or the last reset).
    int vibrationCount() const { return m_count; }
    bool isVibrating() const { return m_running.isActive(); }
    // Back to a fresh motor (tests).
    void resetForTesting();

private:
    Vibrator() = default;

    std::function<void()> m_completion;
    CancellableTimer m_running;
    int m_count = 0;
};

} // namespace platform
