// Ringing, vibration and keytones on a manual clock, with the sounds recorded instead of played:
// the vibration cadence, the silent switch starting and stopping the ring, the ways the ring stops,
// a missing probe sound, and the keytone melody's pace, chords and wrap.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

#include <gtest/gtest.h>

#include "calls/SoundPlay.h"
#include "calls/TarvokMuteSwitchDetector.h"
#include "calls/VibratePlayManager.h"
#include "core/UserInfoManager.h"
#include "platform/gui/AppLifecycle.h"
#include "platform/AudioSession.h"
#include "platform/RingerSwitch.h"
#include "platform/SoundPlayer.h"
#include "platform/TimerSource.h"
#include "platform/Vibrator.h"

namespace {

class Ringing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::TimerSource::setInstance(&timers);
        platform::SoundPlayer::setInstance(&sounds);
        platform::Vibrator::instance()->resetForTesting();
        platform::AudioSession::sharedInstance()->reset();
        VibratePlayManager::resetForTesting();
        SoundPlay::resetForTesting();
    }
    void TearDown() override
    {
        VibratePlayManager::resetForTesting();
        SoundPlay::resetForTesting();
        platform::Vibrator::instance()->resetForTesting();
        platform::SoundPlayer::setInstance(nullptr);
        platform::AppLifecycle::resetForTesting();
        platform::TimerSource::setInstance(nullptr);
    }

    static int vibrations() { return platform::Vibrator::instance()->vibrationCount(); }
    static bool ringing() { return SoundPlay::sharedInstance()->isRinging(); }
    static void setSilent(bool silent) { platform::RingerSwitch::instance()->setSilent(silent); }
    int ringsStarted() const { return int(sounds.names().count(QStringLiteral("ringing.wav"))); }

    // Advances in 10 ms steps, noting when each vibration starts.
    void run(std::int64_t ms)
    {
        for (std::int64_t t = 0; t < ms; t += 10) {
            const int before = vibrations();
            timers.advance(10);
            for (int i = before; i < vibrations(); ++i)
                vibrationTimes.push_back(timers.nowMs());
        }
    }

    platform::ManualTimerSource timers;
    platform::RecordingSoundPlayer sounds;
    std::vector<std::int64_t> vibrationTimes;
};

} // namespace

// However the switch stands, a ringing gives at most 33 vibrations, the first about a second in
// (when the first probe reports), each next one a second after the previous ended; the ring plays
// only in front and off silent, and ends with the last vibration.
TEST_F(Ringing, AtMost33VibrationsASecondApartTheFirstAfterAboutASecond)
{
    const struct
    {
        bool silent;
        bool inFront;
        bool rings;
    } cases[] = {
        { false, true, true },
        { true, true, false },
        { false, false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "silent " << c.silent << " in front " << c.inFront);
        TearDown();
        SetUp();
        vibrationTimes.clear();
        sounds.plays.clear();
        setSilent(c.silent);
        const std::int64_t start = timers.nowMs();
        VibratePlayManager::sharedInstance()->startVibrateAndPlaySound(c.inFront);
        run(60 * 1000);
        ASSERT_EQ(vibrationTimes.size(), 33u);
        // The probe starts after 1 s and ends at once on silent, after its 0.2 s otherwise.
        EXPECT_EQ(vibrationTimes.front() - start, c.silent ? 1000 : 1200);
        for (std::size_t i = 1; i < vibrationTimes.size(); ++i)
            EXPECT_EQ(vibrationTimes[i] - vibrationTimes[i - 1], platform::Vibrator::kVibrationMs + 1000)
                << i;
        EXPECT_EQ(ringsStarted(), c.rings ? 1 : 0);
        EXPECT_FALSE(ringing());
        EXPECT_FALSE(VibratePlayManager::sharedInstance()->isVibrating());
        EXPECT_TRUE(VibratePlayManager::sharedInstance()->detector()->isPaused());
    }
}

