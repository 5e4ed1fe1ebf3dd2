#include <QFile>

#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/CommonHelpers.h"
#include "core/DeploymentConfig.h"
#include "core/UserInfoManager.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/TestUtil.h"

namespace {
UserInfoManager *restart()
{
    UserInfoManager::resetForTesting();
    return UserInfoManager::sharedInstance();
}
} // namespace

TEST(UserInfoManager, FreshHomeIsSeeded)
{
    auto *s = UserInfoManager::sharedInstance();
    EXPECT_EQ(s->getPushToken(), QString(""));
    EXPECT_FALSE(s->getPushToken().isNull());
    EXPECT_EQ(s->getLoginToken(), QString(""));
    EXPECT_EQ(s->getLoginUserId(), QString(""));
    EXPECT_EQ(s->getSmsVerificationCodeCount(), 2);
    EXPECT_TRUE(s->getUploadAddressBookStatus());
    EXPECT_EQ(s->getShowMeFlag(), 1);
    EXPECT_TRUE(s->getCallOf3GStatusSetting());
    EXPECT_TRUE(s->getUserName().isNull());
    EXPECT_FALSE(s->getLoginStatus());
    EXPECT_EQ(s->getInviteTime(), 300);
    EXPECT_EQ(s->getIpWebUrl(), DeploymentConfig::defaultWebUrl());
}

TEST(UserInfoManager, SeedingNeverOverwritesStoredValues)
{
    auto *s = UserInfoManager::sharedInstance();
    s->setSmsVerificationCodeCount(0);
    s->setPushToken("push-1");
    s = restart();
    EXPECT_EQ(s->getSmsVerificationCodeCount(), 0);
    EXPECT_EQ(s->getPushToken(), QStringLiteral("push-1"));
}

