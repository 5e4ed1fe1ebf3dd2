// Keytone packs and their page: the merge of server lists into the stored entries, the display order, the ids
// that may name folders, and the scrambled melody scores.
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "calls/KeyMusicObject.h"
#include "calls/SoundPlay.h"
#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/Analytics.h"
#include "platform/SoundPlayer.h"
#include "settings/KeytonePackStore.h"
#include "settings/KeytoneViewController.h"
#include "support/Renders.h"
#include "support/WebServiceFixture.h"

namespace {

using namespace KeytonePackStore;

// Malformed JSON gives an empty array here, not an error, so a typing slip in a literal shows up
// as a merge with no items.
QJsonArray list(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// Keeps the order of the rows, so comparing its result checks the display order as well as the
// contents.
QStringList idsOf(const QVariantList &rows)
{
    QStringList ids;
    for (const QVariant &row : rows)
        ids << row.toMap().value(QStringLiteral("id")).toString();
    return ids;
}

// Name and address are fixed old values, so that a test can tell which fields a merge overwrote.
// The position is stored as text, as the merge stores it.
QVariantMap entry(const QString &id, int state, const char *progress, int num)
{
    return { { "id", id }, { "skinDownLoadType", state }, { "skinDownLoadProgress", QLatin1String(progress) },
        { "num", QString::number(num) }, { "name", "old" }, { "download_url", "http://old" } };
}

TEST(KeytonePacks, WithNothingStoredOnlyTheThreeBuiltInsAreListed)
{
    const QVariantList rows = rowList({});
    EXPECT_EQ(idsOf(rows), (QStringList { "-1_3", "-2_3", "-3_5" }));
    QStringList names;
    for (const QVariant &row : rows) {
        names << row.toMap().value("name").toString();
        // State 3 is the finished download state: the built-ins need no fetching.
        EXPECT_EQ(row.toMap().value("skinDownLoadType").toInt(), 3);
    }
    EXPECT_EQ(names, (QStringList { "无", "系统", "致爱丽丝" }));
}

TEST(KeytonePacks, NewItemsGetTheirKindPositionAndStateAndBadItemsAreIgnored)
{
    QVariantMap entries;
    // Items 4 and 5 have no kind or an empty one and fall back to 3, while 6 keeps its own 5. The
    // rest are dropped: 7 has an empty name, 8 no address, E no id, F and G path characters in the
    // id or kind, and 17 is not an object.
    mergeServerList(entries, list(R"([{"id":"4","name":"A","download_url":"u"},
                 {"id":"5","name":"B","download_url":"u","category_id":""},
                 {"id":"6","name":"C","download_url":"u","category_id":"5"},
                 {"id":"7","name":"","download_url":"u"},
                 {"id":"8","name":"D"},
                 {"name":"E","download_url":"u"},
                 {"id":"../x","name":"F","download_url":"u"},
                 {"id":"9","name":"G","download_url":"u","category_id":"5/../.."},
                 17])"));
    EXPECT_EQ(entries.keys(), (QStringList { "4_3", "5_3", "6_5" }));
    const QVariantMap melody = entries.value("6_5").toMap();
    // Positions count from 0, so the third item gets 2.
    EXPECT_EQ(melody.value("num").toString(), "2");
    EXPECT_EQ(melody.value("skinDownLoadType").toInt(), 0);
    EXPECT_EQ(melody.value("skinDownLoadProgress").toString(), "0.0");
    EXPECT_EQ(melody.value("name").toString(), "C");
    EXPECT_EQ(idsOf(rowList(entries)), (QStringList { "-1_3", "-2_3", "-3_5", "4_3", "5_3", "6_5" }));
}

// One id of two kinds is updated in both; entries that were never started go only when something
// matched; downloaded and partly downloaded ones stay.
TEST(KeytonePacks, TheMergeUpdatesMatchesAndDropsOnlyUnstartedEntries)
{
    // Server id 3 is stored under both kinds, once downloaded and once not started. Of the entries
    // the second merge does not match, 10_3 is unstarted, 11_3 stopped at 0.4 and 12_3 is
    // complete.
    QVariantMap stored;
    stored.insert("3_3", entry("3_3", 3, "1.0", 0));
    stored.insert("3_5", entry("3_5", 0, "0.0", 1));
    stored.insert("10_3", entry("10_3", 0, "0.0", 2));
    stored.insert("11_3", entry("11_3", 2, "0.400000", 3));
    stored.insert("12_3", entry("12_3", 3, "1.0", 4));

    // Each merge works on its own copy, so the second starts from the same five entries as the
    // first.
    QVariantMap unmatched = stored;
    mergeServerList(unmatched, list(R"([{"id":"20","name":"N","download_url":"u"}])"));
    EXPECT_TRUE(unmatched.contains("10_3")) << "nothing matched, so nothing goes";
    EXPECT_TRUE(unmatched.contains("20_3"));

    QVariantMap entries = stored;
    mergeServerList(entries,
        list(
            R"([{"id":"3","name":"New","author":"me","hits":9,"thumb":"t","download_url":"http://new","lock":1}])"));
    // The map sorts its keys as text, which puts 11_3 before 3_3. Only 10_3 is gone.
    EXPECT_EQ(entries.keys(), (QStringList { "11_3", "12_3", "3_3", "3_5" }));
    for (const char *id : { "3_3", "3_5" }) {
        const QVariantMap e = entries.value(id).toMap();
        EXPECT_EQ(e.value("name").toString(), "New") << id;
        EXPECT_EQ(e.value("author").toString(), "me") << id;
        // Both entries take the position of the one item they matched, so 3_5 moves from 1 to 0.
        EXPECT_EQ(e.value("num").toString(), "0") << id;
        // The stored address survives although the server sent another, and the unknown field
        // "lock" is not copied.
        EXPECT_EQ(e.value("download_url").toString(), "http://old") << id;
        EXPECT_FALSE(e.contains("lock")) << id;
    }
    // The state is the user's progress, not the server's data: an update must not turn a
    // downloaded pack back into one to download.
    EXPECT_EQ(entries.value("3_3").toMap().value("skinDownLoadType").toInt(), 3);
}

TEST(KeytonePacks, EntriesShowByPositionAndThoseBeyondTheCountAreHidden)
{
    QVariantMap entries;
    entries.insert("1_3", entry("1_3", 0, "0.0", 1));
    entries.insert("2_3", entry("2_3", 0, "0.0", 0));
    entries.insert("3_3", entry("3_3", 0, "0.0", 3));
    // Three entries leave room for positions 0 to 2. So 2_3 at 0 comes before 1_3 at 1, and 3_3 at
    // 3 is left out.
    EXPECT_EQ(idsOf(rowList(entries)), (QStringList { "-1_3", "-2_3", "-3_5", "2_3", "1_3" }));
}

TEST(KeytonePacks, OnlyDigitIdsNameAPackFolder)
{
    EXPECT_FALSE(packFolder("12_3").isEmpty());
    EXPECT_TRUE(packFolder("12_3").endsWith("/KeytonePack_12_3"));
    // An empty result means no folder. It covers the minus sign of a built-in, path parts, a third
    // number, a missing kind and a letter.
    for (const char *id : { "-3_5", "..", "1_../x", "1_3_4", "", "1", "a_3" })
        EXPECT_TRUE(packFolder(QLatin1String(id)).isEmpty()) << id;
    // Ids are checked where they are put together too, so a bad server id never becomes an entry
    // key. An empty kind becomes 3, as in the merge.
    EXPECT_TRUE(keytoneIdFor("../1", "3").isEmpty());
    EXPECT_EQ(keytoneIdFor("7", ""), "7_3");
    // The part after the underscore decides, not the id: 5_3 is no melody although its id is 5.
    EXPECT_TRUE(isMelody("7_5"));
    EXPECT_FALSE(isMelody("5_3"));
}

TEST(KeytonePacks, MelodyScoresDecodeAndKeepOnlyNoteNumbers)
{
    const struct
    {
        // Colons part the steps and dots the notes within one step. In the second case 1 and 88
        // pass as the ends of the range, 89 and 0 fall outside it, and "44.x" keeps its 44. A step
        // left with no note disappears, so the result is 1:88:44.
        QString score;
        QString expected;
    } cases[] = {
        { "40:44.47.52:49", "40:44.47.52:49" },
        { "1:88:89:0:ringing:../40:44.x", "1:88:44" },
        { "abc", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.score.toStdString());
        QByteArray file = encodeMusicText(c.score);
        file.insert(4, "\r\n"); // line breaks in the file are ignored
        EXPECT_EQ(decodeMusicText(file), c.expected);
    }
    // Not Base64, unscrambled text, or a file too big: no score.
    EXPECT_EQ(decodeMusicText("40:44!"), QString());
    EXPECT_EQ(decodeMusicText(QByteArray("40:44").toBase64()), QString());
    EXPECT_EQ(decodeMusicText(QByteArray(kMaxMusicFileBytes + 1, 'A')), QString());
    // A long score is cut.
    QStringList many(kMaxScoreSteps + 10, QStringLiteral("40"));
    // Ten steps too many are cut off instead of the score being refused. Each step is a single
    // note, so splitting at the colons counts the steps.
    EXPECT_EQ(decodeMusicText(encodeMusicText(many.join(u':'))).split(u':').size(), kMaxScoreSteps);
}

} // namespace

// The keytone page over the local service, signed in, with the sounds recorded.
namespace {

// Holds one page at a time over stored entries that outlive it, so opening a new page shows what
// was really saved.
class KeytonePage : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        storeAccount();
        ASSERT_TRUE(webLogin());
        networkReachableFlag = 1;
        platform::SoundPlayer::setInstance(&sounds);
        // The shared sound object lives longer than a test, so a melody position left by an
        // earlier one has to be cleared before the page opens.
        SoundPlay::resetForTesting();
        open();
    }
    void TearDown() override
    {
        // The page goes first, while the service and the recorder still exist. The recorder is a
        // member of this fixture, so the global pointer to it must be taken back before the
        // fixture is destroyed.
        delete page;
        SoundPlay::resetForTesting();
        platform::SoundPlayer::setInstance(nullptr);
        WebServiceFixture::TearDown();
    }
    // Opens the page; it fetches the list when nothing is stored.
    void open()
    {
        delete page;
        page = new KeytoneViewController;
        page->resize(320, 480);
        QSignalSpy merged(page, &KeytoneViewController::listMerged);
        // Read before the view loads, because the merge that follows fills the entries and would
        // change the answer.
        const bool fetches = readEntries().isEmpty();
        page->loadViewIfNeeded();
        page->show();
        if (fetches)
            ASSERT_TRUE(merged.wait(10000));
    }
    // Row and cell indexes agree, so the result also picks the cell. An unknown id gives -1.
    int rowOf(const QString &id) const
    {
        for (int i = 0; i < page->rows().size(); ++i)
            if (page->rows().at(i).toMap().value("id").toString() == id)
                return i;
        return -1;
    }
    QString title(const QString &id) const { return page->actionTitle(rowOf(id)); }
    // Presses the row's button and waits for the end of the download. An empty string means
    // success, other text is the reason for the failure, and "no end" means that no signal came
    // within 20 seconds.
    QString download(const QString &id)
    {
        QSignalSpy finished(page, &KeytoneViewController::packFinished);
        page->btnKeyOneClick(rowOf(id));
        if (!finished.wait(20000))
            return QStringLiteral("no end");
        return finished.first().at(1).toString();
    }

    platform::RecordingSoundPlayer sounds;
    KeytoneViewController *page = nullptr;
};

TEST_F(KeytonePage, DownloadResumeInstallApplyAndPlay)
{
    const auto downloadEvents = [] {
        return platform::Analytics::instance()->recorded().filter("event:KeyboardMusicDownload").size();
    };
    // Recorded events can include those of earlier tests in the process, so the end of this test
    // compares a difference.
    const qsizetype downloadsBefore = downloadEvents();
    EXPECT_EQ(idsOf(page->rows()), (QStringList { "-1_3", "-2_3", "-3_5", "21_3", "22_3", "23_5", "24_5" }))
        << "the pack without category_id is a key sound pack";
    EXPECT_EQ(title("-3_5"), "已启用");
    EXPECT_EQ(title("-2_3"), "启用");
    EXPECT_EQ(title("23_5"), "下载");
    EXPECT_FALSE(page->cells().at(rowOf("21_3"))->_imageNewIcon->isHidden());
    EXPECT_FALSE(page->cells().at(rowOf("23_5"))->_iconImage->isHidden());
    EXPECT_FALSE(page->cells().at(rowOf("23_5"))->_iconImage->pixmap().isNull())
        << "the melody mark is drawn";
    EXPECT_TRUE(page->cells().at(rowOf("21_3"))->_iconImage->isHidden());

    // A download cut off is paused with its temporary file; a page opened later shows "下载" and resumes.
    server.faults().add(
        { FaultInjector::Kind::CutDownload, QString(), QStringLiteral("/resource/keytone_21.zip"), 1, 0, 0 });
    EXPECT_EQ(download("21_3"), "download failed");
    EXPECT_EQ(title("21_3"), "下载");
    // The resume needs these bytes, so the file must exist and hold something.
    EXPECT_GT(QFileInfo(zipPath("21_3") + ".temp").size(), 0);
    open();
    EXPECT_EQ(title("21_3"), "下载");
    // The cut applied to one request only, so this one gets through without the faults being
    // cleared.
    EXPECT_EQ(download("21_3"), "");
    EXPECT_EQ(title("21_3"), "已启用") << "a finished download is applied at once";
    EXPECT_EQ(title("-3_5"), "启用");
    KeyMusicObject keys;
    // File numbers run one above the key index: 11 plays k_12.mp3 and 10 plays k_11.mp3.
    keys.playKeySoundWithConfig(11);
    keys.playKeySoundWithConfig(10);
    EXPECT_EQ(sounds.names(), (QStringList { "k_12.mp3", "k_11.mp3" })) << "real MP3s from the service";

    // A melody: its scrambled score is read and its first step plays on the next key.
    EXPECT_EQ(download("23_5"), "");
    EXPECT_EQ(UserInfoManager::sharedInstance()->getKeytoneID(), "23_5");
    EXPECT_TRUE(UserInfoManager::sharedInstance()->getKeytoneStr("23_5").startsWith("40:40:47"));
    sounds.plays.clear();
    // With a melody in use the score picks the sound, not the key. Key 0 therefore plays the first
    // step, 40, as 40.mp3.
    keys.playKeySoundWithConfig(0);
    EXPECT_EQ(sounds.names(), QStringList { "40.mp3" });

    // Choosing the system tones again by "启用": the melody starts over and the choice is reported.
    ASSERT_EQ(title("-2_3"), "启用");
    // One key has been played, so the position in the score is 1. The choice below must put it
    // back to 0.
    EXPECT_EQ(SoundPlay::sharedInstance()->musicScoreSign(), 1);
    page->btnKeyOneClick(rowOf("-2_3"));
    EXPECT_EQ(title("-2_3"), "已启用");
    EXPECT_EQ(SoundPlay::sharedInstance()->musicScoreSign(), 0);
    const QStringList events = platform::Analytics::instance()->recorded();
    EXPECT_TRUE(events.contains("event:KeyboardMusicUsed MusicName=系统")) << events.join('\n').toStdString();
    // Pack 21_3 counts once although it was requested twice, and 23_5 counts once.
    EXPECT_EQ(downloadEvents() - downloadsBefore, 2)
        << "one for each pack started afresh, none for the resume";

    // The page as the user sees it, with its bar; within the hour it fetches nothing.
    NavigationController nav(new KeytoneViewController);
    nav.resize(320, 568);
    nav.show();
    // Lets pending layout and paint events run before the picture is taken.
    QCoreApplication::processEvents();
    EXPECT_TRUE(renderWidget(&nav, QStringLiteral("KeytoneViewController")));
}

} // namespace
