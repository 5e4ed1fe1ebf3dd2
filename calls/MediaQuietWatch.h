#pragma once

#include <functional>

#include "platform/TimerSource.h"

// The rule that ends a call nobody hears any more, for two-party and group calls alike: while a call
// talks, the media of the call in progress is looked at once per look interval; once it has received
// nothing for the limit (no RTP and no RTCP, which keeps flowing through silence suppression), or no
// stream has run for that long, the other end is gone (a peer or a room lost with the server's state,
// a network that went) and the call ends. GUI thread; the looks run on the timer source.
class MediaQuietWatch
{
public:
    static constexpr long long kQuietLimitMs = 30000;
    static constexpr int kLookMs = 1000;

    // Starts watching anew. lost gets the quiet that ended the talk, in milliseconds, once; the watch
    // has stopped by then. While waived answers true the quiet does not count (the two-party stream
    // giving way to a room's).
    void start(std::function<void(long long quietMs)> lost, std::function<bool()> waived = {});
    void stop();
    bool isWatching() const { return m_timer.isActive(); }

private:
    void lookLater();

    std::function<void(long long)> m_lost;
    std::function<bool()> m_waived;
    // Time the looks have found no running stream in a row.
    long long m_noStreamMs = 0;
    platform::CancellableTimer m_timer;
};
