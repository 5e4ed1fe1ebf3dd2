// The app's sounds: files decoded (WAV, CAF, MP3 made at build time, and malformed ones), played
// through the mixer into a recording device or none, and the switch and motor stand-ins on a manual
// clock.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "platform/RingerSwitch.h"
#include "platform/SoundFile.h"
#include "platform/SoundPlayer.h"
#include "platform/TimerSource.h"
#include "platform/Vibrator.h"
#include "support/TestUtil.h"

using namespace platform;

namespace {

// What the mixer wrote, taken at once as a device that never waits would.
class RecordingPcm : public PcmDevice
{
public:
    explicit RecordingPcm(std::shared_ptr<std::vector<std::int16_t>> out)
        : m_out(std::move(out))
    {
    }
    int read(std::int16_t *, int) override { return -1; }
    int write(const std::int16_t *samples, int count) override
    {
        std::lock_guard guard(mutex());
        m_out->insert(m_out->end(), samples, samples + count);
        return count;
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }

private:
    std::shared_ptr<std::vector<std::int16_t>> m_out;
};

struct RecordedPlayer
{
    std::shared_ptr<std::vector<std::int16_t>> out = std::make_shared<std::vector<std::int16_t>>();
    AlsaSoundPlayer player { [this] { return std::make_unique<RecordingPcm>(out); } };

