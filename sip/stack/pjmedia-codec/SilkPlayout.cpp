#include "sip/stack/pjmedia-codec/SilkPlayout.h"

#include "sip/stack/pjmedia-codec/SilkCodec.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBlockMs = 10;
// How long the spare must stay above target before blocks are dropped: long enough that the
// two-packet rhythm of a normal stream never looks like excess.
constexpr int kWindowMs = 1000;
// How long a drop waits for a pause before it is made inside speech.
constexpr int kPauseWaitMs = 2000;
// Past this much concealment in a row the codec's concealment has faded out anyway: plain silence.
constexpr int kConcealFadeMs = 200;
// A block counts as a pause when it is 26 dB under what speech sounded like lately, or nearly
// silent outright. The speech level falls by 20 dB over 4 s so that a quieter talker is followed.
constexpr double kPauseRatio = 0.05;
constexpr double kQuietFloorRms = 40;
constexpr double kLoudFallPerSecondDb = 5;
// Drops are cross-faded over a quarter of a block.
constexpr int kFadeDivisor = 4;
// Further drops inside speech, when the excess is larger than one block, come this far apart.
constexpr int kForcedSpacingMs = 1000;
// A gap in the timestamps up to this long is filled; a longer one is the peer's silence
// suppression or a restart, whose time the playout has already filled as it passed.
constexpr int kMaxGapFillMs = 60;
// A packet at most this far behind what was played is a late one; further behind, the peer's
// timestamps started over.
constexpr int kMaxStaleMs = 500;
// The concealment and redundancy of the codec come in steps of 2.5 ms.
constexpr int kConcealQuantumUs = 2500;
// The longest packet the codec carries.
constexpr int kPlayoutMaxPacketMs = 120;

double blockRms(const std::int16_t *p, int n)
{
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += double(p[i]) * p[i];
    return n > 0 ? std::sqrt(sum / n) : 0.0;
}

} // namespace

SilkPlayout::SilkPlayout(SilkCodec &decoder, int rate, int tickMs)
    : m_codec(decoder)
    , m_rate(rate)
    , m_tickSamples(std::max(1, rate * std::max(1, tickMs) / 1000))
    , m_blockSamples(rate * kBlockMs / 1000)
    , m_concealQuantum(std::max(1, rate * kConcealQuantumUs / 1000000))
{
}

void SilkPlayout::tick(
    std::uint64_t nowMs, const Packet *packets, std::size_t count, std::vector<std::int16_t> &out)
{
    if (!m_started) {
        if (count == 0)
            return;
        m_started = true;
        m_startMs = nowMs;
        // The one tick of spare is there from the start, so a late packet never needs concealment.
        out.insert(out.end(), std::size_t(m_tickSamples), 0);
        m_played += m_tickSamples;
    }
    const std::int64_t due = std::int64_t(nowMs - m_startMs) * m_rate / 1000 + m_tickSamples;
    if (m_concealedRun > 0 && count > 0)
        restoreSpare(packets, count, due, out);
    for (std::size_t i = 0; i < count; ++i) {
        decodeInto(packets[i], m_decoded);
        if (m_decoded.empty())
            continue;
        if (m_excess > 0)
            shrink(m_decoded);
        out.insert(out.end(), m_decoded.begin(), m_decoded.end());
        m_played += std::int64_t(m_decoded.size());
    }
    while (m_played < due)
        concealBlock(out, true);
    m_consumed = std::max(m_consumed, due);
    watchSpare();
}

bool SilkPlayout::isStale(const Packet &packet, int samples) const
{
    // A packet whose whole time later packets already played (a duplicate, or one the jitter
    // buffer let through after its successor) would only add delay. Time that concealment filled
    // does not count: when the jitter buffer starts releasing later, its packets must still play.
    // Far behind is the peer's stream starting over: played as it comes.
    if (!m_haveNext || samples <= 0)
        return false;
    const std::int32_t behind = std::int32_t(m_packetEnd - packet.timestamp);
    return behind > 0 && behind <= m_rate * kMaxStaleMs / 1000
        && std::int32_t(packet.timestamp + std::uint32_t(samples) - m_packetEnd) <= 0;
}

