#include "AudioSignals.h"

#include "sip/audio/agc_wrapper.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace audiotest;

namespace {

// Runs a whole signal through a slot frame by frame, as the capture callback does.
Samples runFrames(int slot, Samples signal, int frameSamples)
{
    for (size_t off = 0; off + frameSamples <= signal.size(); off += frameSamples)
        EXPECT_EQ(agc_wrapper_process(slot, signal.data() + off), 0);
    return signal;
}

} // namespace

TEST(AgcWrapper, TwoSlotsAtMostAndFreedSlotIsTakenAgain)
{
    const int first = agc_wrapper_create(16000, 320);
    const int second = agc_wrapper_create(8000, 160);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(agc_wrapper_create(16000, 320), -1);

    EXPECT_EQ(agc_wrapper_free(0), 0);
    EXPECT_EQ(agc_wrapper_free(0), -1) << "a free slot is left alone";
    EXPECT_EQ(agc_wrapper_create(32000, 640), 0);
    EXPECT_EQ(agc_wrapper_free(0), 0);
    EXPECT_EQ(agc_wrapper_free(1), 0);
}

TEST(AgcWrapper, RefusesRatesAndFrameSizesItCannotServe)
{
    struct Case
    {
        int rate;
        int frame;
        bool ok;
    };
    const Case cases[] = {
        { 8000, 160, true },
        { 16000, 320, true },
        { 32000, 640, true },
        { 16000, 1024, true },
        { 44100, 882, false },
        { 48000, 960, false },
        { 11025, 220, false },
        { 16000, 1025, false },
        { 16000, 0, false },
        { 16000, -320, false },
    };
    for (const Case &c : cases) {
        const int slot = agc_wrapper_create(c.rate, c.frame);
        EXPECT_EQ(slot >= 0, c.ok) << c.rate << " Hz, " << c.frame << " samples";
        if (slot >= 0)
            agc_wrapper_free(slot);
    }
}

TEST(AgcWrapper, HandlesOutsideTheSlotsAndFreeSlotsLeaveSamplesAlone)
{
    Samples frame = tone(8000, 440, 0.02, 1000);
    const Samples before = frame;
    EXPECT_EQ(agc_wrapper_process(7, frame.data()), 7);
    EXPECT_EQ(agc_wrapper_process(-1, frame.data()), -1);
    EXPECT_EQ(agc_wrapper_process(1, frame.data()), 0);
    EXPECT_EQ(frame, before);
    EXPECT_EQ(agc_wrapper_free(5), -1);
}

// A quiet talker (about -40 dBFS) must come out louder at every supported rate; 20 ms frames at 8
// and 16 kHz are split into the 10 ms the library takes, 32 kHz frames are split into two bands.
TEST(AgcWrapper, RaisesAQuietTalker)
{
    for (int rate : { 8000, 16000, 32000 }) {
        SCOPED_TRACE(rate);
        const int frameSamples = rate == 32000 ? 320 : rate / 50;
        const int slot = agc_wrapper_create(rate, frameSamples);
        ASSERT_GE(slot, 0);
        const Samples in = speechLike(rate, 8.0, 1500);
        const Samples out = runFrames(slot, in, frameSamples);
        const size_t lastTwoSeconds = size_t(2 * rate);
        const double inLevel = rms(in.data() + in.size() - lastTwoSeconds, lastTwoSeconds);
        const double outLevel = rms(out.data() + out.size() - lastTwoSeconds, lastTwoSeconds);
        EXPECT_GT(dbfs(outLevel) - dbfs(inLevel), 1.5) << dbfs(inLevel) << " -> " << dbfs(outLevel);
        EXPECT_GT(agc_wrapper_mic_level(slot), 127) << "the level the library asks for is carried on";
        agc_wrapper_free(slot);
    }
}

// The gain control must not change what is said: a quiet tone keeps its frequency, also through
// the band split at 32 kHz.
TEST(AgcWrapper, KeepsTheSignalsFrequency)
{
    for (int rate : { 8000, 16000, 32000 }) {
        SCOPED_TRACE(rate);
        const int frameSamples = rate / 50;
        const int slot = agc_wrapper_create(rate, frameSamples);
        ASSERT_GE(slot, 0);
        const Samples out = runFrames(slot, tone(rate, 1000, 3.0, 800), frameSamples);
        const size_t second = size_t(rate);
        EXPECT_NEAR(zeroCrossingHz(out.data() + out.size() - second, second, rate), 1000, 10);
        EXPECT_GT(sineFitSnrDb(out.data() + out.size() - second, second, rate, 1000), 20);
        agc_wrapper_free(slot);
    }
}

