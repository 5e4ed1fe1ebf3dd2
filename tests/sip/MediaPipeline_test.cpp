// The media pipeline's own rules, in-process: the capture path of the sound port, the quality
// table, the net-state report cadence, and the sound device's audio-session hooks.
#include <gtest/gtest.h>

#include <vector>

#include "platform/AudioSession.h"
#include "sip/AudioSessionHooks.h"
#include "sip/CPjsua.h"
#include "sip/stack/pjmedia-audiodev/SoundDevice.h"
#include "sip/stack/pjmedia/sound_port.h"
#include "sip/stack/pjmedia/stream.h"

using platform::AudioSession;

// Every case runs a warm-up frame and then its own frame through a fresh port. The volume is the
// loudest absolute sample divided by 32768, so 16384 gives 0.5 and -32768 gives exactly 1.0, a
// magnitude that does not fit in a 16-bit sample.
TEST(SoundPortCapture, MuteGainAndPeakLevel)
{
    struct Case
    {
        const char *what;
        std::vector<std::int16_t> frame;
        bool muted;
        float volumeAfter; // starting from 0.25
        bool reachesStream; // the frame's samples stay non-zero
    };
    const Case cases[] = {
        { "loudest -32768 gives 1.0", { 5, -32768, 100 }, false, 1.0f, true },
        { "loudest 16384 gives 0.5", { -3, 16384, -16000 }, false, 0.5f, true },
        { "silence leaves the volume", { 0, 0, 0 }, false, 0.25f, false },
        { "muted frames become silence, volume kept", { 9000, -9000, 30000 }, true, 0.25f, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A rate the gain control refuses, so the levels are the test's own.
        SoundPort port(44100, 3);
        ASSERT_FALSE(port.hasGainControl());
        // The record volume and the mute switch are reached without a port, so they outlive the
        // port of the previous case and have to be put back by hand.
        pjmedia_snd_port_reset_record_volume();
        // Loudest sample 8192 of 32768 sets the volume to 0.25. The silent and the muted case can
        // then show that they leave an earlier value alone instead of writing zero.
        std::vector<std::int16_t> warm { 8192, 0, 0 };
        port.onCapture(warm.data(), warm.size());
        pjmedia_snd_port_set_mic_mute(c.muted);
        std::vector<std::int16_t> frame = c.frame;
        port.onCapture(frame.data(), frame.size());
        // Unmuted before the next case, whose warm-up frame would otherwise be silenced and not
        // set the 0.25.
        pjmedia_snd_port_set_mic_mute(0);
        EXPECT_FLOAT_EQ(pjmedia_snd_port_get_record_volume(), c.volumeAfter);
        const bool nonZero = std::any_of(frame.begin(), frame.end(), [](std::int16_t s) { return s != 0; });
        EXPECT_EQ(nonZero, c.reachesStream);
        EXPECT_EQ(port.samplesRecorded(), 6u);
    }
}

TEST(SoundPortCapture, MuteTakesPrecedenceOverGainControl)
{
    SoundPort port(16000, 320);
    ASSERT_TRUE(port.hasGainControl());
    std::vector<std::int16_t> quiet(320, 0);
    // The samples alternate between 300 and -300, so an all-zero frame afterwards has to come from
    // the mute, although the gain control is active on this port.
    for (std::size_t i = 0; i < quiet.size(); ++i)
        quiet[i] = std::int16_t(i % 2 ? 300 : -300);
    pjmedia_snd_port_set_mic_mute(1);
    auto muted = quiet;
    port.onCapture(muted.data(), muted.size());
    EXPECT_EQ(muted, std::vector<std::int16_t>(320, 0));
    pjmedia_snd_port_set_mic_mute(0);
}

TEST(QualityLevel, TableAndEmptyBufferRun)
{
    struct Case
    {
        int size, burst, prefetch, emptyBefore, level;
    };
    // The run of empty reports matters only while the size is 0: with three before it, 0/5/5 still
    // gets level 0, with four it gets 5, and size 3 after nine is rated 0. Otherwise a burst can
    // outweigh the size: size 10 gives level 0 with a burst of 5 and level 4 with a burst of 15.
    const Case cases[] = {
        { 10, 5, 5, 0, 0 }, { 16, 3, 3, 0, 1 }, { 23, 0, 0, 0, 3 }, { 10, 15, 0, 0, 4 }, { 20, 8, 9, 0, 2 },
        { 28, 0, 0, 0, 4 }, { 0, 5, 5, 3, 0 }, { 0, 5, 5, 4, 5 }, { 0, 9, 0, 2, 2 }, { 3, 0, 0, 9, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << "/" << c.burst << "/" << c.prefetch << " after " << c.emptyBefore);
        EXPECT_EQ(CPjsua::netStateLevelFor(c.size, c.burst, c.prefetch, c.emptyBefore), c.level);
    }
    // Through the stream's callback: the fifth empty report in a row says no audio arrives.
    CPjsua::net_state_level(30, 0, 0);
    EXPECT_EQ(CPjsua::netStateLevel(), 4);
    // The callback keeps the run between calls. The report of 30 above was not empty, so counting
    // starts here, and the first four empty reports still get level 0.
    for (int i = 1; i <= 4; ++i) {
        CPjsua::net_state_level(0, 1, 1);
        EXPECT_EQ(CPjsua::netStateLevel(), 0) << "empty report " << i;
    }
    CPjsua::net_state_level(0, 1, 1);
    EXPECT_EQ(CPjsua::netStateLevel(), 5);
    CPjsua::net_state_level(2, 1, 1);
    EXPECT_EQ(CPjsua::netStateLevel(), 0);
}

TEST(NetStateReport, EveryFiftyFirstFrameWithTheBufferMeasure)
{
    pjmedia_stream_net_state_reset();
    std::vector<int> reporting;
    for (int frame = 1; frame <= 160; ++frame) {
        if (pjmedia_stream_net_state_frame_taken())
            reporting.push_back(frame);
    }
    // Fifty frames pass between two reports, so the period is 51 frames, or 1.02 s with 20 ms
    // frames. The fourth report would be due at frame 204, beyond the loop.
    EXPECT_EQ(reporting, (std::vector<int> { 51, 102, 153 }));

    // 20 ms frames at 16 kHz, one frame per packet: three packets queued, a burst of four
    // packets between two frames, 60 ms of compensation.
    JitterEstimator jitter(320, 1);
    // The second number is a running packet count: its steps here are 1, 4 and 1, and the largest
    // is the burst. The third is in timestamp units, so 960 / 320 samples per frame gives a
    // prefetch of 3.
    jitter.onFrameTaken({ 2, 10, 960 });
    jitter.onFrameTaken({ 3, 11, 960 });
    jitter.onFrameTaken({ 3, 15, 960 });
    jitter.onFrameTaken({ 3, 16, 960 });
    EXPECT_EQ(jitter.size(), 3);
    EXPECT_EQ(jitter.burst(), 4);
    EXPECT_EQ(jitter.prefetch(), 3);
    jitter.resetWindow();
    // The packet count stays at 16, so the new window has a burst of 0; the 4 of the old window
    // must not carry over.
    jitter.onFrameTaken({ 0, 16, 960 });
    EXPECT_EQ(jitter.size(), 0);
    EXPECT_EQ(jitter.burst(), 0);
}

namespace {

// RTCP packets as a peer's oRTP sends them: a report (SR or RR) with report blocks of the given
// SSRC and fraction lost (out of 256), then an SDES.
std::vector<std::uint8_t> rtcpReport(bool sender, std::vector<std::pair<std::uint32_t, int>> blocks)
{
    // The RTCP length field is the packet's size in 32-bit words minus one. A sender report has 7
    // words before its blocks and a receiver report 2, hence 6 and 1. One block adds 6, so a
    // sender report with one block says 12 and takes 52 bytes.
    const std::size_t words = (sender ? 6 : 1) + 6 * blocks.size();
    std::vector<std::uint8_t> p { std::uint8_t(0x80 | blocks.size()), std::uint8_t(sender ? 200 : 201),
        std::uint8_t(words >> 8), std::uint8_t(words & 0xff), 0x11, 0x22, 0x33, 0x44 };
    if (sender)
        p.insert(p.end(), 20, 0x5a);
    for (const auto &[ssrc, fraction] : blocks) {
        // SSRC in network byte order, one byte of fraction lost, then a 24-bit cumulative loss of
        // 7. The 16 bytes not listed are zero.
        const std::uint8_t block[24] = { std::uint8_t(ssrc >> 24), std::uint8_t(ssrc >> 16), std::uint8_t(ssrc >> 8),
            std::uint8_t(ssrc), std::uint8_t(fraction), 0, 0, 7 };
        p.insert(p.end(), block, block + 24);
    }
    // Exactly 12 bytes, which the loss test counts on when it cuts this packet off or moves it to
    // the front.
    const std::uint8_t sdes[] = { 0x81, 202, 0, 2, 0x11, 0x22, 0x33, 0x44, 1, 1, 'a', 0 };
    p.insert(p.end(), sdes, sdes + sizeof sdes);
    return p;
}

} // namespace

// The peer's reports decide how much loss the encoder prepares for: the block about our stream
// counts, nothing is read past the datagram, and what is not a report answers -1.
TEST(RtcpReportedLoss, TheBlockAboutOurStreamInSenderAndReceiverReports)
{
    constexpr std::uint32_t kOurs = 0xcafe0001;
    struct Case
    {
        const char *what;
        std::vector<std::uint8_t> datagram;
        std::uint32_t ssrc;
        int percent;
    };
    // 26 of 256 is 10.2 percent, reported as 11 because fractions round up.
    std::vector<std::uint8_t> reportOnly = rtcpReport(false, { { kOurs, 26 } });
    reportOnly.resize(reportOnly.size() - 12);
    std::vector<std::uint8_t> cut = rtcpReport(true, { { kOurs, 128 } });
    // The block spans bytes 28 to 51. A cut at 40 keeps its SSRC and fraction byte, and the answer
    // must still be -1 because the block is incomplete.
    cut.resize(40);
    std::vector<std::uint8_t> notRtp = rtcpReport(true, { { kOurs, 128 } });
    // The top two bits become 01, version 1, while the block count of 1 stays.
    notRtp[0] = 0x41;
    const std::vector<std::uint8_t> rr = rtcpReport(false, { { kOurs, 64 } });
    std::vector<std::uint8_t> sdesFirst(rr.end() - 12, rr.end());
    sdesFirst.insert(sdesFirst.end(), rr.begin(), rr.end() - 12);
    const Case cases[] = {
        { "sender report, no loss", rtcpReport(true, { { kOurs, 0 } }), kOurs, 0 },
        { "receiver report, a quarter lost", rtcpReport(false, { { kOurs, 64 } }), kOurs, 25 },
        { "one packet in 256 rounds up", rtcpReport(true, { { kOurs, 1 } }), kOurs, 1 },
        { "all lost", rtcpReport(false, { { kOurs, 255 } }), kOurs, 100 },
        { "the block about our stream, not the first", rtcpReport(true, { { 0x1234, 200 }, { kOurs, 13 } }), kOurs, 6 },
        { "any block when our SSRC is not known", rtcpReport(true, { { 0x1234, 128 } }), 0, 50 },
        { "no block about our stream", rtcpReport(true, { { 0x1234, 128 } }), kOurs, -1 },
        { "a report without blocks", rtcpReport(true, {}), kOurs, -1 },
        { "a report alone", reportOnly, kOurs, 11 },
        { "an SDES before the report", sdesFirst, kOurs, 25 },
        { "a datagram cut inside the block", cut, kOurs, -1 },
        { "not RTCP version 2", notRtp, kOurs, -1 },
        { "empty", {}, kOurs, -1 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(pjmedia_rtcp_reported_loss_percent(c.datagram.data(), c.datagram.size(), c.ssrc), c.percent)
            << c.what;
    EXPECT_EQ(pjmedia_rtcp_reported_loss_percent(nullptr, 0, kOurs), -1);
}

// The audio session, the sound device and the installed hooks are process-wide, so SetUp and
// TearDown put them back to a known state. A test's streams are locals and are gone before
// TearDown shuts the device down.
class SoundDeviceHooks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AudioSession::sharedInstance()->reset();
        pjmedia_aud_set_session_hooks({});
    }
    void TearDown() override
    {
        SoundDevice::instance().factoryDeinit();
        pjmedia_aud_set_session_hooks({});
        AudioSession::sharedInstance()->reset();
    }
    void installHooks()
    {
        pjmedia_aud_set_session_hooks(sua_audio_session_hooks());
        SoundDevice::instance().factoryInit();
    }
    AudioSession &session() { return *AudioSession::sharedInstance(); }
};

TEST_F(SoundDeviceHooks, WithoutHooksStreamsRunAndRoutesAreDefault)
{
    SoundDevice::instance().factoryInit();
    SoundDeviceStream capture(SoundDir::Capture);
    SoundDeviceStream playback(SoundDir::Playback);
    EXPECT_EQ(capture.start(), 0);
    EXPECT_EQ(playback.start(), 0);
    EXPECT_TRUE(capture.isRunning() && playback.isRunning());
    EXPECT_EQ(capture.route(), SoundRoute::Default);
    EXPECT_EQ(playback.route(), SoundRoute::Default);
    EXPECT_EQ(capture.stop(), 0);
    EXPECT_FALSE(capture.isRunning());
    EXPECT_FALSE(session().isActive()); // nothing asked the session
}

TEST_F(SoundDeviceHooks, RoutesCategoriesAndTheLastStopDeactivates)
{
    installHooks();
    {
        // The streams live in an inner block so that the category can be checked again after both
        // are destroyed, when it is back to Ambient.
        SoundDeviceStream capture(SoundDir::Capture);
        SoundDeviceStream playback(SoundDir::Playback);
        EXPECT_EQ(session().category(), AudioSession::Category::PlayAndRecord);
        capture.start();
        playback.start();
        EXPECT_TRUE(session().isActive());
        capture.stop();
        EXPECT_TRUE(session().isActive()); // playback still runs
        playback.stop();
        EXPECT_FALSE(session().isActive());

        EXPECT_EQ(playback.route(), SoundRoute::Default);
        session().setRouteOutputs({ "Receiver", AudioSession::kPortHeadphones });
        EXPECT_EQ(playback.route(), SoundRoute::Earpiece);
        EXPECT_EQ(capture.route(), SoundRoute::Default);
        capture.setRoute(SoundRoute::Bluetooth);
        EXPECT_EQ(capture.route(), SoundRoute::Bluetooth);
        playback.setRoute(SoundRoute::Loudspeaker);
        EXPECT_EQ(session().outputPortOverride(), AudioSession::PortOverride::Speaker);

        EXPECT_EQ(capture.setLatency(40), 0);
        EXPECT_DOUBLE_EQ(session().preferredIOBufferDuration(), 0.04);
        // 45 ms plus 1; the expected value is left as an expression so that it is truncated from
        // floating point too.
        EXPECT_EQ(capture.latency(), int((0.005 + 0.04) * 1000) + 1);
        EXPECT_EQ(playback.outputVolume(), 50);
        EXPECT_EQ(capture.outputVolume(), -1);
    }
    EXPECT_EQ(session().category(), AudioSession::Category::Ambient);
    // An unknown category code is refused and changes nothing.
    EXPECT_EQ(extAudioSessionSetCategoryImpl(audio_category_code("zzzz")), -1);
    EXPECT_EQ(session().category(), AudioSession::Category::Ambient);
}

TEST_F(SoundDeviceHooks, InterruptionRestartsOnlyTheStreamsItStopped)
{
    installHooks();
    SoundDeviceStream running(SoundDir::Capture);
    SoundDeviceStream idle(SoundDir::Playback);
    running.start();
    session().beginInterruption();
    EXPECT_FALSE(running.isRunning());
    EXPECT_TRUE(running.isInterrupted());
    EXPECT_FALSE(idle.isInterrupted());
    // The category is changed while the interruption lasts, so its end has to restore
    // PlayAndRecord and activate the session again, not just start the stream.
    session().setCategory(AudioSession::Category::Ambient);
    session().endInterruption();
    EXPECT_TRUE(running.isRunning());
    EXPECT_FALSE(running.isInterrupted());
    EXPECT_FALSE(idle.isRunning());
    EXPECT_EQ(session().category(), AudioSession::Category::PlayAndRecord);
    EXPECT_TRUE(session().isActive());
}