void SilkPlayout::restoreSpare(
    const Packet *packets, std::size_t count, std::int64_t due, std::vector<std::int16_t> &out)
{
    // The playout ran dry and packets come again. If the jitter buffer now releases them so late
    // that they would leave less than the target spare until the next one, the difference is
    // concealed first, once, instead of at every packet from now on.
    std::int64_t coming = 0;
    int first = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int samples = m_codec.packetSamples(packets[i].payload, packets[i].length);
        if (samples <= 0 || isStale(packets[i], samples))
            continue;
        if (first == 0) {
            first = samples;
            const std::int32_t gap = std::int32_t(packets[i].timestamp - m_nextTimestamp);
            if (gap > 0 && gap <= m_rate * kMaxGapFillMs / 1000)
                coming += gap;
        }
        coming += samples;
    }
    if (first == 0)
        return;
    const std::int64_t wanted = targetSpareSamples() + first - m_tickSamples;
    const std::int64_t left = m_played + coming - due;
    if (left >= wanted)
        return;
    const std::int64_t missing = (wanted - left + m_blockSamples - 1) / m_blockSamples * m_blockSamples;
    for (std::int64_t done = 0; done < missing; done += m_blockSamples)
        concealBlock(out, false);
}

void SilkPlayout::decodeInto(const Packet &packet, std::vector<std::int16_t> &frame)
{
    frame.clear();
    if (!packet.payload || packet.length == 0)
        return;
    const int samples = m_codec.packetSamples(packet.payload, packet.length);
    if (isStale(packet, samples)) {
        ++m_stats.stalePackets;
        return;
    }
    frame.resize(std::size_t(m_rate) * kPlayoutMaxPacketMs / 1000);
    const std::int32_t gap = m_haveNext ? std::int32_t(packet.timestamp - m_nextTimestamp) : 0;
    if (gap > 0 && gap <= m_rate * kMaxGapFillMs / 1000) {
        // A packet went missing and concealment only covered part of its time: the rest is
        // recovered from this packet's redundancy, so the playout keeps its one tick of spare.
        m_fill.assign(std::size_t(gap), 0);
        const std::size_t whole
            = std::size_t(gap) / std::size_t(m_concealQuantum) * std::size_t(m_concealQuantum);
        if (whole == 0 || m_codec.recover(packet.payload, packet.length, m_fill.data(), whole) != int(whole))
            std::fill(m_fill.begin(), m_fill.end(), 0);
        m_fillPending = std::size_t(gap);
        m_stats.concealedSamples += std::uint64_t(gap);
    }
    const int got = m_codec.decode(packet.payload, packet.length, frame.data(), frame.size());
    if (got <= 0) {
        // Malformed: the spare or concealment covers its time.
        m_stats.concealedSamples -= m_fillPending;
        m_fillPending = 0;
        frame.clear();
        return;
    }
    frame.resize(std::size_t(got));
    if (m_fillPending > 0) {
        frame.insert(frame.begin(), m_fill.begin(), m_fill.begin() + std::ptrdiff_t(m_fillPending));
        m_fillPending = 0;
    }
    m_nextTimestamp = packet.timestamp + std::uint32_t(got);
    m_haveNext = true;
    m_packetEnd = m_nextTimestamp;
    m_concealedRun = 0;
    const double fall = std::pow(10.0, -kLoudFallPerSecondDb / 20.0 * kBlockMs / 1000.0);
    for (std::size_t at = 0; at + std::size_t(m_blockSamples) <= frame.size();
         at += std::size_t(m_blockSamples))
        m_loudRms = std::max(blockRms(frame.data() + at, m_blockSamples), m_loudRms * fall);
}