TEST_F(Ringing, TogglingTheSilentSwitchStopsAndRestartsTheRing)
{
    setSilent(false);
    VibratePlayManager::sharedInstance()->startVibrateAndPlaySound(true);
    run(1500);
    ASSERT_TRUE(ringing());
    EXPECT_EQ(
        platform::AudioSession::sharedInstance()->category(), platform::AudioSession::Category::Playback);
    ASSERT_EQ(sounds.plays.size(), 1);
    EXPECT_EQ(sounds.plays.first().loops, SoundPlay::kRingLoops);

    setSilent(true);
    run(1300); // the next probe comes within 1.2 s
    EXPECT_FALSE(ringing());
    const int vibrated = vibrations();

    setSilent(false);
    run(1300);
    EXPECT_TRUE(ringing());
    EXPECT_EQ(ringsStarted(), 2); // from the beginning again
    EXPECT_GT(vibrations(), vibrated);
    // An unchanged switch reports nothing: the ring is not restarted each second.
    run(3000);
    EXPECT_EQ(ringsStarted(), 2);
}

// NO stops only the ring; YES (what answering, refusing or ending a call uses) stops everything.
TEST_F(Ringing, StopP2pCallSoundNoKeepsVibratingYesStopsAll)
{
    setSilent(false);
    VibratePlayManager::sharedInstance()->startVibrateAndPlaySound(true);
    run(1500);
    ASSERT_TRUE(ringing());

    SoundPlay::sharedInstance()->stopP2pCallSound(false);
    EXPECT_FALSE(ringing());
    const int vibrated = vibrations();
    run(3000);
    EXPECT_GT(vibrations(), vibrated);
    EXPECT_TRUE(VibratePlayManager::sharedInstance()->isVibrating());

    SoundPlay::sharedInstance()->stopP2pCallSound(true);
    const int stoppedAt = vibrations();
    run(10000);
    EXPECT_EQ(vibrations(), stoppedAt);
    EXPECT_FALSE(ringing());
    EXPECT_EQ(ringsStarted(), 1);

    // A ring that plays to its end hands the audio session back.
    VibratePlayManager::sharedInstance()->startVibrateAndPlaySound(true);
    run(1500);
    ASSERT_TRUE(ringing());
    sounds.finish(sounds.plays.last().id);
    EXPECT_EQ(
        platform::AudioSession::sharedInstance()->category(), platform::AudioSession::Category::Ambient);
    EXPECT_FALSE(platform::AudioSession::sharedInstance()->isActive());
}