TEST(UserInfoManager, ValuesSurviveARestart)
{
    auto *s = UserInfoManager::sharedInstance();
    s->saveName("13800000001", "secret");
    s->setLoginToken("tok");
    s->setLoginUserId("1001");
    s->saveCountryCode("0086");
    s->saveHoldingTime(90);
    s->saveAMinuteSpendMoney(0.15);
    s->setLastContactMaxModifyDate(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    s->setMobilePhoneOperator(QVariantList{"cmcc", "cu"});
    s = restart();
    EXPECT_EQ(s->getUserName(), QStringLiteral("13800000001"));
    EXPECT_TRUE(s->getLoginStatus());
    EXPECT_EQ(s->getLoginToken(), QStringLiteral("tok"));
    EXPECT_EQ(s->getLoginUserId(), QStringLiteral("1001"));
    EXPECT_EQ(s->getCountryCode(), QStringLiteral("0086"));
    EXPECT_EQ(s->getHoldingTime(), 90);
    EXPECT_DOUBLE_EQ(s->getAMinuteSpendMoney(), 0.15);
    EXPECT_EQ(s->lastContactMaxModifyDate(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(s->getMobilePhoneOperator(), QVariantList({"cmcc", "cu"}));
}

TEST(UserInfoManager, PasswordIsKeptOnlyAsTheLoginDigest)
{
    auto *s = UserInfoManager::sharedInstance();
    s->saveName("13800000001", "my-secret");
    s->savePwd("my-secret");
    ASSERT_TRUE(platform::PropertyList::flush());
    const QByteArray file = testutil::readFile(platform::UserDefaults::standard()->filePath());
    EXPECT_FALSE(file.contains("my-secret"));
    EXPECT_EQ(login_password_digest(s->getPassword()), login_password_digest("my-secret"));
    EXPECT_EQ(login_password_digest(s->getPwd()), login_password_digest("my-secret"));

    // Clearing the password ends the signed-in state.
    s->saveName(s->getUserName(), "");
    EXPECT_FALSE(s->getLoginStatus());
    EXPECT_EQ(s->getUserName(), QStringLiteral("13800000001"));
}

TEST(UserInfoManager, NilArgumentsWriteNothing)
{
    auto *s = UserInfoManager::sharedInstance();
    s->saveName("13800000001", "a");
    s->saveName(QString(), "b");
    s->saveName("13800000002", QString());
    EXPECT_EQ(s->getUserName(), QStringLiteral("13800000001"));
    EXPECT_EQ(login_password_digest(s->getPassword()), login_password_digest("a"));
    s->setLoginToken("t");
    s->setLoginToken(QString());
    EXPECT_EQ(s->getLoginToken(), QStringLiteral("t"));
    s->setMobilePhoneOperator(std::nullopt);
    EXPECT_TRUE(s->getMobilePhoneOperator().isEmpty());
}

TEST(UserInfoManager, ServerValueDefaults)
{
    auto *s = UserInfoManager::sharedInstance();
    s->saveInviteTime(0);
    EXPECT_EQ(s->getInviteTime(), 300);
    s->saveInviteTime(120);
    EXPECT_EQ(s->getInviteTime(), 120);
    s->saveIpWebUrl("");
    EXPECT_EQ(s->getIpWebUrl(), DeploymentConfig::defaultWebUrl());
    s->saveIpWebUrl("http://example.test");
    EXPECT_EQ(s->getIpWebUrl(), QStringLiteral("http://example.test"));
    s->setShowMeFlag(1);
    s->saveName("10000000001", "x");
    EXPECT_EQ(s->getShowMeFlag(), 0);
    s->saveName("13800000001", "x");
    EXPECT_EQ(s->getShowMeFlag(), 1);
}

TEST(UserInfoManager, PerAccountConfigFiles)
{
    auto *s = UserInfoManager::sharedInstance();
    s->saveName("13800000001", "x");
    s->saveCurrentSqlLiteId("3");
    s->saveUserConfigFileByKey("k", QString());  // nil value: untouched
    const QString fileA = caches_dir() + QStringLiteral("/13800000001/UserConfigFile");
    ASSERT_TRUE(platform::PropertyList::flush());
    ASSERT_TRUE(QFile::exists(fileA));
    EXPECT_EQ(platform::PropertyList::read(fileA)->value("CurrentSqlLiteId").toString(), QStringLiteral("3"));
    EXPECT_FALSE(platform::PropertyList::read(fileA)->contains("k"));

    // Without a file at creation, every read goes to the account stored at that moment.
    s->saveName("13800000002", "x");
    EXPECT_TRUE(s->getCurrentSqlLiteId().isNull());
    s->saveCurrentSqlLiteId("5");
    EXPECT_EQ(platform::PropertyList::read(caches_dir() + QStringLiteral("/13800000002/UserConfigFile"))
                  ->value("CurrentSqlLiteId").toString(),
              QStringLiteral("5"));
    s->saveName("13800000001", "x");
    EXPECT_EQ(s->getCurrentSqlLiteId(), QStringLiteral("3"));

    // With a file at creation, that dictionary serves the whole process, even once the file is gone.
    s = restart();
    ASSERT_TRUE(platform::PropertyList::flush());
    QFile::remove(fileA);
    EXPECT_EQ(s->getCurrentSqlLiteId(), QStringLiteral("3"));
}

// The screens read settings on every key press and paint: the account's file is parsed once per change,
// whoever changed it, and never per read; a write is what the next read answers; another account
// signed in answers from its own file.
TEST(UserInfoManager, ConfigIsParsedOncePerChangeNotPerRead)
{
    auto *s = UserInfoManager::sharedInstance();
    s->saveName("13800000001", "x");
    s->saveThemePackID("7");
    s->saveName("13800000002", "x");
    s->saveThemePackID("8");
    ASSERT_TRUE(platform::PropertyList::flush());
    s = restart();
    const QString fileB = caches_dir() + QStringLiteral("/13800000002/UserConfigFile");
    // The reads of the signed-in account's file only: in a whole run, work an earlier test left
    // running may read files of its own meanwhile.
    const auto readsAcross = [&s](int times, const QString &expected) {
        const QString file = caches_dir() + u'/' + s->getUserName() + QStringLiteral("/UserConfigFile");
        const int before = platform::PropertyList::readsFromDiskForTesting(file);
        for (int i = 0; i < times; ++i)
            EXPECT_EQ(s->getThemePackID(), expected) << "read " << i;
        return platform::PropertyList::readsFromDiskForTesting(file) - before;
    };
    EXPECT_EQ(readsAcross(200, QStringLiteral("8")), 0) << "read at start only";

    s->saveThemePackID("9");
    EXPECT_EQ(readsAcross(200, QStringLiteral("9")), 0) << "a write answers the next read unread";
    ASSERT_TRUE(platform::PropertyList::flush());
    EXPECT_EQ(readsAcross(200, QStringLiteral("9")), 0) << "nor once it is on disk";

    // Another writer, renaming a new file in as every writer here does, then rewriting it in place.
    ASSERT_TRUE(platform::PropertyList::write(fileB + QStringLiteral(".new"), {{"themePackID123", "10"}}));
    ASSERT_TRUE(QFile::remove(fileB));
    ASSERT_TRUE(QFile::rename(fileB + QStringLiteral(".new"), fileB));
    EXPECT_EQ(readsAcross(200, QStringLiteral("10")), 1);
    ASSERT_TRUE(testutil::writeFile(fileB, R"({"themePackID123": "11", "other": 1})"));
    EXPECT_EQ(readsAcross(200, QStringLiteral("11")), 1);

    // The sign-in's own write is put on disk first: the writer reads the file it merges into, and that
    // read, on its thread whenever it comes, is no read of the account's settings.
    s->saveName("13800000001", "x");
    ASSERT_TRUE(platform::PropertyList::flush());
    EXPECT_LE(readsAcross(200, QStringLiteral("7")), 1) << "the other account's file, read once at most";
    s->saveName("13800000002", "x");
    ASSERT_TRUE(platform::PropertyList::flush());
    EXPECT_EQ(readsAcross(200, QStringLiteral("11")), 0) << "unchanged since it was read";
}

TEST(UserInfoManager, SharedAndAccountWholeFiles)
{
    auto *s = UserInfoManager::sharedInstance();
    s->saveName("13800000001", "x");
    s->writeAccountFile("ThemeInfo", QVariantMap{{"id", 7}});
    s->writeSharedFile("Collection", QVariantMap{{"a", 1}});
    s->setCustomAllIpDial("17951");
    s->writeSharedFile("OneKeyConfig", std::nullopt);
    EXPECT_EQ(s->readAccountFile("ThemeInfo")->value("id").toInt(), 7);
    ASSERT_TRUE(platform::PropertyList::flush());
    EXPECT_TRUE(QFile::exists(caches_dir() + QStringLiteral("/13800000001/ThemeInfo")));
    EXPECT_EQ(s->readSharedFile("Collection")->value("a").toInt(), 1);
    EXPECT_EQ(s->readSharedFile("IpConfig")->value("IPNUM_Custom_AllIP_DIAL").toString(), QStringLiteral("17951"));
    EXPECT_FALSE(s->readSharedFile("OneKeyConfig"));
}

TEST(UserInfoManager, UserDataStorePath)
{
    auto *s = UserInfoManager::sharedInstance();
    EXPECT_EQ(s->userDataStorePath(), platform::documentsDir());
    s->setLoginUserId("1001");
    EXPECT_EQ(s->userDataStorePath(), platform::documentsDir() + QStringLiteral("/1001"));
    EXPECT_TRUE(QFile::exists(platform::documentsDir() + QStringLiteral("/1001")));
}

TEST(UserInfoManager, ConcurrentConfigWritersLoseNoKey)
{
    auto *s = UserInfoManager::sharedInstance();
    s->saveName("13800000001", "x");
    s->saveCurrentSqlLiteId("1");
    s = restart();  // the per-account dictionary is now cached for the process
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([s, t] {
            for (int i = 0; i < 20; ++i)
                s->saveUserConfigFileByKey(QStringLiteral("k%1_%2").arg(t).arg(i), i);
        });
    }
    for (auto &th : threads)
        th.join();
    const auto config = s->loadUserConfigFile();
    ASSERT_TRUE(config);
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(config->value(QStringLiteral("k%1_19").arg(t)).toInt(), 19);
    const auto onDisk = platform::PropertyList::read(caches_dir() + QStringLiteral("/13800000001/UserConfigFile"));
    EXPECT_EQ(onDisk->size(), config->size());
}

// Another program may write a settings file while the app runs. Whichever store the app writes through,
// it puts only the key it changed onto the file as it is then: the other program's new key, its change
// of a key the app did not change, even a write that lands while the app's own waits for the writer
// thread, all stay, and the app reads them. A file the other program damaged takes the app's key onto
// what the file held last, so the app's other settings are not lost with it.
TEST(UserInfoManager, SettingsFilesKeepWhatAnotherProgramWrote)
{
    auto *s = UserInfoManager::sharedInstance();
    s->saveName("13800000001", "x");
    s->setLoginToken("token-1");
    auto *defaults = platform::UserDefaults::standard();
    const struct
    {
        const char *store;
        QString path;
        QString key;
        std::function<void(const QVariant &)> save;
        std::function<QVariant(const QString &)> read;
    } stores[] = {
        { "device-wide defaults", defaults->filePath(), QStringLiteral("own"),
            [defaults](const QVariant &v) {
                defaults->setValue(QStringLiteral("own"), v);
                defaults->synchronize();
            },
            [defaults](const QString &key) { return defaults->value(key); } },
        { "the account's file", caches_dir() + QStringLiteral("/13800000001/UserConfigFile"), QStringLiteral("own"),
            [s](const QVariant &v) { s->saveUserConfigFileByKey(QStringLiteral("own"), v); },
            [s](const QString &key) { return s->loadUserConfigFile().value_or(QVariantMap()).value(key); } },
        { "the IP-dial file", caches_dir() + QStringLiteral("/IpConfig"), QStringLiteral("IPNUM_Custom_AllIP_DIAL"),
            [s](const QVariant &v) { s->setCustomAllIpDial(v); },
            [s](const QString &key) { return s->readSharedFile(QStringLiteral("IpConfig")).value_or(QVariantMap()).value(key); } },
    };
    // The other program rewrites the file in place with its changes, as an editor would.
    const auto outside = [](const QString &path, const QVariantMap &changes) {
        QVariantMap map = platform::PropertyList::decode(testutil::readFile(path)).value_or(QVariantMap());
        map.insert(changes);
        return testutil::writeFile(path, platform::PropertyList::encode(map));
    };
    const auto onDisk = [](const QString &path) {
        return platform::PropertyList::decode(testutil::readFile(path)).value_or(QVariantMap());
    };
    for (const auto &c : stores) {
        SCOPED_TRACE(c.store);
        c.save(QStringLiteral("first"));
        ASSERT_TRUE(platform::PropertyList::flush());
        ASSERT_TRUE(outside(c.path, { { "shared", "before" } }));
        c.save(QStringLiteral("second"));
        ASSERT_TRUE(platform::PropertyList::flush());
        // Between two writes of the app: a new key, and a change of a key the app leaves alone.
        ASSERT_TRUE(outside(c.path, { { "theirs", "added" }, { "shared", "after" } }));
        EXPECT_EQ(c.read(QStringLiteral("theirs")).toString(), QStringLiteral("added"));
        c.save(QStringLiteral("third"));
        ASSERT_TRUE(platform::PropertyList::flush());
        QVariantMap file = onDisk(c.path);
        EXPECT_EQ(file.value(c.key).toString(), QStringLiteral("third"));
        EXPECT_EQ(file.value("theirs").toString(), QStringLiteral("added"));
        EXPECT_EQ(file.value("shared").toString(), QStringLiteral("after"));

        // While the app's change waits for the writer thread.
        platform::PropertyList::holdWriterForTesting(true);
        c.save(QStringLiteral("fourth"));
        EXPECT_EQ(c.read(c.key).toString(), QStringLiteral("fourth"));
        ASSERT_TRUE(outside(c.path, { { "late", "landed" } }));
        EXPECT_EQ(c.read(QStringLiteral("late")).toString(), QStringLiteral("landed"));
        platform::PropertyList::holdWriterForTesting(false);
        ASSERT_TRUE(platform::PropertyList::flush());
        file = onDisk(c.path);
        EXPECT_EQ(file.value(c.key).toString(), QStringLiteral("fourth"));
        EXPECT_EQ(file.value("late").toString(), QStringLiteral("landed"));
        EXPECT_EQ(file.value("theirs").toString(), QStringLiteral("added"));

        ASSERT_TRUE(testutil::writeFile(c.path, R"({"theirs": )"));
        c.save(QStringLiteral("fifth"));
        ASSERT_TRUE(platform::PropertyList::flush());
        file = onDisk(c.path);
        EXPECT_EQ(file.value(c.key).toString(), QStringLiteral("fifth"));
        EXPECT_EQ(file.value("late").toString(), QStringLiteral("landed"));
    }
    EXPECT_EQ(onDisk(defaults->filePath()).value("LOGINTOKEN").toString(), QStringLiteral("token-1"))
        << "the app's own settings went with the damaged file";
}
