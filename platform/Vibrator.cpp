#include "platform/Vibrator.h"

#include <QDebug>

namespace platform {

Vibrator *Vibrator::instance()
{
    static Vibrator *vibrator = new Vibrator;
    return vibrator;
}

void Vibrator::vibrate()
{
    ++m_count;
    qInfo().noquote() << QStringLiteral("vibrate (%1)").arg(m_count);
    // A vibration asked for while one runs restarts it, as the motor would simply go on.
    m_running.start(kVibrationMs, [this] {
        // A copy: the completion may replace itself.
        if (auto completion = m_completion)
            completion();
    });
}

void Vibrator::resetForTesting()
{
    m_running.cancel();
    m_completion = nullptr;
    m_count = 0;
}

} // namespace platform