// A probe sound that cannot be made disables the detection: no report comes, so the ringing neither
// vibrates nor rings on a guess about the switch, and the next ringing neither.
TEST_F(Ringing, WithoutAProbeSoundNothingIsReportedSoNothingRings)
{
    QTemporaryDir dir;
    QFile broken(dir.filePath(QStringLiteral("mute.caf")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("caff but nothing more");
    broken.close();
    qputenv("VOXLIN_SOUNDS_DIR", dir.path().toLocal8Bit());
    VibratePlayManager::resetForTesting();
    ASSERT_NE(VibratePlayManager::sharedInstance(), nullptr); // the detector looks for its probe now
    qunsetenv("VOXLIN_SOUNDS_DIR");
    EXPECT_EQ(VibratePlayManager::sharedInstance()->detector()->soundId(), -1);
    // The first report of a ringing is what starts its vibration and ring.
    for (int ringing = 0; ringing < 2; ++ringing) {
        VibratePlayManager::sharedInstance()->startVibrateAndPlaySound(true);
        run(5000);
        // The way back to the front probes again, and still reports nothing.
        platform::AppLifecycle::instance()->setState(platform::AppLifecycle::State::Background);
        platform::AppLifecycle::instance()->setState(platform::AppLifecycle::State::Active);
        run(5000);
    }
    EXPECT_EQ(vibrations(), 0);
    EXPECT_EQ(ringsStarted(), 0);
    EXPECT_FALSE(ringing());
}

// The application's state reaches the detector: a return to the front while a ringing wants reports
// probes again a second later (the first report, and with it the first vibration and the ring, moves
// with it); in the background probing goes on; without a ringing, a return starts no probe.
TEST_F(Ringing, AReturnToTheFrontProbesAgainASecondLater)
{
    auto *lifecycle = platform::AppLifecycle::instance();
    setSilent(false);
    const std::int64_t start = timers.nowMs();
    VibratePlayManager::sharedInstance()->startVibrateAndPlaySound(true);
    run(200);
    lifecycle->setState(platform::AppLifecycle::State::Background);
    EXPECT_FALSE(VibratePlayManager::sharedInstance()->detector()->isPaused());
    run(300);
    lifecycle->setState(platform::AppLifecycle::State::Active);
    run(3000);
    ASSERT_FALSE(vibrationTimes.empty());
    // The probe of the return starts 1 s after it (at 0.5 s) and ends 0.2 s later, not silent.
    EXPECT_EQ(vibrationTimes.front() - start, 1700);
    EXPECT_TRUE(ringing());

    // In the background the probes go on: the switch turned to silent is still seen.
    lifecycle->setState(platform::AppLifecycle::State::Background);
    setSilent(true);
    run(1300);
    EXPECT_FALSE(ringing());

    VibratePlayManager::sharedInstance()->stopVibrate();
    TarvokMuteSwitchDetector *detector = VibratePlayManager::sharedInstance()->detector();
    lifecycle->setState(platform::AppLifecycle::State::Active);
    run(3000);
    EXPECT_TRUE(detector->isPaused());
    EXPECT_FALSE(detector->isPlaying());
    EXPECT_FALSE(ringing());
}

// Key presses 0.1 s apart play one step; 0.13 s apart, two consecutive steps.
TEST_F(Ringing, ScoreKeytonesCloserThanTheGuardPlayOnce)
{
    const struct
    {
        std::int64_t gapMs;
        QStringList played;
    } cases[] = {
        { 100, { "56.mp3" } },
        { 120, { "56.mp3" } },
        { 130, { "56.mp3", "55.mp3" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gapMs);
        SoundPlay::resetForTesting();
        sounds.plays.clear();
        auto *play = SoundPlay::sharedInstance();
        play->playSoundKeytoneByMusicScore(QLatin1String(SoundPlay::kBuiltInScoreId));
        timers.advance(c.gapMs);
        play->playSoundKeytoneByMusicScore(QLatin1String(SoundPlay::kBuiltInScoreId));
        EXPECT_EQ(sounds.names(), c.played);
        EXPECT_EQ(play->musicScoreSign(), int(c.played.size()));
    }
}

// A stored score: a chord plays all its notes at once, the step after the last is the first, a note
// with no sound (or one naming a path) stops the melody where it is, and setMusicScoreSign restarts.
TEST_F(Ringing, AStoredScorePlaysChordsWrapsAndStopsAtANoteItCannotPlay)
{
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveKeytoneStr(QStringLiteral("40:44.47.52:49"), QStringLiteral("7"));
    settings->saveKeytoneStr(QStringLiteral("40:99:44"), QStringLiteral("8"));
    settings->saveKeytoneStr(QStringLiteral("40:../40"), QStringLiteral("9"));
    auto *play = SoundPlay::sharedInstance();
    auto press = [&](const char *id) {
        timers.advance(200);
        play->playSoundKeytoneByMusicScore(QLatin1String(id));
    };
    for (int i = 0; i < 4; ++i)
        press("7");
    EXPECT_EQ(sounds.names(), QStringList({ "40.mp3", "44.mp3", "47.mp3", "52.mp3", "49.mp3", "40.mp3" }));
    EXPECT_EQ(play->musicScoreSign(), 1);

    for (const char *id : { "8", "9" }) {
        SCOPED_TRACE(id);
        play->setMusicScoreSign();
        sounds.plays.clear();
        press(id);
        press(id);
        press(id);
        EXPECT_EQ(sounds.names(), QStringList({ "40.mp3" }));
        EXPECT_EQ(play->musicScoreSign(), 1);
    }

    // The built-in melody wraps after its last step, a four-note chord.
    play->setMusicScoreSign();
    sounds.plays.clear();
    for (int i = 0; i < 787; ++i)
        press(SoundPlay::kBuiltInScoreId);
    EXPECT_EQ(sounds.names().mid(sounds.names().size() - 4),
        QStringList({ "49.mp3", "40.mp3", "25.mp3", "13.mp3" }));
    EXPECT_EQ(play->musicScoreSign(), 0);
    press(SoundPlay::kBuiltInScoreId);
    EXPECT_EQ(sounds.names().last(), QStringLiteral("56.mp3"));
}

TEST(KeytoneScore, TheBuiltInMelodyHas787StepsOfKeys13To80)
{
    const QString &score = SoundPlay::builtInMusicScore();
    EXPECT_EQ(score.size(), 3122);
    EXPECT_TRUE(score.startsWith(
        QStringLiteral("56:55:56:55:56:51:54:52:49.25:32:37:40:44:49:51.20:32:36:44:48:51:52.25:32:37:44")));
    EXPECT_TRUE(score.endsWith(QStringLiteral(":52:51:49.40.25.13")));
    const QStringList steps = score.split(u':');
    ASSERT_EQ(steps.size(), 787);
    for (const QString &step : steps) {
        const QStringList notes = step.split(u'.');
        EXPECT_LE(notes.size(), 6) << step.toStdString();
        for (const QString &note : notes) {
            bool ok = false;
            const int key = note.toInt(&ok);
            EXPECT_TRUE(ok && key >= 13 && key <= 80) << step.toStdString();
        }
    }
    // Every key of the range has its generated sound.
    for (int key = 13; key <= 80; ++key)
        EXPECT_FALSE(platform::soundResourcePath(QString::number(key), QStringLiteral("mp3")).isEmpty())
            << key;
}

// One preview at a time: a new one replaces the playing one; only plain resource names are looked up;
// other resource sounds (the birthday music) belong to their caller.
TEST_F(Ringing, PreviewMusicReplacesItselfAndResourceSoundsStayWithTheirCaller)
{
    auto *play = SoundPlay::sharedInstance();
    play->playPreviewSoundWithSoundName(QStringLiteral("birthdayMusic"));
    ASSERT_TRUE(play->previewSoundIsPlaying());
    const auto first = sounds.plays.last().id;
    play->playPreviewSoundWithSoundName(QStringLiteral("60"));
    EXPECT_FALSE(sounds.isPlaying(first));
    EXPECT_TRUE(play->previewSoundIsPlaying());
    sounds.finish(sounds.plays.last().id);
    EXPECT_FALSE(play->previewSoundIsPlaying());
    EXPECT_EQ(
        platform::AudioSession::sharedInstance()->category(), platform::AudioSession::Category::Ambient);

    play->playPreviewSoundWithSoundName(QStringLiteral("../sounds/60"));
    EXPECT_FALSE(play->previewSoundIsPlaying());
    EXPECT_EQ(play->playResource(QStringLiteral("no_such_sound"), QStringLiteral("mp3")), 0u);

    const auto music = play->playResource(QStringLiteral("birthdayMusic"), QStringLiteral("mp3"));
    ASSERT_NE(music, 0u);
    play->playPreviewSoundWithSoundName(QStringLiteral("60"));
    play->stopPlayPreviewSound();
    EXPECT_TRUE(play->isPlaying(music));
    play->stopSound(music);
    EXPECT_FALSE(play->isPlaying(music));
    EXPECT_EQ(sounds.names(), QStringList({ "birthdayMusic.mp3", "60.mp3", "birthdayMusic.mp3", "60.mp3" }));
}