    std::vector<std::int16_t> samples() const
    {
        std::lock_guard guard(RecordingPcm::mutex());
        return *out;
    }
};

QString resource(const char *name, const char *type)
{
    const QString path = soundResourcePath(QLatin1String(name), QLatin1String(type));
    EXPECT_FALSE(path.isEmpty()) << name << '.' << type << " was not generated";
    return path;
}

// The strongest period (in samples) of a stretch of sound, by autocorrelation.
int strongestPeriod(const std::vector<std::int16_t> &s, std::size_t from, std::size_t length)
{
    int best = 0;
    double bestScore = 0;
    for (int lag = 20; lag < 400; ++lag) {
        double score = 0;
        for (std::size_t i = from; i < from + length; ++i)
            score += double(s[i]) * s[i + std::size_t(lag)];
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

QByteArray le(std::uint32_t v, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

QByteArray wav(int format, int channels, int rate, int bits, const QByteArray &data, std::uint32_t dataLength)
{
    QByteArray fmt = le(std::uint32_t(format), 2) + le(std::uint32_t(channels), 2)
        + le(std::uint32_t(rate), 4) + le(std::uint32_t(rate * channels * bits / 8), 4)
        + le(std::uint32_t(channels * bits / 8), 2) + le(std::uint32_t(bits), 2);
    QByteArray body = "WAVE" + QByteArray("fmt ") + le(16, 4) + fmt + "data" + le(dataLength, 4) + data;
    return "RIFF" + le(std::uint32_t(body.size()), 4) + body;
}

} // namespace

TEST(SoundFiles, DecodedToMonoOrRefused)
{
    QTemporaryDir dir;
    // 8-bit stereo: left full up, right silent (128) -> half scale; then both full down.
    const QByteArray stereo8 = wav(1, 2, 8000, 8, QByteArray("\xFF\x80\x00\x00", 4), 4);
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool decodes;
        int rate;
        std::vector<std::int16_t> samples; // checked when not empty
    } cases[] = {
        { "empty", QByteArray(), false, 0, {} },
        { "text", QByteArray("not a sound at all, just some words in a file\n").repeated(40), false, 0, {} },
        { "stereo8", stereo8, true, 8000, { 16256, -32767 } },
        // A data chunk that claims more than the file holds plays what is there.
        { "short data", wav(1, 1, 16000, 16, le(1000, 2) + le(65535, 2), 4000), true, 16000, { 1000, -1 } },
        { "no data chunk", wav(1, 1, 16000, 16, {}, 0).left(36), false, 0, {} },
        { "compressed", wav(2, 1, 16000, 4, QByteArray(16, 0), 16), false, 0, {} },
        { "odd rate", wav(1, 1, 12, 16, QByteArray(16, 0), 16), false, 0, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        const auto decoded = decodeSoundFile(path);
        ASSERT_EQ(decoded.has_value(), c.decodes);
        if (!decoded)
            continue;
        EXPECT_EQ(decoded->rate, c.rate);
        if (!c.samples.empty())
            EXPECT_EQ(decoded->samples, c.samples);
    }
    EXPECT_FALSE(decodeSoundFile(dir.filePath(QStringLiteral("missing.wav"))));

    // The generated ones: the silent probe lasts a fifth of a second, a keytone is a real MP3.
    const auto probe = decodeSoundFile(resource("mute", "caf"));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->durationMs(), 200);
    EXPECT_TRUE(
        std::all_of(probe->samples.begin(), probe->samples.end(), [](std::int16_t s) { return s == 0; }));
    QFile mp3(resource("49", "mp3"));
    ASSERT_TRUE(mp3.open(QIODevice::ReadOnly));
    const QByteArray head = mp3.read(3);
    EXPECT_TRUE(head == "ID3" || (uchar(head[0]) == 0xFF && (uchar(head[1]) & 0xE0) == 0xE0));
}

// Key 49 sounds at 440 Hz: the decoded MP3 reaches the device at its pitch, and its end is reported
// once, on the GUI thread.
TEST(SoundPlayer, AnMp3KeytoneReachesTheDeviceAtItsPitch)
{
    RecordedPlayer rec;
    int ends = 0;
    const auto id = rec.player.play(resource("49", "mp3"), 0, 1.0f, [&] { ++ends; });
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(testutil::waitUntil([&] { return ends == 1; }));
    EXPECT_FALSE(rec.player.isPlaying(id));
    const auto s = rec.samples();
    ASSERT_GT(s.size(), std::size_t(AlsaSoundPlayer::kRate / 2));
    const double period = double(AlsaSoundPlayer::kRate) / 440.0;
    EXPECT_NEAR(strongestPeriod(s, 2000, 2000), period, 1.0);
    EXPECT_EQ(ends, 1);
}

// A key's tone is read and decoded away from the press that asked for it, and still heard; a file that
// cannot be read is dropped there; a player ended with tones still asked for ends whole.
TEST(SoundPlayer, AToneAskedSoonIsHeardAndAnUnreadableOneIsDropped)
{
    RecordedPlayer rec;
    rec.player.playSoon(QStringLiteral("/no/such/tone.mp3"));
    rec.player.playSoon(resource("49", "mp3"));
    ASSERT_TRUE(testutil::waitUntil([&] { return rec.samples().size() > std::size_t(AlsaSoundPlayer::kRate / 2); }));
    const double period = double(AlsaSoundPlayer::kRate) / 440.0;
    EXPECT_NEAR(strongestPeriod(rec.samples(), 2000, 2000), period, 1.0);

    auto early = std::make_unique<RecordedPlayer>();
    for (int i = 0; i < 8; ++i)
        early->player.playSoon(resource("13", "mp3"));
    early.reset();
}

// The ring: a loop plays the whole file again (burst, then pause); sounds played together are mixed.
TEST(SoundPlayer, AWavPlaysWholeOncePerLoopAndTogetherWithOthers)
{
    const auto ring = decodeSoundFile(resource("ringing", "wav"));
    ASSERT_TRUE(ring);
    ASSERT_EQ(ring->rate, AlsaSoundPlayer::kRate);
    const std::size_t length = ring->samples.size();

    // The device opens (on the mixer's thread) only once both sounds are in, so they start together.
    auto out = std::make_shared<std::vector<std::int16_t>>();
    std::promise<void> bothIn;
    std::shared_future<void> bothInSeen = bothIn.get_future().share();
    AlsaSoundPlayer player([&] {
        bothInSeen.wait_for(std::chrono::seconds(5));
        return std::make_unique<RecordingPcm>(out);
    });
    int ends = 0;
    ASSERT_NE(player.play(resource("ringing", "wav"), 1, 1.0f, [&] { ++ends; }), 0u);
    ASSERT_NE(player.play(resource("ringing", "wav"), 0, 1.0f, [&] { ++ends; }), 0u);
    bothIn.set_value();
    ASSERT_TRUE(testutil::waitUntil([&] { return ends == 2; }));
    std::vector<std::int16_t> s;
    {
        std::lock_guard guard(RecordingPcm::mutex());
        s = *out;
    }
    ASSERT_GE(s.size(), 2 * length);
    // Early in the burst both play: the mix is the sum (clipped at full scale).
    for (std::size_t i = 1000; i < 1100; ++i)
        EXPECT_EQ(s[i], std::clamp(2 * int(ring->samples[i]), -32768, 32767)) << i;
    // The second time round only the looping one plays.
    for (std::size_t i = 1000; i < 1100; ++i)
        EXPECT_EQ(s[length + i], ring->samples[i]) << i;
    EXPECT_LE(std::abs(s[length + length / 2]), 2); // in the pause
}

TEST(SoundPlayer, AStoppedSoundEndsWithoutItsCompletionAndAnUnreadableFileIsRefused)
{
    RecordedPlayer rec;
    int ends = 0;
    const auto id = rec.player.play(resource("ringing", "wav"), 10, 1.0f, [&] { ++ends; });
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(rec.player.isPlaying(id));
    rec.player.stop(id);
    EXPECT_FALSE(rec.player.isPlaying(id));
    int after = 0;
    ASSERT_NE(rec.player.play(resource("13", "mp3"), 0, 1.0f, [&] { ++after; }), 0u);
    ASSERT_TRUE(testutil::waitUntil([&] { return after == 1; }));
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(rec.player.play(QStringLiteral("/no/such/file.wav")), 0u);
}

// Keys are played from memory once decoded; a pack replaced in place is heard as it now is.
TEST(SoundPlayer, AFileReplacedInPlaceIsReadAgain)
{
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("k_1.mp3"));
    auto replace = [&](const QByteArray &bytes) {
        QFile file(key);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    auto bytesOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    RecordedPlayer rec;
    replace(bytesOf(resource("13", "mp3")));
    EXPECT_NE(rec.player.play(key), 0u);
    EXPECT_NE(rec.player.play(key), 0u);
    replace(QByteArray(700, 'x'));
    EXPECT_EQ(rec.player.play(key), 0u);
    replace(bytesOf(resource("49", "mp3")));
    EXPECT_NE(rec.player.play(key), 0u);
    QFile::remove(key);
    EXPECT_EQ(rec.player.play(key), 0u);
}

// Without a device a sound still takes its time and ends.
TEST(SoundPlayer, WithoutADeviceSoundsPlaySilentlyToTheirEnd)
{
    int opens = 0;
    AlsaSoundPlayer player([&] {
        ++opens;
        return std::unique_ptr<PcmDevice>();
    });
    int ends = 0;
    const auto id = player.play(resource("60", "mp3"), 0, 1.0f, [&] { ++ends; });
    EXPECT_TRUE(player.isPlaying(id));
    ASSERT_TRUE(testutil::waitUntil([&] { return ends == 1; }));
    EXPECT_EQ(opens, 1); // tried once for the stretch, not once a period
}

// On a manual clock: the probe ends at once on silent, at its length otherwise; a vibration ends
// after its fixed time and then runs the completion.
TEST(RingerSwitchAndVibrator, EndOnTheTimerSource)
{
    ManualTimerSource timers;
    TimerSource::setInstance(&timers);
    auto *ringer = RingerSwitch::instance();
    const int probe = ringer->createSystemSound(resource("mute", "caf"));
    ASSERT_NE(probe, -1);
    EXPECT_EQ(ringer->createSystemSound(QStringLiteral("/no/such/mute.caf")), -1);
    for (bool silent : { true, false }) {
        SCOPED_TRACE(silent);
        ringer->setSilent(silent);
        EXPECT_EQ(ringer->isSilent(), silent);
        std::int64_t endedAt = -1;
        const std::int64_t start = timers.nowMs();
        ASSERT_TRUE(ringer->playSystemSound(probe, [&] { endedAt = timers.nowMs(); }));
        for (int i = 0; i < 30 && endedAt < 0; ++i)
            timers.advance(10);
        EXPECT_EQ(endedAt - start, silent ? 0 : 200);
    }
    ringer->disposeSystemSound(probe);
    EXPECT_FALSE(ringer->playSystemSound(probe, [] {}));

    auto *motor = Vibrator::instance();
    motor->resetForTesting();
    int completions = 0;
    motor->setCompletion([&] { ++completions; });
    motor->vibrate();
    EXPECT_TRUE(motor->isVibrating());
    timers.advance(Vibrator::kVibrationMs - 1);
    EXPECT_EQ(completions, 0);
    timers.advance(1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(motor->vibrationCount(), 1);
    motor->resetForTesting();
    TimerSource::setInstance(nullptr);
}