// A frame that is not a whole number of 10 ms sub-frames keeps its tail as captured instead of
// getting leftovers of the output area.
TEST(AgcWrapper, TailBeyondWholeSubFramesIsKept)
{
    const int slot = agc_wrapper_create(8000, 200);
    ASSERT_GE(slot, 0);
    Samples frame = tone(8000, 300, 0.025, 3000);
    const Samples before = frame;
    ASSERT_EQ(agc_wrapper_process(slot, frame.data()), 0);
    EXPECT_TRUE(std::equal(frame.begin() + 160, frame.end(), before.begin() + 160));
    agc_wrapper_free(slot);
}

namespace {

// The gain applied over [from, to) seconds of a run.
double gainDb(const Samples &in, const Samples &out, int rate, double from, double to)
{
    const size_t a = size_t(from * rate), n = size_t((to - from) * rate);
    return dbfs(rms(out.data() + a, n)) - dbfs(rms(in.data() + a, n));
}

Samples followedBy(Samples first, const Samples &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

// The gain adapts: a talker some 20 dB under a normal voice starts near the fixed compression
// gain and is brought up by well over 10 dB within a few seconds. With the processing call alone
// (no virtual microphone first) the gain stays at the compressor's +3 dB for good.
TEST(AgcWrapper, QuietTalkerRisesOverAFewSeconds)
{
    for (int rate : { 8000, 16000, 32000 }) {
        SCOPED_TRACE(rate);
        const int frameSamples = rate / 50;
        const int slot = agc_wrapper_create(rate, frameSamples);
        ASSERT_GE(slot, 0);
        const Samples in = speechLike(rate, 12.0, 1500);
        const Samples out = runFrames(slot, in, frameSamples);
        const double first = gainDb(in, out, rate, 0, 1);
        const double middle = gainDb(in, out, rate, 5, 6);
        const double last = gainDb(in, out, rate, 9, 12);
        EXPECT_LT(first, 4);
        EXPECT_GT(middle, first + 2) << "still rising";
        EXPECT_GT(last, 12);
        EXPECT_GT(agc_wrapper_mic_level(slot), 127);
        agc_wrapper_free(slot);
    }
}

// A loud talker is limited instead of raised: the output sits below the input and well clear of
// full scale.
TEST(AgcWrapper, LoudTalkerIsLimited)
{
    for (int rate : { 8000, 16000, 32000 }) {
        SCOPED_TRACE(rate);
        const int frameSamples = rate / 50;
        const int slot = agc_wrapper_create(rate, frameSamples);
        ASSERT_GE(slot, 0);
        const Samples in = speechLike(rate, 8.0, 30000);
        const Samples out = runFrames(slot, in, frameSamples);
        EXPECT_LT(gainDb(in, out, rate, 5, 8), -2);
        const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
        EXPECT_LT(std::max(-int(*lo), int(*hi)), 24000);
        agc_wrapper_free(slot);
    }
}

// Silence is not pumped: digital silence stays silent, background hiss alone is not raised, and
// hiss after speech keeps the gain the speech left instead of climbing further.
TEST(AgcWrapper, SilenceIsNotPumped)
{
    struct Case
    {
        const char *name;
        Samples in;
        double maxGainDb; // over the last 3 s
    };
    for (int rate : { 8000, 16000, 32000 }) {
        SCOPED_TRACE(rate);
        const int frameSamples = rate / 50;
        const Samples speech = speechLike(rate, 6.0, 1500);
        const int slot = agc_wrapper_create(rate, frameSamples);
        ASSERT_GE(slot, 0);
        const double speechGain = gainDb(speech, runFrames(slot, speech, frameSamples), rate, 5, 6);
        agc_wrapper_free(slot);
        const Case cases[] = {
            { "digital silence", Samples(size_t(12 * rate), 0), 0 },
            { "hiss", noise(rate, 12.0, 20), 1.5 },
            { "hiss after speech", followedBy(speech, noise(rate, 6.0, 20)), speechGain + 1 },
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const int s = agc_wrapper_create(rate, frameSamples);
            ASSERT_GE(s, 0);
            const Samples out = runFrames(s, c.in, frameSamples);
            if (c.maxGainDb == 0)
                EXPECT_EQ(out, c.in);
            else
                EXPECT_LT(gainDb(c.in, out, rate, 9, 12), c.maxGainDb);
            agc_wrapper_free(s);
        }
    }
}
