// The home-location lookup on the database the build generates, unpacked into the test's home.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include "core/UserInfoManager.h"
#include "dialer/CallNumBL.h"
#include "dialer/CallNumDB.h"
#include "dialer/CallNumHome.h"
#include "dialer/ZipUnpacker.h"
#include "platform/Paths.h"
#include "support/TestUtil.h"

namespace {

// Runs the home-location lookup against the generated number database and checks the unpacking it
// rests on. readyLookup() makes a CallNumHome and waits until its database reports ready, after
// which numbers can be queried through it or through a CallNumBL. The archive path and the stored
// database version are shared settings that steer the unpacking, so a test sets them before it
// makes a lookup, and TearDown puts the path back. The refusal test needs no lookup: it hands
// archives from storedZip() straight to ZipUnpacker.
class HomeLocation : public ::testing::Test
{
protected:
    void TearDown() override { CallNumDB::setArchivePathForTesting(QString()); }

    static std::unique_ptr<CallNumHome> readyLookup()
    {
        auto home = std::make_unique<CallNumHome>();
        // EXPECT is used because gtest's ASSERT macros need a function returning void. On a
        // timeout the caller still gets the object and its own checks fail too.
        EXPECT_TRUE(testutil::waitUntil([&] { return home->callNumDB().isReady(); }, 60000));
        return home;
    }
};

// One stored entry of a zip archive, written by hand so that its name can be anything.
QByteArray storedZip(const QByteArray &name, const QByteArray &data)
{
    // Zip fields are little-endian, so the low byte goes first: 0x04034b50 comes out as 50 4b 03
    // 04, the "PK" mark of a local header.
    auto le16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    auto le32 = [&](QByteArray &b, quint32 v) {
        le16(b, quint16(v & 0xffff));
        le16(b, quint16(v >> 16));
    };
    const quint32 crc = crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
    QByteArray zip;
    le32(zip, 0x04034b50);
    // Version 2.0, no flags, method 0 (stored), then an empty time and date.
    for (quint16 v : { 20, 0, 0, 0, 0 })
        le16(zip, v);
    le32(zip, crc);
    // Compressed and plain size are the same because the data is stored as it is.
    le32(zip, quint32(data.size()));
    le32(zip, quint32(data.size()));
    le16(zip, quint16(name.size()));
    le16(zip, 0);
    zip += name + data;
    // Taken before the central directory is appended, since the end record needs its offset. For
    // "../escaped.db" with "payload" it is 30 + 13 + 7 = 50.
    const quint32 central = quint32(zip.size());
    le32(zip, 0x02014b50);
    for (quint16 v : { 20, 20, 0, 0, 0, 0 })
        le16(zip, v);
    le32(zip, crc);
    le32(zip, quint32(data.size()));
    le32(zip, quint32(data.size()));
    le16(zip, quint16(name.size()));
    for (quint16 v : { 0, 0, 0, 0 })
        le16(zip, v);
    le32(zip, 0);
    // Offset of the local header, which is 0 because the only entry opens the archive.
    le32(zip, 0);
    zip += name;
    // Has to be measured before the end record is added; a 13 byte name gives 46 + 13 = 59.
    const quint32 centralSize = quint32(zip.size()) - central;
    le32(zip, 0x06054b50);
    for (quint16 v : { 0, 0, 1, 1 })
        le16(zip, v);
    le32(zip, centralSize);
    le32(zip, central);
    le16(zip, 0);
    return zip;
}

} // namespace

