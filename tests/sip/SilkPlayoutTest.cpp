#include "AudioSignals.h"

#include "sip/stack/pjmedia-codec/SilkCodec.h"
#include "sip/stack/pjmedia-codec/SilkPlayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace audiotest;

namespace {

constexpr int kPlayoutRate = 16000;
constexpr int kTickMs = 10;
constexpr int kTick = kPlayoutRate * kTickMs / 1000;
constexpr int kPacket = kPlayoutRate / 50; // one 20 ms frame per packet

struct Encoded
{
    std::vector<std::vector<std::uint8_t>> payloads;
};

// Talk with real pauses (1 s of speech, 0.5 s of silence), or a voice that never pauses at all.
Samples talk(double seconds, bool pauses)
{
    if (!pauses)
        return tone(kPlayoutRate, 220, seconds, 6000);
    Samples s = speechLike(kPlayoutRate, seconds, 6000);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::fmod(double(i) / kPlayoutRate, 1.5) >= 1.0)
            s[i] = 0;
    }
    return s;
}

Encoded encode(const Samples &signal)
{
    pjmedia_silk_set_param(kPlayoutRate, 36000, 1);
    pjmedia_codec_enable_vad(false);
    SilkCodec encoder;
    EXPECT_EQ(encoder.open(silk_default_attr(kSilkWideband)), 0);
    Encoded e;
    std::uint8_t payload[kSilkMaxPacketBytes];
    for (std::size_t off = 0; off + kPacket <= signal.size(); off += kPacket) {
        const int n = encoder.encode(signal.data() + off, kPacket, off, payload, sizeof payload);
        EXPECT_GT(n, 0);
        e.payloads.emplace_back(payload, payload + std::max(n, 0));
    }
    return e;
}

struct Playback
{
    Samples out;
    std::vector<std::int64_t> spare; // after each tick
    SilkPlayout::Stats stats;
};

// Plays the packets through a playout as a jitter buffer would release them: packet k at tick 2k,
// plus its entry in `lateTicks`; packets in `lost` never come.
Playback playThrough(
    const Encoded &e, const std::map<int, int> &lateTicks, const std::set<int> &lost, int extraTicks = 0)
{
    SilkCodec decoder;
    EXPECT_EQ(decoder.openDecoder(silk_default_attr(kSilkWideband)), 0);
    SilkPlayout playout(decoder, kPlayoutRate, kTickMs);
    std::map<int, std::vector<int>> arrivals;
    for (int k = 0; k < int(e.payloads.size()); ++k) {
        if (!lost.count(k))
            arrivals[2 * k + (lateTicks.count(k) ? lateTicks.at(k) : 0)].push_back(k);
    }
    Playback run;
    const int ticks = 2 * int(e.payloads.size()) + extraTicks;
    for (int t = 0; t < ticks; ++t) {
        std::vector<SilkPlayout::Packet> packets;
        for (int k : arrivals[t])
            packets.push_back({ std::uint32_t(k * kPacket), e.payloads[std::size_t(k)].data(),
                e.payloads[std::size_t(k)].size() });
        playout.tick(std::uint64_t(t * kTickMs), packets.data(), packets.size(), run.out);
        run.spare.push_back(playout.spareSamples());
    }
    run.stats = playout.stats();
    return run;
}

std::int64_t minSpare(const Playback &r, std::size_t from, std::size_t to)
{
    std::int64_t m = INT64_MAX;
    for (std::size_t t = from; t < std::min(to, r.spare.size()); ++t)
        m = std::min(m, r.spare[t]);
    return m;
}

} // namespace

