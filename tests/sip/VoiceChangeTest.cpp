#include "AudioSignals.h"

#include "sip/audio/reverb.h"
#include "sip/audio/voice_change.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace audiotest;

namespace {

constexpr int kVoiceRate = 16000;
constexpr int kFrame = kVoiceRate / 50;
constexpr int16_t kStale = 0x5555;

// Feeds a signal through the process-wide effect frame by frame, as the stream does, and returns
// what the encoder would get.
Samples processFrames(int type, const Samples &in)
{
    Samples out;
    Samples work(kFrame, kStale);
    for (size_t off = 0; off + kFrame <= in.size(); off += kFrame) {
        EXPECT_EQ(voice_change_process(type, in.data() + off, kFrame, work.data(), kFrame), 0);
        out.insert(out.end(), work.begin(), work.end());
    }
    return out;
}

} // namespace

class VoiceChange : public testing::Test
{
protected:
    void SetUp() override { voice_change_init(kVoiceRate, 1); }
    void TearDown() override { voice_change_destroy(); }
};

// Each type moves a 300 Hz tone by its pitch shift and its rate change together.
TEST_F(VoiceChange, EachTypeShiftsThePitchAsItsSettingsSay)
{
    for (int type = 1; type <= 4; ++type) {
        SCOPED_TRACE(type);
        const VoiceShift &shift = kVoiceShifts[type - 1];
        const double expected
            = 300.0 * std::pow(2.0, shift.pitchSemitones / 12.0) * (1 + shift.rateChangePercent / 100.0);
        const Samples out = processFrames(type, tone(kVoiceRate, 300, 4.0, 10000));
        const size_t second = kVoiceRate;
        const double measured = zeroCrossingHz(out.data() + out.size() - second, second, kVoiceRate);
        EXPECT_NEAR(measured, expected, expected * 0.03);
        EXPECT_GT(rms(out.data() + out.size() - second, second), 3000) << "the shifted voice is not faded";
    }
    // The table's direction: types 1, 3 and 4 raise the voice, type 2 lowers it.
    EXPECT_GT(kVoiceShifts[0].pitchSemitones, 0);
    EXPECT_LT(kVoiceShifts[1].pitchSemitones, 0);
}

// SoundTouch holds back its first frames; those must reach the encoder as silence, never as what
// the work area held from an earlier frame.
TEST_F(VoiceChange, SamplesTheEffectHasNotProducedYetAreSilence)
{
    const Samples in = tone(kVoiceRate, 300, 0.02, 10000);
    Samples work(kFrame, kStale);
    ASSERT_EQ(voice_change_process(1, in.data(), kFrame, work.data(), kFrame), 0);
    EXPECT_EQ(work, Samples(kFrame, 0));
}

// Whatever the type, the frame keeps its length and, after the start-up, is filled with sound:
// a long call does not drift into gaps or an ever-growing delay.
TEST_F(VoiceChange, LongRunsKeepFramesFullAndTheDelayBounded)
{
    for (int type = 1; type <= 4; ++type) {
        SCOPED_TRACE(type);
        const Samples out = processFrames(type, tone(kVoiceRate, 300, 30.0, 10000));
        int silentFrames = 0;
        for (size_t off = kVoiceRate; off + kFrame <= out.size(); off += kFrame)
            silentFrames += rms(out.data() + off, kFrame) < 100;
        EXPECT_LE(silentFrames, 5) << "after the first second";
    }
    // A click goes in; its processed image must come out within a fraction of a second even
    // after minutes of running (the backlog is cut back).
    voice_change_init(kVoiceRate, 1);
    processFrames(1, tone(kVoiceRate, 300, 120.0, 10000));
    Samples probe(kVoiceRate, 0);
    for (int i = 0; i < 160; ++i)
        probe[i] = int16_t(i % 2 ? 20000 : -20000);
    const Samples out = processFrames(1, probe);
    const Samples quietTail(out.begin() + kVoiceRate / 4, out.end());
    EXPECT_LT(rms(quietTail), 50) << "the burst left the effect within 250 ms";
}

TEST_F(VoiceChange, OtherTypesAndDestroyedEffectsLeaveTheWorkAreaAlone)
{
    const Samples in = tone(kVoiceRate, 300, 0.02, 10000);
    for (int type : { 0, 6, -1, 42 }) {
        Samples work(kFrame, kStale);
        EXPECT_EQ(voice_change_process(type, in.data(), kFrame, work.data(), kFrame), 0);
        EXPECT_EQ(work, Samples(kFrame, kStale)) << type;
    }
    voice_change_destroy();
    for (int type = 1; type <= 5; ++type) {
        Samples work(kFrame, kStale);
        EXPECT_EQ(voice_change_process(type, in.data(), kFrame, work.data(), kFrame), 0);
        EXPECT_EQ(work, Samples(kFrame, kStale)) << type;
    }
}

