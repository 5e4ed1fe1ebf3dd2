/*
 * Drives the check a login makes for a newer file of the theme pack in use, against the local
 * service. The fixture signs in and records pack 1 as installed with the md5 the service lists
 * now; a test then changes the served file, the stored md5 or the network before it creates the
 * view, because creating the view starts the check. A newer file is installed at once, or after a
 * question on cellular, and a refusal or a failed download ends on the built-in theme. Results
 * arrive through the event loop, so the tests wait for signals, alerts or stored records. The last
 * test needs no service and counts how often the app delegate makes the view.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWidget>

#include <memory>
#include <optional>

#include "core/CommonHelpers.h"
#include "core/HttpRequest.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "core/WebApiEndpoints.h"
#include "shell/AppServices.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"
#include "settings/LoginThemeUpdateView.h"
#include "settings/ReplaceThemeViewController.h"
#include "settings/ThemePackStore.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "ui/AlertView.h"

namespace {

// The stored id is the server's id, an underscore and a second number. The service knows this pack
// as plain 1, which is why requests and file names below use 1.
const QString kPack = QStringLiteral("1_1");

// Signed in with pack 1 installed and in use, a keypad background chosen, after the first-run tour.
class LoginThemeUpdate : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        storeAccount();
        ASSERT_TRUE(webLogin());
        networkReachableFlag = 1;
        auto *user = UserInfoManager::sharedInstance();
        // A saved version marks the tour as done. With an empty one the view starts no check.
        user->saveLastVersion(QStringLiteral("1.0"));
        // Taken before any test changes the served file, so the stored record matches the service
        // and the check finds nothing new until then.
        installedMd5 = servedMd5();
        ASSERT_FALSE(installedMd5.isEmpty());
        QVariantMap record { { "id", kPack }, { "name", "海洋蓝" }, { "file_md5", installedMd5 },
            { "skinDownLoadType", int(ThemePackStore::Installed) }, { "skinDownLoadProgress", "1.0" },
            { "num", "0" } };
        ThemePackStore::writeThemeInfo({ { kPack, record } });
        // Makes the folder but puts no file in it, so the Wi-Fi test relies on the unpacked update
        // for its themecfg.txt.
        QDir().mkpath(ThemePackStore::packFolder(kPack));
        user->saveThemePackID(kPack);
        // A value other than 0 shows both outcomes: a successful update keeps 12, and the switch
        // to the built-in theme sets 0.
        user->saveKeypadBgID(12);
        window.resize(320, 568);
        window.show();
        // Counts the notices that the theme changed. Each finished update or switch must send
        // exactly one, so tests that loop set the count back to 0.
        platform::NotificationCenter::defaultCenter()->addObserver(&observer,
            QStringLiteral("nfThemePackChange004"), [this](const platform::Notification &) { ++told; });
    }
    void TearDown() override
    {
        // A test that stopped at a failed assertion can leave its alert on screen, where the next
        // test would take it for its own.
        for (AlertView *alert : AlertView::visibleAlerts())
            delete alert;
        // The view has no parent until a download starts, so the window cannot be relied on to
        // delete it. The window is a member and still exists here, so a view that did get it as
        // parent is removed from it properly.
        delete view;
        // The monitor is shared by the whole process: an override left in place would make later
        // tests run as if on cellular.
        platform::NetworkMonitor::instance()->setOverride(std::nullopt);
        WebServiceFixture::TearDown();
    }

    // A failed request, an empty list or a missing field all give an empty string, which the setup
    // refuses.
    QString servedMd5()
    {
        QString reply;
        if (!fetchResourceById(1, &reply))
            return QString();
        return QJsonDocument::fromJson(reply.toUtf8())
            .object()
            .value("list")
            .toArray()
            .at(0)
            .toObject()
            .value("file_md5")
            .toString();
    }
    // Has the service replace the file of pack 1, then makes sure that the listed md5 really
    // differs. With an equal md5 the view would find no update, and the tests would wait for
    // nothing.
    void changeServedPack()
    {
        const auto control = std::make_shared<HttpRequest>(server.controlUrl() + "/control/skin_update?id=1");
        ASSERT_TRUE(control->run());
        ASSERT_EQ(control->responseStatusCode(), 200);
        ASSERT_NE(servedMd5(), installedMd5);
    }
    // Reads the store on each call, so a wait that polls it sees the change as soon as it is
    // saved.
    QVariantMap record() const { return ThemePackStore::readThemeInfo().value(kPack).toMap(); }
    bool installedAnew() const
    {
        // The state alone is not enough, since the record says Installed before the update begins.
        // Only a different md5 shows that the new file landed.
        return record().value("skinDownLoadType").toInt() == ThemePackStore::Installed
            && record().value("file_md5").toString() != installedMd5;
    }
    // These settings are dictionaries keyed by user name. A user without an entry gives an empty
    // string.
    QString userEntry(const char *dictionary) const
    {
        auto *user = UserInfoManager::sharedInstance();
        return user->defaultsValue(QString::fromLatin1(dictionary))
            .toMap()
            .value(user->getUserName())
            .toString();
    }
    // Gives null after 30 seconds without an alert, so callers must check the result before using
    // it.
    AlertView *waitForAlert()
    {
        testutil::waitUntil([] { return !AlertView::visibleAlerts().isEmpty(); }, 30000);
        return AlertView::visibleAlerts().isEmpty() ? nullptr : AlertView::visibleAlerts().last();
    }
    // The choice is stored twice, as the current value and under the user's name, and both must be
    // reset. Expects one notice since the count was last set to 0.
    void expectBuiltInTheme()
    {
        auto *user = UserInfoManager::sharedInstance();
        EXPECT_EQ(user->getThemePackID(), "0");
        EXPECT_EQ(user->getKeypadBgID(), 0);
        EXPECT_EQ(userEntry("userThemeDictionary"), "0");
        EXPECT_EQ(userEntry("userKeyPadDictionary"), "0");
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(view->isHidden());
        EXPECT_FALSE(view->activityRunning());
    }

    // The login's update of the pack in use, its download of `file` failing as asked (no fault: the
    // service's own file, which its md5 refuses): the failure is told, and the built-in theme is on.
    void failTheLoginUpdate(const QString &file, const std::optional<FaultInjector::Kind> &fault)
    {
        // Callers run this in a loop, and the check at the end expects one notice for this run
        // alone.
        told = 0;
        // Must be in place before the view is created, because that starts the check which leads
        // to the download. It hits one request, so a later download of the same file succeeds.
        if (fault)
            server.faults().add({ *fault, QString(), file, 1, 0, 0 });
        delete view;
        view = new LoginThemeUpdateView(&window);
        AlertView *alert = waitForAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "提示");
        EXPECT_EQ(alert->message(), "主题下载失败，为保证新功能正常使用，将启用默认主题");
        alert->dismissWithClickedButtonIndex(0);
        expectBuiltInTheme();
    }

    // Declared before the view pointer and destroyed after TearDown has deleted the view.
    QWidget window;
    QObject observer;
    int told = 0;
    QString installedMd5;
    LoginThemeUpdateView *view = nullptr;
};

} // namespace

TEST_F(LoginThemeUpdate, ChecksOnlyAfterTheTourWithAPackInUse)
{
    struct Case
    {
        const char *lastVersion;
        const char *packId;
        bool checked;
    };
    // One condition is missing in each of the first three cases: the tour is not done, no pack is
    // chosen, or the built-in theme "0" is in use.
    const Case cases[] = {
        { "", "1_1", false },
        { "1.0", "", false },
        { "1.0", "0", false },
        { "1.0", "1_1", true },
    };
    // A newer file is waiting in all four cases, so a check that does not start can only be due to
    // the conditions above.
    changeServedPack();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.lastVersion) + "/" + c.packId);
        UserInfoManager::sharedInstance()->saveLastVersion(QString::fromLatin1(c.lastVersion));
        UserInfoManager::sharedInstance()->saveThemePackID(QString::fromLatin1(c.packId));
        const qsizetype asked = server.received().size();
        LoginThemeUpdateView probe(&window);
        EXPECT_EQ(probe.checkStarted(), c.checked);
        if (c.checked) {
            QSignalSpy evaluated(probe.themeManager(), &ThemeUpdateManager::checkEvaluated);
            // Creating the view only sends the request. The answer is evaluated later in the event
            // loop, so a spy attached after the constructor still catches it.
            ASSERT_TRUE(evaluated.wait(10000));
            EXPECT_TRUE(evaluated.first().first().toBool());
            // The probe is destroyed at the end of this pass, so the test stays here until its
            // download has been installed.
            EXPECT_TRUE(testutil::waitUntil([&] { return installedAnew(); }, 60000));
        } else {
            EXPECT_EQ(server.received().size(), asked) << "nothing asked of the service";
        }
    }
}

TEST_F(LoginThemeUpdate, OnWifiTheNewFileIsInstalledAtOnceUnderTheOverlay)
{
    changeServedPack();
    const QString newMd5 = servedMd5();
    view = new LoginThemeUpdateView(&window);
    // The view gets the window as its parent only when the download starts, so the parent shows
    // that the overlay is up.
    ASSERT_TRUE(testutil::waitUntil([&] { return view->parentWidget() == &window; }, 30000))
        << "the overlay covers the window while the download runs";
    EXPECT_EQ(view->geometry(), window.rect());
    // Waits for the record and the overlay together, so that the checks below do not catch the
    // view between the two.
    ASSERT_TRUE(testutil::waitUntil([&] { return installedAnew() && view->isHidden(); }, 60000));
    EXPECT_EQ(record().value("file_md5").toString(), newMd5);
    EXPECT_EQ(record().value("skinDownLoadProgress").toString(), "1.0");
    EXPECT_TRUE(view->progressText().endsWith("(100.00%)")) << view->progressText().toStdString();
    EXPECT_TRUE(QFile::exists(ThemePackStore::packFolder(kPack) + "/themecfg.txt"));
    // The archive is only needed for unpacking and is removed afterwards.
    EXPECT_FALSE(QFile::exists(ThemePackStore::zipPath(kPack)));
    EXPECT_EQ(UserInfoManager::sharedInstance()->getThemePackID(), kPack);
    EXPECT_EQ(userEntry("userThemeDictionary"), kPack);
    EXPECT_EQ(UserInfoManager::sharedInstance()->getKeypadBgID(), 12) << "the keypad background stays";
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
}

TEST_F(LoginThemeUpdate, OnCellularTheUserIsAskedFirst)
{
    struct Case
    {
        int button;
        bool updated;
    };
    // The refusal has to come first: it leaves the old file installed, so the update is still
    // there for the second pass to accept.
    const Case cases[] = { { 0, false }, { 1, true } };
    changeServedPack();
    platform::NetworkMonitor::instance()->setOverride(platform::NetworkMonitor::stateForName("3g"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // The refusal in the first pass switched to the built-in theme and background 0, so both
        // choices are put back for each pass.
        UserInfoManager::sharedInstance()->saveThemePackID(kPack);
        UserInfoManager::sharedInstance()->saveKeypadBgID(12);
        told = 0;
        delete view;
        view = new LoginThemeUpdateView(&window);
        AlertView *alert = waitForAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "您当前使用的主题有更新，为保证新功能体验，建议您升级");
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "下次再说");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "马上升级");
        // The pack waiting for the answer is kept under the server's id, 1 and not 1_1.
        EXPECT_EQ(
            UserInfoManager::sharedInstance()->getTempThemeDownLoadDictionary().value("id").toString(), "1");
        EXPECT_EQ(view->parentWidget(), nullptr) << "nothing is downloaded while the user is asked";
        // Only when this variable names a file is a picture of the question saved, once, from the
        // first pass.
        if (const QByteArray shot = qgetenv("VOXLIN_THEME_UPDATE_SHOT"); !shot.isEmpty() && c.button == 0)
            alert->window()->grab().save(QString::fromLocal8Bit(shot));
        alert->dismissWithClickedButtonIndex(c.button);
        if (c.updated) {
            // No wait is needed here: the answer starts the download and shows the overlay before
            // the call returns.
            EXPECT_EQ(view->parentWidget(), &window);
            ASSERT_TRUE(testutil::waitUntil([&] { return installedAnew() && view->isHidden(); }, 60000));
            EXPECT_EQ(UserInfoManager::sharedInstance()->getThemePackID(), kPack);
            EXPECT_EQ(UserInfoManager::sharedInstance()->getKeypadBgID(), 12);
            EXPECT_EQ(told, 1);
        } else {
            // Putting the update off does not keep the old theme in use. The built-in one is
            // switched on, while the old pack stays installed and can be chosen again.
            expectBuiltInTheme();
            EXPECT_EQ(record().value("file_md5").toString(), installedMd5)
                << "the old version stays installed";
            EXPECT_EQ(record().value("skinDownLoadType").toInt(), ThemePackStore::Installed);
        }
    }
}

TEST_F(LoginThemeUpdate, TheSameFileChangesNothing)
{
    view = new LoginThemeUpdateView(&window);
    QSignalSpy evaluated(view->themeManager(), &ThemeUpdateManager::checkEvaluated);
    ASSERT_TRUE(evaluated.wait(10000));
    // The signal's argument says whether a newer file was found. The md5 stored by the setup
    // equals the listed one, so it is false, and no overlay, alert or notice may follow.
    EXPECT_FALSE(evaluated.first().first().toBool());
    EXPECT_EQ(view->parentWidget(), nullptr);
    EXPECT_TRUE(view->isHidden());
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    EXPECT_EQ(UserInfoManager::sharedInstance()->getThemePackID(), kPack);
    EXPECT_EQ(told, 0);
}

// The ways a pack's download does not land: broken off, refused by the server, or a file that does not
// match its listed md5 (the service's pack 6, one of the packs made to be refused).
namespace {
struct FailedDownload
{
    const char *what;
    const char *packId;
    // Empty means that no fault is added: the service sends its own file, and the md5 check is
    // what refuses it.
    std::optional<FaultInjector::Kind> fault;
};
const FailedDownload kFailedDownloads[] = {
    { "cut off", "1_1", FaultInjector::Kind::CutDownload },
    { "server error", "1_1", FaultInjector::Kind::ServerError },
    { "md5 mismatch", "6_1", std::nullopt },
};
} // namespace

TEST_F(LoginThemeUpdate, AFailedOrRefusedDownloadEndsOnTheBuiltInTheme)
{
    // Pack 6 is one of the packs made to be refused, which the service lists only when asked.
    server.setHostilePacksListed(true);
    for (const FailedDownload &c : kFailedDownloads) {
        SCOPED_TRACE(c.what);
        const QString packId = QString::fromLatin1(c.packId);
        QVariantMap info = ThemePackStore::readThemeInfo();
        // The md5 "old" can match no listed one, so the check finds an update without the served
        // file being changed. Unlike the next test, this one writes no themecfg.txt for the pack.
        info.insert(packId,
            QVariantMap { { "id", packId }, { "file_md5", "old" },
                { "skinDownLoadType", int(ThemePackStore::Installed) }, { "skinDownLoadProgress", "1.0" } });
        ThemePackStore::writeThemeInfo(info);
        UserInfoManager::sharedInstance()->saveThemePackID(packId);
        UserInfoManager::sharedInstance()->saveKeypadBgID(12);
        // For 1_1 this gives /resource/theme_1.zip, the path the fault has to match.
        const QString file = QStringLiteral("/resource/theme_%1.zip").arg(ThemePackStore::serverIdOf(packId));
        failTheLoginUpdate(file, c.fault);
        const QVariantMap after = ThemePackStore::readThemeInfo().value(packId).toMap();
        EXPECT_NE(after.value("skinDownLoadType").toInt(), ThemePackStore::Installed);
        // If the new md5 were saved before the file is in place, the next comparison would find
        // the pack up to date.
        EXPECT_EQ(after.value("file_md5").toString(), "old") << "the list offers the pack again";
        EXPECT_FALSE(QFile::exists(ThemePackStore::zipPath(packId)));
    }
}

// An update of the pack in use that does not land (its download breaks off or fails, or its file is
// refused) costs nothing installed: after the switch to the built-in theme the theme list, open all the
// while, offers the newer file as "更新" (not "启用", as if the pack were up to date), and that download
// installs it.
TEST_F(LoginThemeUpdate, AnUpdateThatDoesNotLandLeavesTheInstalledPackOfferingIt)
{
    server.setHostilePacksListed(true);
    auto *user = UserInfoManager::sharedInstance();
    for (const FailedDownload &c : kFailedDownloads) {
        SCOPED_TRACE(c.what);
        const QString packId = QString::fromLatin1(c.packId);
        // Installed with its files, an older version than the service's, in use; the list fetched a
        // moment ago, so it shows what is stored.
        const QString file = QStringLiteral("/resource/theme_%1.zip").arg(ThemePackStore::serverIdOf(packId));
        // Replaces the whole store, so this pack is the only stored one and sits in row 1 of the
        // list.
        ThemePackStore::writeThemeInfo({ { packId,
            QVariantMap { { "id", packId }, { "name", "旧版" }, { "file_md5", "old" }, { "num", "0" },
                { "download_url", server.baseUrl() + file },
                { "skinDownLoadType", int(ThemePackStore::Installed) },
                { "skinDownLoadProgress", "1.0" } } } });
        const QString cfg = ThemePackStore::packFolder(packId) + "/themecfg.txt";
        // A marker for the old version: if it still exists after the failed update, the installed
        // files were not removed.
        ASSERT_TRUE(testutil::writeFile(cfg, R"({"theme":{},"version":1})"));
        // The case before may have left its pack marked for an update, and the title has to start
        // as "已启用".
        ThemePackStore::storeUpdateThemeIds({});
        user->setDefaultsValue("ThemeDate", QString::number(QDateTime::currentSecsSinceEpoch()));
        user->saveThemePackID(packId);
        ReplaceThemeViewController list;
        list.loadViewIfNeeded();
        list.viewWillAppear(false);
        // Asks the open page each time, so the checks show that it follows the login's update
        // without being opened again.
        const auto title = [&] { return list.actionTitle(1); };
        ASSERT_EQ(list.rows().value(1).toMap().value("id").toString(), packId);
        ASSERT_EQ(title(), "已启用");

        failTheLoginUpdate(file, c.fault);
        EXPECT_TRUE(QFile::exists(cfg)) << "the installed version was kept";
        EXPECT_EQ(title(), "更新");
        // Without a fault the served file itself is bad, and a second download would be refused in
        // the same way. Only the two faults that are now used up allow a retry.
        if (!c.fault)
            continue;
        QSignalSpy finished(&list, &ReplaceThemeViewController::packFinished);
        list.firstButtonDidClick(1);
        ASSERT_TRUE(finished.wait(30000));
        EXPECT_EQ(finished.first().at(1).toString(), "");
        // The title is "启用" and not "已启用": installing from the list does not bring the pack back
        // into use after the switch to the built-in theme.
        EXPECT_EQ(title(), "启用");
        // The test wrote only themecfg.txt, so this picture comes from a downloaded pack.
        EXPECT_TRUE(QFile::exists(ThemePackStore::packFolder(packId) + "/public_bg.jpg"));
    }
}

TEST(LoginThemeUpdateOnce, ASecondLoginInTheSameProcessChecksNothing)
{
    int made = 0;
    // Stands in for the real view, so no service or login is needed, and counts how often the
    // delegate asks for one.
    AppServices::instance().makeLoginThemeUpdateView = [&](QWidget *) {
        ++made;
        return new QWidget;
    };
    auto *app = VoxlAppDelegate::sharedInstance();
    app->loginThemeNeedUpdate();
    QWidget *first = app->loginThemeUpdateView();
    app->loginThemeNeedUpdate();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(app->loginThemeUpdateView(), first) << "the delegate keeps the one view";
    // The function refers to the local counter, so it must be removed before this test returns.
    AppServices::instance().makeLoginThemeUpdateView = nullptr;
    VoxlAppDelegate::shutDown();
}
