#pragma once

// The receiving side's playout of one stream: turns the packets the jitter buffer releases at each
// tick of the media clock into a continuous run of samples for the sound card, with the codec's own
// concealment when nothing arrived in time, and keeps the delay where it belongs.
//
// The samples handed on but not yet played are the playout's spare. Its target is one tick: a
// packet the jitter buffer releases a tick late is then played without concealment. Concealment is
// only needed when the spare runs out, and whatever it inserted (or a burst from the jitter buffer)
// leaves the spare above target afterwards; when the lowest spare seen over a window stays a whole
// block above target, blocks of 10 ms are dropped again, in a pause of the speech when one comes
// within a couple of seconds, else at the quietest place with a short cross-fade.

#include <cstddef>
#include <cstdint>
#include <vector>

class SilkCodec;

class SilkPlayout
{
public:
    struct Packet
    {
        std::uint32_t timestamp = 0; // RTP timestamp, in samples of the codec's clock
        const std::uint8_t *payload = nullptr;
        std::size_t length = 0;
    };

    struct Stats
    {
        std::uint64_t concealedSamples = 0; // inserted by concealment
        std::uint64_t droppedSamples = 0; // taken out to bring the delay back
        std::uint64_t silentDrops = 0; // blocks dropped inside a pause
        std::uint64_t forcedDrops = 0; // blocks dropped inside speech after waiting for a pause
        std::uint64_t stalePackets = 0; // released after their whole time had already been played
    };

    // decoder: an open codec (openDecoder); rate: its clock rate; tickMs: the media clock's interval.
    SilkPlayout(SilkCodec &decoder, int rate, int tickMs);

    // One tick of the media clock at `nowMs` with the packets released during it, oldest first.
    // Appends the samples to play for this tick and ahead of it to `out` (nothing before the first
    // packet). The sound card is taken to play one tick's worth from each tick's time on, so a
    // tick that never came still counts.
    void tick(std::uint64_t nowMs, const Packet *packets, std::size_t count, std::vector<std::int16_t> &out);

    bool started() const { return m_started; }
    // Samples handed on but not yet played, after this tick's share.
    std::int64_t spareSamples() const { return m_played - m_consumed; }
    std::int64_t targetSpareSamples() const { return m_tickSamples; }
    const Stats &stats() const { return m_stats; }

private:
    void decodeInto(const Packet &packet, std::vector<std::int16_t> &frame);
    void shrink(std::vector<std::int16_t> &frame);
    bool isStale(const Packet &packet, int samples) const;
    void restoreSpare(
        const Packet *packets, std::size_t count, std::int64_t due, std::vector<std::int16_t> &out);
    // One block of the codec's concealment; coversTimestamps when it stands in for packets' time
    // (not when it only rebuilds the spare ahead of packets that came).
    void concealBlock(std::vector<std::int16_t> &out, bool coversTimestamps);
    void watchSpare();

    SilkCodec &m_codec;
    int m_rate;
    int m_tickSamples;
    int m_blockSamples;
    int m_concealQuantum;
    bool m_started = false;
    std::uint64_t m_startMs = 0;
    std::int64_t m_played = 0;
    std::int64_t m_consumed = 0;
    bool m_haveNext = false;
    std::uint32_t m_nextTimestamp = 0; // where the samples handed on end, concealment included
    std::uint32_t m_packetEnd = 0; // where the last packet played ends
    int m_concealedRun = 0; // samples concealed since the last packet
    // Shrink-back bookkeeping.
    int m_windowTicks = 0;
    std::int64_t m_windowMinSpare = 0;
    std::int64_t m_excess = 0; // samples waiting to be dropped
    int m_waitingTicks = 0; // ticks the current excess has waited for a pause
    double m_loudRms = 0; // slowly falling peak of the block levels: what speech sounds like now
    std::vector<std::int16_t> m_decoded;
    std::vector<std::int16_t> m_fill; // recovered samples of a gap, played before the packet
    std::size_t m_fillPending = 0;
    Stats m_stats;
};
