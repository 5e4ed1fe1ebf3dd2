/*
 * Runs a loop that renews itself: a timer fires a probe, the end of the probe's sound gives its
 * length, and that end decides whether to report and arms the timer again. Pausing breaks the
 * loop; startCheckMute or a return to the foreground while checks are wanted starts it again. The
 * flag m_forceEmit makes the next finished probe report even when the switch has not changed.
 */
#include "calls/TarvokMuteSwitchDetector.h"

#include <QObject>
#include <QString>

#include <mutex>

#include "core/MyLog.h"
#include "platform/gui/AppLifecycle.h"
#include "platform/NotificationCenter.h"
#include "platform/RingerSwitch.h"
#include "platform/SoundPlayer.h"

namespace {

std::mutex g_detectorMutex;
TarvokMuteSwitchDetector *g_detector = nullptr;

} // namespace

TarvokMuteSwitchDetector *TarvokMuteSwitchDetector::shared()
{
    std::lock_guard guard(g_detectorMutex);
    if (!g_detector)
        g_detector = new TarvokMuteSwitchDetector;
    return g_detector;
}

void TarvokMuteSwitchDetector::resetForTesting()
{
    std::lock_guard guard(g_detectorMutex);
    delete g_detector;
    g_detector = nullptr;
}

TarvokMuteSwitchDetector::TarvokMuteSwitchDetector()
{
    const QString path = platform::soundResourcePath(QStringLiteral("mute"), QStringLiteral("caf"));
    m_soundId = path.isEmpty() ? -1 : platform::RingerSwitch::instance()->createSystemSound(path);
    if (m_soundId == -1) {
        // Nothing can be timed, so nothing is ever reported: a guessed "not muted" would ring a phone
        // whose switch is on silent.
        MyLog::sharedInstance()->printLogMsg(
            QStringLiteral("No mute probe sound: the silent switch cannot be detected"));
        return;
    }
    scheduleCheck();
    m_forceEmit = true;
    m_observing = std::make_unique<QObject>();
    auto *center = platform::NotificationCenter::defaultCenter();
    center->addObserver(m_observing.get(), platform::AppLifecycle::kDidEnterBackgroundNotification,
        [this](const platform::Notification &) { applicationDidEnterBackground(); });
    center->addObserver(m_observing.get(), platform::AppLifecycle::kWillEnterForegroundNotification,
        [this](const platform::Notification &) { applicationWillEnterForeground(); });
}

TarvokMuteSwitchDetector::~TarvokMuteSwitchDetector()
{
    if (m_soundId != -1)
        platform::RingerSwitch::instance()->disposeSystemSound(m_soundId);
}

void TarvokMuteSwitchDetector::scheduleCheck()
{
    m_nextProbe.start(kProbeIntervalMs, [this] { check(); });
}

void TarvokMuteSwitchDetector::check()
{
    if (m_isPaused || m_soundId == -1)
        return;
    // Despite its name this holds the probe's start time; complete() subtracts it from the time at
    // which the sound ended.
    m_intervalMs = platform::TimerSource::instance()->nowMs();
    m_isPlaying = true;
    std::weak_ptr<bool> alive = m_alive;
    platform::RingerSwitch::instance()->playSystemSound(m_soundId, [this, alive] {
        if (alive.lock())
            complete();
    });
}

void TarvokMuteSwitchDetector::complete()
{
    m_isPlaying = false;
    const std::int64_t elapsed = platform::TimerSource::instance()->nowMs() - m_intervalMs;
    // With the limit at 100 ms, a sound that ended after 40 ms means muted, and one that lasted
    // 100 ms or more means not muted.
    const bool muted = elapsed < kMutedBelowMs;
    if (muted != m_isMute || m_forceEmit)
        report(muted);
    // A paused detector would skip the probe anyway; it keeps no timer for it.
    if (!m_isPaused)
        scheduleCheck();
}

void TarvokMuteSwitchDetector::report(bool muted)
{
    // Cleared before the callback runs, so a callback that calls setSilentNotify or startCheckMute
    // can ask for another forced report without losing it here.
    m_forceEmit = false;
    m_isMute = muted;
    // A copy: the report may replace the block.
    if (SilentNotify notify = m_silentNotify)
        notify(muted);
}

void TarvokMuteSwitchDetector::startCheckMute()
{
    m_shouldCheckVibrate = true;
    m_isPaused = false;
    // A new ringing needs an answer even if the switch stands as it did at the last probe.
    m_forceEmit = true;
    scheduleCheck();
}

void TarvokMuteSwitchDetector::stopCheckMute()
{
    m_shouldCheckVibrate = false;
    // A probe already playing is not stopped: its end can still report once, but complete() sees
    // the pause and arms no further timer.
    m_isPaused = true;
    m_nextProbe.cancel();
}

void TarvokMuteSwitchDetector::setSilentNotify(SilentNotify notify)
{
    m_silentNotify = std::move(notify);
    m_forceEmit = true;
}

void TarvokMuteSwitchDetector::applicationDidEnterBackground()
{
    if (m_shouldCheckVibrate)
        m_isPaused = false;
}

void TarvokMuteSwitchDetector::applicationWillEnterForeground()
{
    if (!m_shouldCheckVibrate)
        return;
    m_isPaused = false;
    // While a probe plays, its own end arms the next timer, so nothing is scheduled here.
    if (!m_isPlaying)
        scheduleCheck();
}
