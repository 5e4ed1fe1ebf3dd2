#include "AudioSignals.h"

#include "sip/audio/VadDecisionWindow.h"
#include "sip/audio/vad_wrapper.h"

#include <gtest/gtest.h>

using namespace audiotest;

// The window answers speech for the speech packet and the 19 after it, through its first fill and
// after its position has wrapped (the position runs 0..39, so both halves are exercised).
TEST(VadDecisionWindow, SpeechHoldsForTwentyPacketsAtAnyPosition)
{
    for (int lead : { 0, 5, 19, 20, 35, 57 }) {
        SCOPED_TRACE(lead);
        VadDecisionWindow window;
        for (int i = 0; i < lead; ++i)
            ASSERT_EQ(window.push(0), 0);
        EXPECT_EQ(window.push(1), 1);
        for (int i = 1; i < VadDecisionWindow::kLength; ++i)
            EXPECT_EQ(window.push(0), 1) << "silent packet " << i;
        EXPECT_EQ(window.push(0), 0) << "the 20th silent packet";
        EXPECT_EQ(window.push(0), 0);
    }
}

TEST(VadDecisionWindow, SpeechBurstsKeepItOpenAndClearEmptiesIt)
{
    VadDecisionWindow window;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(window.push(i % 15 == 0 ? 1 : 0), 1) << i;
    window.clear();
    EXPECT_EQ(window.push(0), 0);
}

TEST(VadWrapper, ChoosesTheLongestSubFrameThatDividesThePacket)
{
    struct Case
    {
        int rate;
        int packet;
        int subFrame; // -1: refused
    };
    const Case cases[] = {
        { 8000, 800, 160 }, // 100 ms: 20 ms sub-frames
        { 16000, 320, 320 }, // 20 ms
        { 8000, 480, 240 }, // 60 ms: 30 ms
        { 16000, 1600, 320 }, // 100 ms at 16 kHz
        { 8000, 80, 80 }, // 10 ms
        { 8000, 120, -1 }, // 15 ms
        { 16000, 200, -1 }, // 12.5 ms
        { 44100, 882, -1 }, // a rate the detector does not take
        { 8000, 0, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.packet << " samples");
        const int rc = vad_wrapper_init(c.rate, c.packet);
        if (c.subFrame < 0) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(vad_wrapper_free(), -1) << "nothing is left behind";
        } else {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(vad_wrapper_subframe_samples(), c.subFrame);
            EXPECT_EQ(vad_wrapper_free(), 0);
        }
    }
    EXPECT_EQ(vad_wrapper_process(tone(8000, 300, 0.1, 1000).data()), -1) << "no detector";
}

// Voice only in the last 20 ms of a 100 ms packet must still count: every sub-frame is analysed.
TEST(VadWrapper, AnalysesEverySubFrameOfAPacket)
{
    ASSERT_EQ(vad_wrapper_init(8000, 800), 0);
    const Samples voice = speechLike(8000, 1.0, 9000);
    Samples packet(800, 0);
    std::copy(voice.begin() + 1000, voice.begin() + 1160, packet.begin() + 640);
    EXPECT_EQ(vad_wrapper_process(packet.data()), 1);
    vad_wrapper_free();
}

TEST(VadWrapper, SeparatesSpeechFromSilence)
{
    for (int rate : { 8000, 16000 }) {
        SCOPED_TRACE(rate);
        const int packet = rate / 50;
        ASSERT_EQ(vad_wrapper_init(rate, packet), 0);
        const Samples quiet = noise(rate, 3.0, 15);
        int silentDecisions = 0;
        for (size_t off = 0; off + packet <= quiet.size(); off += packet)
            silentDecisions += vad_wrapper_process(quiet.data() + off) == 0;
        EXPECT_GE(silentDecisions, 3 * 50 - 25) << "a quiet noise floor is silence once the window clears";

        const Samples talk = speechLike(rate, 2.0, 8000);
        int speechDecisions = 0, packets = 0;
        for (size_t off = rate / 8; off + packet <= talk.size(); off += packet, ++packets)
            speechDecisions += vad_wrapper_process(talk.data() + off) == 1;
        EXPECT_EQ(speechDecisions, packets);
        vad_wrapper_free();
    }
}

// After talk stops, packets stay "speech" for the 20-packet window (plus the detector's own short
// hangover), then turn to silence; the next syllable is speech at once.
TEST(VadWrapper, TrailingWindowAfterSpeechThenSilenceThenSpeechAgain)
{
    const int rate = 8000, packet = 160;
    ASSERT_EQ(vad_wrapper_init(rate, packet), 0);
    const Samples talk = speechLike(rate, 1.0, 8000);
    for (size_t off = rate / 8; off + packet <= talk.size(); off += packet)
        ASSERT_EQ(vad_wrapper_process(talk.data() + off), 1);
    const Samples zero(packet, 0);
    int held = 0;
    while (held < 60 && vad_wrapper_process(zero.data()) == 1)
        ++held;
    EXPECT_GE(held, 19);
    EXPECT_LE(held, 19 + 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(vad_wrapper_process(zero.data()), 0);
    EXPECT_EQ(vad_wrapper_process(talk.data() + rate / 8), 1);
    vad_wrapper_free();
}