TEST_F(HomeLocation, NumbersOfEveryKind)
{
    const auto home = readyLookup();
    // Queried only once readyLookup() has returned; without the data the same numbers get fallback
    // texts.
    const CallNumBL bl;
    const struct
    {
        const char *number;
        const char *expected;
    } cases[] = {
        { "13800138000", "北京-北京移动" },
        { "+8613800138000", "北京-北京移动" },
        { "18607550000", "广东-深圳联通" },
        { "01012345678", "北京市" },
        { "02012345678", "广州市" },
        { "075512345678", "深圳固话" },
        { "0086123", "中国" },
        { "001264555", "安圭拉岛" },
        { "00233555", "加纳" },
        { "13800", "中国移动" },
        { "10086", "本地号码" },
        { "12345", "本地号码" },
        { "12", "" },
        { "1a3456", "本地号码" },
        // Segments the number data lacks.
        { "19912345678", "本地号码" },
        { "16612345678", "本地号码" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(bl.phoneNumberAttributionTo(QString::fromUtf8(c.number)), QString::fromUtf8(c.expected))
            << c.number;

    EXPECT_EQ(bl.numHomeToCity(QStringLiteral("13800138000")), QStringLiteral("北京"));
    EXPECT_EQ(bl.getCityByChinaMobileNumber(QStringLiteral("18607550000")), QStringLiteral("深圳联通"));
    EXPECT_EQ(bl.GetFixedNumHome(QStringLiteral("075512345678")), QStringLiteral("深圳"));
    EXPECT_EQ(bl.GetFixedNumHome(QStringLiteral("02212345678")), QStringLiteral("天津"));
    // Three digits after +86 are enough, two are not.
    EXPECT_EQ(bl.checkPhoneNumber(QStringLiteral("+86138")), 1);
    EXPECT_EQ(bl.checkPhoneNumber(QStringLiteral("+8613")), -1);
    EXPECT_EQ(UserInfoManager::sharedInstance()->getDataBaseVer(), QStringLiteral("1.1"));
}

// Before the archive is unpacked every lookup is empty; a stored version below 1.1 unpacks it again.
TEST_F(HomeLocation, EmptyBeforeUnpackAndUnpackedAgainBelowCurrentVersion)
{
    QTemporaryDir dir;
    // With no archive at this path there is nothing to unpack, so the lookup stays unready.
    CallNumDB::setArchivePathForTesting(dir.filePath(QStringLiteral("missing.zip")));
    {
        CallNumHome home;
        EXPECT_EQ(home.phoneNumberAttributionTo(QStringLiteral("13800138000")), QStringLiteral("本地号码"));
        // Even without data a fixed line is recognised by its form, but the city is absent: 固话
        // instead of 深圳固话.
        EXPECT_EQ(home.phoneNumberAttributionTo(QStringLiteral("075512345678")), QStringLiteral("固话"));
        EXPECT_FALSE(home.callNumDB().isReady());
    }
    CallNumDB::setArchivePathForTesting(QString());

    // An older file in Documents (here: not a database at all) goes when the stored version is older.
    ASSERT_TRUE(testutil::writeFile(CallNumDB::databasePath(), "stale"));
    UserInfoManager::sharedInstance()->setDataBaseVer(QStringLiteral("1.0"));
    const auto home = readyLookup();
    EXPECT_EQ(home->phoneNumberAttributionTo(QStringLiteral("13800138000")), QStringLiteral("北京-北京移动"));
    EXPECT_EQ(UserInfoManager::sharedInstance()->getDataBaseVer(), QStringLiteral("1.1"));
}

// An entry that would leave the folder refuses the whole archive: nothing is written anywhere.
TEST_F(HomeLocation, EntriesLeavingTheFolderAreRefused)
{
    QTemporaryDir dir;
    const QString into = dir.filePath(QStringLiteral("into"));
    ASSERT_TRUE(QDir().mkpath(into));
    // The names climb out directly, climb out through a subfolder, start at the root, and use a
    // backslash as separator.
    for (const char *name : { "../escaped.db", "a/../../escaped.db", "/tmp/escaped.db", "..\\escaped.db" }) {
        const QString zip = dir.filePath(QStringLiteral("bad.zip"));
        ASSERT_TRUE(testutil::writeFile(zip, storedZip(name, "payload")));
        QString error;
        EXPECT_FALSE(ZipUnpacker::unpack(zip, into, &error)) << name;
        EXPECT_TRUE(error.startsWith(QStringLiteral("refused entry"))) << name;
        // dir is the parent of into, so this is where "../escaped.db" would land.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("escaped.db")))) << name;
        EXPECT_TRUE(QDir(into).isEmpty()) << name;
    }
    // The same builder with a plain name unpacks, which shows that the refusals come from the
    // names and not from a malformed archive.
    const QString good = dir.filePath(QStringLiteral("good.zip"));
    ASSERT_TRUE(testutil::writeFile(good, storedZip("callHomeDB.db", "payload")));
    ASSERT_TRUE(ZipUnpacker::unpack(good, into));
    EXPECT_EQ(
        testutil::readFile(QDir(into).filePath(QStringLiteral("callHomeDB.db"))), QByteArray("payload"));
    EXPECT_EQ(QDir(into).entryList(QDir::Files), QStringList { QStringLiteral("callHomeDB.db") });
}
