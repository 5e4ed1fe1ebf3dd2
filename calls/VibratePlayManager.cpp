/*
 * Links the session manager's alert hooks to the vibrator, the mute-switch detector and the ring
 * sound. Starting a ringing only starts the switch probes; their first report sets off the first
 * vibration, and the end of each vibration leads to the next until the limit or stopVibrate.
 * Callbacks that come late check m_vibrating before they vibrate.
 */
#include "calls/VibratePlayManager.h"

#include <QString>

#include <mutex>

#include "calls/PjSipObject.h"
#include "calls/SoundPlay.h"
#include "calls/TarvokMuteSwitchDetector.h"
#include "core/MyLog.h"
#include "platform/GuiThread.h"
#include "platform/Vibrator.h"

namespace {

std::mutex g_vibrateMutex;
VibratePlayManager *g_manager = nullptr;

} // namespace

void installRingingAlertHooks()
{
    auto &hooks = PjSipObject::AlertHooks::instance();
    hooks.stopRinging = [] { SoundPlay::sharedInstance()->stopP2pCallSound(true); };
    hooks.startVibrateAndPlaySound = [](bool withSound) {
        VibratePlayManager::sharedInstance()->startVibrateAndPlaySound(withSound);
    };
}

VibratePlayManager *VibratePlayManager::sharedInstance()
{
    std::lock_guard guard(g_vibrateMutex);
    if (!g_manager)
        g_manager = new VibratePlayManager;
    return g_manager;
}

void VibratePlayManager::resetForTesting()
{
    {
        std::lock_guard guard(g_vibrateMutex);
        // The vibrator's completion captures the manager, so it is removed before the manager is
        // deleted.
        if (g_manager)
            platform::Vibrator::instance()->removeCompletion();
        delete g_manager;
        g_manager = nullptr;
    }
    // The detector holds the old manager's report block; it goes with it.
    TarvokMuteSwitchDetector::resetForTesting();
}

VibratePlayManager::VibratePlayManager()
    : m_detector(TarvokMuteSwitchDetector::shared())
{
    m_detector->setSilentNotify([this](bool muted) { muteReported(muted); });
}

void VibratePlayManager::startVibrateAndPlaySound(bool playSound)
{
    VOXLIN_ASSERT_GUI_THREAD();
    m_playSound = playSound;
    m_vibrating = true;
    m_detector->startCheckMute();
    m_finishedMuteCheck = false;
    platform::Vibrator::instance()->setCompletion([this] { vibrationFinished(); });
}

void VibratePlayManager::muteReported(bool muted)
{
    // Only the first report of a ringing starts the vibration; later ones change the ring alone.
    if (!m_finishedMuteCheck && m_vibrating) {
        m_finishedMuteCheck = true;
        m_counter = 0;
        platform::Vibrator::instance()->vibrate();
    }
    if (muted)
        SoundPlay::sharedInstance()->stopP2pCallSound(false);
    else if (m_playSound)
        SoundPlay::sharedInstance()->playP2pCallRing(SoundPlay::kRingTypeIncoming);
}

void VibratePlayManager::vibrationFinished()
{
    // The counter goes from 0 to 32: the first 32 endings each arm a repeat, and the 33rd falls
    // through to the full stop.
    if (m_counter < kMaxRepeats && m_vibrating) {
        ++m_counter;
        m_repeat.start(kRepeatDelayMs, [this] {
            if (m_vibrating)
                platform::Vibrator::instance()->vibrate();
        });
        return;
    }
    MyLog::sharedInstance()->printLogMsg(
        QStringLiteral("isPlaySound is : %1,timeCout is : %2").arg(int(m_playSound)).arg(m_counter));
    // Comes after the log line because stopVibrate clears m_playSound, which that line prints.
    stopVibrate();
    platform::Vibrator::instance()->removeCompletion();
}

void VibratePlayManager::stopVibrate()
{
    VOXLIN_ASSERT_GUI_THREAD();
    m_vibrating = false;
    m_playSound = false;
    m_repeat.cancel();
    m_detector->stopCheckMute();
    // Passing false matters: with true, stopP2pCallSound would call back into stopVibrate without
    // end.
    SoundPlay::sharedInstance()->stopP2pCallSound(false);
}