void SilkPlayout::shrink(std::vector<std::int16_t> &frame)
{
    const int blocks = int(frame.size()) / m_blockSamples;
    // Never below target: what this tick still owes the sound card stays covered.
    const std::int64_t headroom
        = m_played + std::int64_t(frame.size()) - (m_consumed + m_tickSamples) - targetSpareSamples();
    if (blocks == 0 || headroom < m_blockSamples)
        return;
    const double pause = std::max(kQuietFloorRms, m_loudRms * kPauseRatio);
    int chosen = -1;
    double quietest = 0;
    for (int b = 0; b < blocks; ++b) {
        const double level = blockRms(frame.data() + b * m_blockSamples, m_blockSamples);
        if (chosen < 0 || level < quietest) {
            chosen = b;
            quietest = level;
        }
    }
    const bool inPause = quietest < pause;
    if (!inPause && m_waitingTicks * m_tickSamples < m_rate * kPauseWaitMs / 1000)
        return;

    const std::size_t start = std::size_t(chosen) * std::size_t(m_blockSamples);
    const std::size_t block = std::size_t(m_blockSamples);
    const std::size_t fade = block / kFadeDivisor;
    if (start + block + fade <= frame.size()) {
        // Fade from the dropped block's start into what follows it.
        for (std::size_t i = 0; i < fade; ++i) {
            const double w = (double(i) + 0.5) / double(fade);
            frame[start + block + i]
                = std::int16_t(std::lround((1 - w) * frame[start + i] + w * frame[start + block + i]));
        }
    } else if (start >= fade) {
        // The last block: fade the end of what precedes it into the dropped block's end, which is
        // what the next frame continues.
        for (std::size_t i = 0; i < fade; ++i) {
            const double w = (double(i) + 0.5) / double(fade);
            frame[start - fade + i] = std::int16_t(
                std::lround((1 - w) * frame[start - fade + i] + w * frame[start + block - fade + i]));
        }
    }
    frame.erase(frame.begin() + std::ptrdiff_t(start), frame.begin() + std::ptrdiff_t(start + block));
    m_stats.droppedSamples += block;
    ++(inPause ? m_stats.silentDrops : m_stats.forcedDrops);
    m_excess -= std::int64_t(block);
    if (m_excess <= 0) {
        m_excess = 0;
        m_waitingTicks = 0;
    } else if (!inPause) {
        // Inside speech at most one block a second: the rest still waits for pauses first.
        m_waitingTicks = (m_rate * (kPauseWaitMs - kForcedSpacingMs) / 1000) / m_tickSamples;
    }
    m_windowTicks = 0; // judge the spare afresh after the drop
}

void SilkPlayout::concealBlock(std::vector<std::int16_t> &out, bool coversTimestamps)
{
    const std::size_t at = out.size();
    out.resize(at + std::size_t(m_blockSamples), 0);
    if (m_concealedRun < m_rate * kConcealFadeMs / 1000) {
        if (m_codec.recover(nullptr, 0, out.data() + at, std::size_t(m_blockSamples)) != m_blockSamples)
            std::fill(out.begin() + std::ptrdiff_t(at), out.end(), 0);
    }
    m_concealedRun += m_blockSamples;
    m_played += m_blockSamples;
    if (coversTimestamps)
        m_nextTimestamp += std::uint32_t(m_blockSamples);
    m_stats.concealedSamples += std::uint64_t(m_blockSamples);
}

void SilkPlayout::watchSpare()
{
    const std::int64_t spare = spareSamples();
    if (m_windowTicks == 0 || spare < m_windowMinSpare)
        m_windowMinSpare = spare;
    if (m_excess > 0)
        ++m_waitingTicks;
    if (++m_windowTicks * m_tickSamples < m_rate * kWindowMs / 1000)
        return;
    const std::int64_t above = m_windowMinSpare - targetSpareSamples();
    if (m_excess == 0 && above >= m_blockSamples) {
        m_excess = above / m_blockSamples * m_blockSamples;
        m_waitingTicks = 0;
    }
    m_windowTicks = 0;
}
