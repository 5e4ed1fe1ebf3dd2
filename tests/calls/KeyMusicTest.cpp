// The keytone player: what each key press sounds like for each kind of keytone choice, with the
// sounds recorded instead of played and the melody guard on a manual clock.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <gtest/gtest.h>

#include "calls/KeyMusicObject.h"
#include "calls/SoundPlay.h"
#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "platform/SoundPlayer.h"
#include "platform/TimerSource.h"

namespace {

constexpr int kKey1 = 0, kKey5 = 4, kStar = 9, kKey0 = 10, kHash = 11;

class KeyMusic : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::TimerSource::setInstance(&timers);
        platform::SoundPlayer::setInstance(&sounds);
        SoundPlay::resetForTesting();
    }
    void TearDown() override
    {
        // The sounds asked to be decoded ahead go to this test's player, not to the next test's.
        QCoreApplication::sendPostedEvents();
        SoundPlay::resetForTesting();
        platform::SoundPlayer::setInstance(nullptr);
        platform::TimerSource::setInstance(nullptr);
    }
    static UserInfoManager *settings() { return UserInfoManager::sharedInstance(); }
    QStringList pressAll(std::initializer_list<int> tags)
    {
        for (int tag : tags) {
            keys.playKeySoundWithConfig(tag);
            timers.advance(200);
        }
        return sounds.names();
    }

    // What the player was asked to decode ahead, by file name.
    struct Player : platform::RecordingSoundPlayer
    {
        QStringList decodedAhead;
        void decodeSoon(const QString &path) override { decodedAhead << QFileInfo(path).fileName(); }
    };
    platform::ManualTimerSource timers;
    Player sounds;
    KeyMusicObject keys;
};

TEST_F(KeyMusic, TheSystemChoicePlaysTheDtmfSoundOfEachKey)
{
    settings()->saveKeytoneID(QStringLiteral("-2_3"));
    EXPECT_EQ(pressAll({ kKey1, kKey5, kStar, kKey0, kHash }),
        (QStringList { "1201.wav", "1205.wav", "1210.wav", "1200.wav", "1211.wav" }));
    EXPECT_EQ(settings()->getKeytoneID(), QStringLiteral("-2_3"));
}

TEST_F(KeyMusic, SilentChoicePlaysNothingAndStaysChosen)
{
    settings()->saveKeytoneID(QStringLiteral("-1_3"));
    EXPECT_TRUE(pressAll({ kKey1, kHash, kKey0 }).isEmpty());
    EXPECT_EQ(settings()->getKeytoneID(), QStringLiteral("-1_3"));
}

TEST_F(KeyMusic, AKeySoundPackPlaysItsFileForTheKey)
{
    settings()->saveKeytoneID(QStringLiteral("7_3"));
    const QString folder = user_caches_dir() + QStringLiteral("/KeytonePack_7_3");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Real MP3s: the recording player decodes what it is handed, as the device player does.
    const QString note = platform::soundResourcePath(QStringLiteral("40"), QStringLiteral("mp3"));
    ASSERT_FALSE(note.isEmpty());
    for (int k = 1; k <= 12; ++k)
        ASSERT_TRUE(QFile::copy(note, folder + QStringLiteral("/k_%1.mp3").arg(k)));
    EXPECT_EQ(pressAll({ kHash, kKey0, kKey1 }), (QStringList { "k_12.mp3", "k_11.mp3", "k_1.mp3" }));
}

TEST_F(KeyMusic, AMissingOrMalformedChoiceBecomesTheBuiltInMelody)
{
    const struct
    {
        const char *stored;
    } cases[] = { { "" }, { "17" }, { "abc" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        SoundPlay::resetForTesting();
        sounds.plays.clear();
        settings()->saveKeytoneID(QLatin1String(c.stored));
        keys.playKeySoundWithConfig(kKey1);
        EXPECT_EQ(settings()->getKeytoneID(), QStringLiteral("-3_5"));
        EXPECT_EQ(sounds.names().size(), 1);
        EXPECT_EQ(SoundPlay::sharedInstance()->musicScoreSign(), 1);
        // Within the guard the next key neither sounds nor moves the melody on.
        timers.advance(SoundPlay::kScoreStepGuardMs);
        keys.playKeySoundWithConfig(kKey5);
        EXPECT_EQ(sounds.names().size(), 1);
        EXPECT_EQ(SoundPlay::sharedInstance()->musicScoreSign(), 1);
        timers.advance(1);
        keys.playKeySoundWithConfig(kKey5);
        EXPECT_EQ(sounds.names().size(), 2);
        timers.advance(1000);
    }
}

TEST_F(KeyMusic, AMelodyPackPlaysItsStoredScoreWhateverItsNumber)
{
    settings()->saveKeytoneID(QStringLiteral("-2_5"));
    settings()->saveKeytoneStr(QStringLiteral("40.44:52"), QStringLiteral("-2_5"));
    EXPECT_EQ(pressAll({ kKey1, kHash }), (QStringList { "40.mp3", "44.mp3", "52.mp3" }));
    // Each key's next step is decoded ahead once its frame is out, and so is the first step before the
    // first key; nothing of it is played.
    QCoreApplication::processEvents();
    EXPECT_EQ(sounds.decodedAhead, (QStringList { "52.mp3", "40.mp3", "44.mp3" }));
    sounds.decodedAhead.clear();
    SoundPlay::sharedInstance()->prepareKeytoneScore(QStringLiteral("-2_5"));
    EXPECT_EQ(sounds.decodedAhead, (QStringList { "40.mp3", "44.mp3" }));
    EXPECT_EQ(sounds.names().size(), 3);
    // A score stored anew under the same choice is the one played.
    settings()->saveKeytoneStr(QStringLiteral("41:45.49"), QStringLiteral("-2_5"));
    EXPECT_EQ(pressAll({ kKey1, kKey5 }),
        (QStringList { "40.mp3", "44.mp3", "52.mp3", "41.mp3", "45.mp3", "49.mp3" }));
}

} // namespace

namespace {

// A pack's score may name only piano keys: any other resource name stops the melody there, as a
// note without a sound does.
TEST_F(KeyMusic, AScoreStepNamingAnotherResourcePlaysNothing)
{
    ASSERT_FALSE(
        platform::soundResourcePath(QStringLiteral("birthdayMusic"), QStringLiteral("mp3")).isEmpty());
    settings()->saveKeytoneID(QStringLiteral("4_5"));
    settings()->saveKeytoneStr(QStringLiteral("40:birthdayMusic:44"), QStringLiteral("4_5"));
    EXPECT_EQ(pressAll({ kKey1, kKey1, kKey1 }), (QStringList { "40.mp3" }));
    EXPECT_EQ(SoundPlay::sharedInstance()->musicScoreSign(), 1);
}

} // namespace
