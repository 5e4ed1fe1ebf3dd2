#include "calls/MediaQuietWatch.h"

#include "calls/CallControl.h"

void MediaQuietWatch::start(std::function<void(long long)> lost, std::function<bool()> waived)
{
    m_lost = std::move(lost);
    m_waived = std::move(waived);
    m_noStreamMs = 0;
    lookLater();
}

void MediaQuietWatch::stop()
{
    m_timer.cancel();
}

void MediaQuietWatch::lookLater()
{
    m_timer.start(kLookMs, [this] {
        if (m_waived && m_waived()) {
            m_noStreamMs = 0;
            lookLater();
            return;
        }
        // A talk without a running stream (it never started, or it stopped) hears nothing either: its
        // quiet time is how long the looks have found no stream.
        const long long idle = sipMediaRxIdleMs();
        m_noStreamMs = idle < 0 ? m_noStreamMs + kLookMs : 0;
        const long long quiet = idle < 0 ? m_noStreamMs : idle;
        if (quiet < kQuietLimitMs) {
            lookLater();
            return;
        }
        // The callback may end the owner of this watch: nothing of it is touched after.
        const auto lost = m_lost;
        if (lost)
            lost(quiet);
    });
}