// What the jitter buffer releases late or not at all is covered without leaving the delay higher:
// a packet one tick late is absorbed by the spare, one that comes two ticks late is concealed and
// the 10 ms this inserted are dropped again (in a pause when the talk has pauses, else inside the
// speech after waiting for one), a lost packet is concealed in full, a packet whose time later
// packets already played is not played at all, and when the jitter buffer starts releasing every
// packet later the playout follows with its spare intact. At the end the playout is exactly as far ahead as
// when every packet came on time.
TEST(SilkPlayout, ALatePacketLeavesNoLastingDelay)
{
    struct Case
    {
        const char *name;
        bool pauses;
        std::map<int, int> late;
        std::set<int> lost;
        int concealedBlocks;
        int droppedBlocks;
        bool droppedInPause;
        int stale;
    };
    std::map<int, int> shifted; // the jitter buffer releases every packet from the 100th 30 ms later
    for (int k = 100; k < 1000; ++k)
        shifted[k] = 3;
    const Case cases[] = {
        { "all on time", true, {}, {}, 0, 0, true, 0 },
        { "one tick late", true, { { 100, 1 } }, {}, 0, 0, true, 0 },
        { "two ticks late, talk with pauses", true, { { 100, 2 } }, {}, 1, 1, true, 0 },
        { "two ticks late, talk without pauses", false, { { 100, 2 } }, {}, 1, 1, false, 0 },
        { "two ticks late, twice", true, { { 100, 2 }, { 250, 2 } }, {}, 2, 2, true, 0 },
        { "lost", true, {}, { 100 }, 2, 0, true, 0 },
        { "released after the next one", true, { { 100, 3 } }, {}, 2, 0, true, 1 },
        { "all later ones 30 ms later", true, shifted, {}, 3, 0, true, 0 },
    };
    for (bool pauses : { true, false }) {
        const Encoded e = encode(talk(10.0, pauses));
        const Playback onTime = playThrough(e, {}, {});
        for (const Case &c : cases) {
            if (c.pauses != pauses)
                continue;
            SCOPED_TRACE(c.name);
            const Playback r = playThrough(e, c.late, c.lost);
            EXPECT_EQ(r.stats.concealedSamples, std::uint64_t(c.concealedBlocks * kTick));
            EXPECT_EQ(r.stats.droppedSamples, std::uint64_t(c.droppedBlocks * kTick));
            EXPECT_EQ(r.stats.stalePackets, std::uint64_t(c.stale));
            if (c.droppedBlocks > 0) {
                EXPECT_EQ(r.stats.silentDrops > 0, c.droppedInPause);
                EXPECT_EQ(r.stats.forcedDrops > 0, !c.droppedInPause);
            }
            // The packets released later end the run at another point of their rhythm.
            if (c.late != shifted)
                EXPECT_EQ(r.out.size(), onTime.out.size()) << "the delay came back to where it started";
            // The last two seconds are as far ahead as an on-time stream, never less than a tick.
            const std::size_t end = r.spare.size();
            EXPECT_EQ(minSpare(r, end - 200, end - 2), std::int64_t(kTick));
            EXPECT_EQ(minSpare(onTime, end - 200, end - 2), std::int64_t(kTick));
        }
    }
}

// Nothing is played before the first packet, and when packets stop (the peer holds or suppresses
// silence) the concealment fades into silence instead of repeating the last sound.
TEST(SilkPlayout, StartsWithTheFirstPacketAndFadesToSilenceWhenPacketsStop)
{
    const Encoded e = encode(talk(1.0, false));
    SilkCodec decoder;
    ASSERT_EQ(decoder.openDecoder(silk_default_attr(kSilkWideband)), 0);
    SilkPlayout playout(decoder, kPlayoutRate, kTickMs);
    Samples out;
    std::uint64_t now = 0;
    for (int t = 0; t < 5; ++t, now += kTickMs)
        playout.tick(now, nullptr, 0, out);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(playout.started());
    for (std::size_t k = 0; k < e.payloads.size(); ++k) {
        const SilkPlayout::Packet p { std::uint32_t(k * kPacket), e.payloads[k].data(),
            e.payloads[k].size() };
        playout.tick(now, &p, 1, out);
        playout.tick(now + kTickMs, nullptr, 0, out);
        now += 2 * kTickMs;
    }
    const std::size_t spoken = out.size();
    for (int t = 0; t < 100; ++t, now += kTickMs)
        playout.tick(now, nullptr, 0, out);
    EXPECT_EQ(out.size() - spoken, std::size_t(100 * kTick - kTick)) << "one tick of spare was left";
    const std::size_t lastHalfSecond = kPlayoutRate / 2;
    EXPECT_EQ(rms(out.data() + out.size() - lastHalfSecond, lastHalfSecond), 0.0);
}
