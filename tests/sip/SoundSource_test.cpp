// Which source the sound card uses (the machine's device, a WAV file or silence) and that device
// audio goes through the same capture path and reaches the device on playback. The device is a
// fake behind the injectable opener, never the machine's.
#include <gtest/gtest.h>

#include <mediastreamer2/msfactory.h>
#include <mediastreamer2/msfilter.h>
#include <mediastreamer2/mssndcard.h>
#include <mediastreamer2/msticker.h>

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "sip/stack/pjmedia-audiodev/SoundSource.h"
#include "sip/stack/pjmedia/VoxlinSndCard.h"
#include "sip/stack/pjmedia/media_endpt.h"
#include "sip/stack/pjmedia/sound_port.h"
#include "tests/support/TestUtil.h"

namespace {

// A device that captures a constant level and counts what it is given to play. Like a blocking
// device it takes a frame's time per call, so its thread runs at the device's pace.
class FakePcm : public PcmDevice
{
public:
    explicit FakePcm(std::int16_t level)
        : m_level(level)
    {
    }
    int read(std::int16_t *samples, int count) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(kSndFrameMs));
        std::fill(samples, samples + count, m_level);
        ++reads;
        return count;
    }
    int write(const std::int16_t *samples, int count) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(kSndFrameMs));
        for (int i = 0; i < count; ++i)
            if (samples[i] != 0)
                ++nonSilentWritten;
        return count;
    }
    static inline std::atomic<int> reads { 0 };
    static inline std::atomic<int> nonSilentWritten { 0 };

private:
    std::int16_t m_level;
};

struct Opened
{
    int calls = 0;
    SoundDir dir = SoundDir::Capture;
    int rate = 0;
    int period = 0;
};

PcmOpener recordingOpener(Opened *opened, bool succeeds)
{
    return [opened, succeeds](SoundDir dir, int rate, int period) -> std::unique_ptr<PcmDevice> {
        ++opened->calls;
        opened->dir = dir;
        opened->rate = rate;
        opened->period = period;
        return succeeds ? std::make_unique<FakePcm>(100) : nullptr;
    };
}

} // namespace

TEST(SoundSource, ChoiceByEnvironmentFileAndDevice)
{
    struct Case
    {
        const char *what;
        const char *env; // VOXLIN_SOUND_DEVICE, null for unset
        bool fileSet;
        bool opens;
        SoundSource expected;
        bool openerCalled;
    };
    const Case cases[] = {
        { "device present", nullptr, false, true, SoundSource::Device, true },
        { "device fails to open", nullptr, false, false, SoundSource::Silence, true },
        { "file set wins over the device", nullptr, true, true, SoundSource::File, false },
        { "switched off", "none", false, true, SoundSource::Silence, false },
        { "switched off with a file", "none", true, true, SoundSource::File, false },
        { "other values leave the device on", "default", false, true, SoundSource::Device, true },
    };
    const QByteArray saved = qgetenv("VOXLIN_SOUND_DEVICE");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.env)
            qputenv("VOXLIN_SOUND_DEVICE", c.env);
        else
            qunsetenv("VOXLIN_SOUND_DEVICE");
        for (SoundDir dir : { SoundDir::Capture, SoundDir::Playback }) {
            Opened opened;
            SoundSourceChoice choice
                = sound_source_open(dir, c.fileSet, 16000, 320, recordingOpener(&opened, c.opens));
            EXPECT_EQ(choice.source, c.expected);
            EXPECT_EQ(choice.device != nullptr, c.expected == SoundSource::Device);
            EXPECT_EQ(opened.calls, c.openerCalled ? 1 : 0);
            if (c.openerCalled) {
                EXPECT_EQ(opened.dir, dir);
                EXPECT_EQ(opened.rate, 16000);
                EXPECT_EQ(opened.period, 320);
            }
            EXPECT_EQ(sound_source_planned(c.fileSet),
                c.fileSet
                    ? SoundSource::File
                    : (c.env && QByteArray(c.env) == "none" ? SoundSource::Silence : SoundSource::Device));
        }
    }
    qputenv("VOXLIN_SOUND_DEVICE", saved);
}

// The card's reader and writer move device audio: captured frames pass the sound port (the peak
// level rises with the device's audio, mute silences them) and what is played reaches the device.
TEST(SoundSource, CardMovesDeviceAudioThroughTheSoundPort)
{
    qunsetenv("VOXLIN_SOUND_DEVICE");
    voxlin_snd_card_set_capture_file("");
    sound_source_set_opener([](SoundDir, int, int) { return std::make_unique<FakePcm>(16384); });
    pjmedia_endpt_create();
    MSSndCard *card = pjmedia_endpt_snd_card();
    ASSERT_TRUE(card);
    MSFilter *reader = ms_snd_card_create_reader(card);
    MSFilter *writer = ms_snd_card_create_writer(card);
    ASSERT_TRUE(reader && writer);
    // The captured audio loops straight back to playback.
    ms_filter_link(reader, 0, writer, 0);
    MSTicker *ticker = ms_ticker_new();
    pjmedia_snd_port_reset_record_volume();
    ms_ticker_attach(ticker, reader);

    // The gain control reshapes the level, so only its arrival is the device's doing.
    EXPECT_TRUE(testutil::waitUntil([] { return pjmedia_snd_port_get_record_volume() > 0.1f; }));
    EXPECT_TRUE(testutil::waitUntil([] { return FakePcm::nonSilentWritten.load() > 0; }));

    pjmedia_snd_port_set_mic_mute(1);
    // Once the frames captured before the mute have drained from both bounded queues, only
    // silence reaches the device.
    const int reads = FakePcm::reads.load();
    ASSERT_TRUE(testutil::waitUntil([reads] { return FakePcm::reads.load() > reads + 25; }));
    const int written = FakePcm::nonSilentWritten.load();
    ASSERT_TRUE(testutil::waitUntil([reads] { return FakePcm::reads.load() > reads + 50; }));
    EXPECT_EQ(FakePcm::nonSilentWritten.load(), written);
    pjmedia_snd_port_set_mic_mute(0);

    ms_ticker_detach(ticker, reader);
    ms_ticker_destroy(ticker);
    ms_filter_unlink(reader, 0, writer, 0);
    ms_filter_destroy(reader);
    ms_filter_destroy(writer);
    pjmedia_endpt_destroy();
    sound_source_set_opener(nullptr);
}