// An instance made for type 0 (or 5) has no shift: it passes the pitch through.
TEST(SoundTouchInit, TypesWithoutAShiftKeepThePitch)
{
    for (int type : { 0, 5 }) {
        SoundTouchVoice *voice = soundTouchInit(type, kVoiceRate, 1);
        ASSERT_NE(voice, nullptr);
        const Samples in = tone(kVoiceRate, 300, 2.0, 10000);
        Samples out(in.size());
        for (size_t off = 0; off + kFrame <= in.size(); off += kFrame)
            soundTouchProcess(voice, in.data() + off, kFrame, out.data() + off, kFrame);
        EXPECT_NEAR(zeroCrossingHz(out.data() + kVoiceRate, kVoiceRate, kVoiceRate), 300, 6) << type;
        soundTouchDestroy(voice);
    }
    EXPECT_EQ(soundTouchInit(1, 0, 1), nullptr);
}

class Reverb : public testing::Test
{
protected:
    std::unique_ptr<reverb_t> record = std::make_unique<reverb_t>();
    reverb_state_t state {};
};

// A click passes at once, then nothing until the shortest comb returns it; each comb delay brings
// an echo of its own.
TEST_F(Reverb, ClickEchoesAtTheCombDelays)
{
    ASSERT_EQ(reverb_init(record.get(), &state, kVoiceRate), 1);
    Samples in(3 * kVoiceRate, 0), out(in.size(), kStale);
    in[0] = 16000;
    reverb_process(record.get(), &state, in.data(), out.data(), int(in.size()));
    EXPECT_EQ(out[0], 16000);
    const int firstEcho = kReverbCombDelays[0];
    EXPECT_EQ(Samples(out.begin() + 1, out.begin() + firstEcho), Samples(firstEcho - 1, 0));
    for (int delay : kReverbCombDelays)
        EXPECT_NE(out[delay], 0) << "echo of the comb with delay " << delay;
    EXPECT_GT(rms(out.data() + firstEcho, kVoiceRate / 2), 10) << "a tail, not a single echo";

    // The first comb's echo and its damped follower, from the decay time 2.5 s: the comb returns
    // the click scaled by k = g (1 - c), then c times the click scaled by k, and the all-pass stage
    // passes -0.3 of the comb sum, mixed in at 0.9.
    const double d = kReverbCombDelays[0];
    const float g = float(std::pow(10.0, d * -3.0 / (2.5 * kVoiceRate)));
    const float c = float(1.0 - 2.0 / (1.0 + std::pow(double(g), -3.0)));
    const double k = double(g) * (1.0 - double(c));
    const int echo1 = int(16000 * k);
    const int echo2 = int(double(int(c * 16000.0f)) * k);
    EXPECT_EQ(out[firstEcho], int16_t(0.9 * -(0.3f * float(echo1))));
    EXPECT_EQ(out[firstEcho + 1], int16_t(0.9 * -(0.3f * float(echo2))));
    EXPECT_LT(out[firstEcho], -1000) << "about a quarter of the click's image";
}

// A new stream starts clean: nothing of the previous call's sound comes back after init.
TEST_F(Reverb, InitialisingAgainForgetsThePreviousStream)
{
    reverb_init(record.get(), &state, kVoiceRate);
    const Samples talk = speechLike(kVoiceRate, 0.5, 12000);
    Samples out(talk.size());
    reverb_process(record.get(), &state, talk.data(), out.data(), int(talk.size()));
    reverb_init(record.get(), &state, kVoiceRate);
    const Samples silent(kVoiceRate, 0);
    Samples after(kVoiceRate, kStale);
    reverb_process(record.get(), &state, silent.data(), after.data(), int(silent.size()));
    EXPECT_EQ(after, silent);
}

// Echoes decay; once the lines have emptied a silent input gives an exactly silent output, and
// the effect keeps running on the same record across frames.
TEST_F(Reverb, SilenceAfterSoundEmptiesToExactSilence)
{
    reverb_init(record.get(), &state, 8000);
    const Samples talk = speechLike(8000, 1.0, 12000);
    Samples out(talk.size());
    reverb_process(record.get(), &state, talk.data(), out.data(), int(talk.size()));
    Samples silent(8000, 0), tail(8000);
    for (int second = 0; second < 6; ++second)
        reverb_process(record.get(), &state, silent.data(), tail.data(), int(silent.size()));
    EXPECT_EQ(tail, silent);
}

TEST_F(Reverb, ThroughTheVoiceChangeTypeFiveOnAFullFrame)
{
    voice_change_init(kVoiceRate, 1);
    const Samples in = speechLike(kVoiceRate, 0.02, 8000);
    Samples work(kFrame, kStale);
    ASSERT_EQ(voice_change_process(5, in.data(), kFrame, work.data(), kFrame), 0);
    EXPECT_EQ(work, in) << "no echo has come back within the first frame";
    voice_change_destroy();
}
