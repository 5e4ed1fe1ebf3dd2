#pragma once

// Rings and vibrates for an incoming call or group invitation, minding the ring/silent switch:
// the first report of the mute-switch detector (about a second in) starts the vibration, repeated
// each second after the previous one ended, at most 33 in all; the ring plays while the switch is
// off silent and the app wants sound. Runs on the GUI thread.
#include "platform/TimerSource.h"

class TarvokMuteSwitchDetector;

// Puts the ringing into the session manager's alert hooks: an incoming call starts it, the call's
// answer, refusal or end stops it (with the ring).
void installRingingAlertHooks();

// GUI-only (the ringing's timers and the switch probe live there); sharedInstance is any-thread.
class VibratePlayManager
{
public:
    // Repeats after the first vibration: 33 vibrations in all.
    static constexpr int kMaxRepeats = 32;
    static constexpr std::int64_t kRepeatDelayMs = 1000;

    static VibratePlayManager *sharedInstance();

    // Starts ringing and vibration for one incoming call; playSound also rings (the app is in front).
    void startVibrateAndPlaySound(bool playSound);
    // Stops the vibration, the mute probing and the ring.
    void stopVibrate();

    bool isVibrating() const { return m_vibrating; }
    bool finishedMuteCheck() const { return m_finishedMuteCheck; }
    bool playSound() const { return m_playSound; }
    // Vibrations repeated so far in this ringing.
    int vibrationCounter() const { return m_counter; }
    TarvokMuteSwitchDetector *detector() const { return m_detector; }

    // A fresh manager and mute-switch detector (tests).
    static void resetForTesting();

private:
    VibratePlayManager();
    VibratePlayManager(const VibratePlayManager &) = delete;
    VibratePlayManager &operator=(const VibratePlayManager &) = delete;

    void muteReported(bool muted);
    void vibrationFinished();

    TarvokMuteSwitchDetector *m_detector;
    bool m_finishedMuteCheck = false;
    bool m_playSound = false;
    bool m_vibrating = false;
    int m_counter = 0;
    platform::CancellableTimer m_repeat;
};
