#pragma once

// Tells, while an incoming call rings, whether the ring/silent switch is on silent: it keeps timing a
// silent user-interface sound, which the switch cuts short when on silent. Runs on the GUI thread.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/TimerSource.h"

class QObject;

class TarvokMuteSwitchDetector
{
public:
    // true when the switch is on silent.
    using SilentNotify = std::function<void(bool muted)>;

    // Probes start this long after the previous one ended.
    static constexpr std::int64_t kProbeIntervalMs = 1000;
    // A probe that ends sooner than this was cut short: the switch is on silent.
    static constexpr std::int64_t kMutedBelowMs = 100;

    static TarvokMuteSwitchDetector *shared();

    void startCheckMute();
    void stopCheckMute();
    void setSilentNotify(SilentNotify notify);

    // Entering the background leaves probing running while a ringing wants it; returning probes again.
    // Called on the application's own state notifications.
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();

    bool isMute() const { return m_isMute; }
    bool forceEmit() const { return m_forceEmit; }
    bool isPaused() const { return m_isPaused; }
    bool isPlaying() const { return m_isPlaying; }
    bool shouldCheckVibrate() const { return m_shouldCheckVibrate; }
    int soundId() const { return m_soundId; }
    std::int64_t interval() const { return m_intervalMs; }

    // A fresh detector, with the probe sound looked up again (tests).
    static void resetForTesting();

private:
    TarvokMuteSwitchDetector();
    ~TarvokMuteSwitchDetector();
    TarvokMuteSwitchDetector(const TarvokMuteSwitchDetector &) = delete;
    TarvokMuteSwitchDetector &operator=(const TarvokMuteSwitchDetector &) = delete;

    void scheduleCheck();
    void check();
    void complete();
    void report(bool muted);

    bool m_isMute = false;
    bool m_forceEmit = false;
    bool m_isPaused = false;
    bool m_isPlaying = false;
    bool m_shouldCheckVibrate = false;
    SilentNotify m_silentNotify;
    int m_soundId = -1;
    std::int64_t m_intervalMs = 0;
    platform::CancellableTimer m_nextProbe;
    // Holds the application-state observations; they go with the detector.
    std::unique_ptr<QObject> m_observing;
    // A probe's end may come after the detector is gone (tests replace it).
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
