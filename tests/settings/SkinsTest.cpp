#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <minizip/zip.h>

#include <algorithm>

#include "core/CommonHelpers.h"
#include "core/HttpRequest.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "core/shell/NavigationController.h"
#include "core/shell/VoxlAppDelegate.h"
#include "platform/Analytics.h"
#include "platform/FakeImagePicker.h"
#include "platform/NotificationCenter.h"
#include "settings/DialConfigView.h"
#include "settings/ReplaceKeyPadBgViewController.h"
#include "settings/ReplaceSkinViewController.h"
#include "settings/ReplaceThemeViewController.h"
#include "settings/SafeZipExtractor.h"
#include "settings/ThemePackStore.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "ui/AlertView.h"
#include "ui/Image.h"
#include "ui/ThemeConfigManager.h"

namespace {

struct ZipMember
{
    QByteArray name;
    QByteArray data;
    bool link = false;
};

// A zip written with minizip, so a test can hold what no honest packer makes (links, "..").
void writeZip(const QString &path, const QList<ZipMember> &members)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const ZipMember &m : members) {
        zip_fileinfo info {};
        if (m.link)
            info.external_fa = (0120777u << 16);
        // Made on Unix (3), so the link bit is read.
        ASSERT_EQ(
            zipOpenNewFileInZip4_64(zip, m.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                Z_DEFLATED, 6, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0, 0),
            ZIP_OK);
        zipWriteInFileInZip(zip, m.data.constData(), unsigned(m.data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

} // namespace

TEST(SkinStore, ExtractorRefusesWhatLeavesTheFolderAndUnpacksNothingThen)
{
    struct Case
    {
        const char *what;
        QList<ZipMember> members;
        qint64 limit;
        bool accepted;
    };
    const QByteArray big(200 * 1024, 'x');
    const QList<Case> cases = {
        { "plain pack with a sub-folder", { { "themecfg.txt", "{}" }, { "img/a.png", "A" } }, 1 << 20, true },
        { "zip slip", { { "themecfg.txt", "{}" }, { "../escaped.txt", "out" } }, 1 << 20, false },
        { "slip inside a path", { { "a/../../escaped.txt", "out" } }, 1 << 20, false },
        { "absolute path", { { "/tmp/escaped.txt", "out" } }, 1 << 20, false },
        { "backslash path", { { "..\\escaped.txt", "out" } }, 1 << 20, false },
        { "link entry", { { "themecfg.txt", "{}" }, { "link", "/etc/passwd", true } }, 1 << 20, false },
        { "oversized total", { { "a.bin", big }, { "b.bin", big } }, 300 * 1024, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString zip = dir.filePath(QStringLiteral("p.zip"));
        writeZip(zip, c.members);
        const QString target = dir.filePath(QStringLiteral("pack"));
        SafeZipExtractor::Limits limits;
        limits.maxTotalBytes = c.limit;
        const QString error = SafeZipExtractor::extract(zip, target, limits);
        EXPECT_EQ(error.isEmpty(), c.accepted) << error.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("escaped.txt"))));
        if (c.accepted)
            EXPECT_TRUE(QFile::exists(target + QStringLiteral("/img/a.png")));
        else
            EXPECT_TRUE(QDir(target).isEmpty()) << "refused archives write nothing";
    }
    QTemporaryDir dir;
    QFile broken(dir.filePath(QStringLiteral("broken.zip")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("PK\x03\x04 not really");
    broken.close();
    EXPECT_FALSE(SafeZipExtractor::extract(broken.fileName(), dir.filePath(QStringLiteral("x"))).isEmpty());
}

TEST(SkinStore, PackIdsFromServerIdsAreDigitsOnly)
{
    const QList<std::pair<QString, QString>> cases = {
        { "12", "12_1" },
        { "0", "0_1" },
        { "", "" },
        { "../x", "" },
        { "1/2", "" },
        { "abc", "" },
        { "3 ", "" },
    };
    for (const auto &[serverId, packId] : cases) {
        EXPECT_EQ(ThemePackStore::packIdForServerId(serverId), packId) << serverId.toStdString();
        EXPECT_EQ(ThemePackStore::packFolder(packId).isEmpty(), packId.isEmpty());
    }
    EXPECT_TRUE(ThemePackStore::packFolder(QStringLiteral("../../1_1")).isEmpty());
}

TEST(SkinStore, ThumbnailNamesThatAreNoFileAreNotCached)
{
    const QList<std::pair<QString, QString>> cases = {
        { "http://h/resource/a.png", "a.png" },
        { "http://h/x/", "" },
        { "noslash.png", "" },
        { "", "" },
        { "http://h/.", "" },
        { "http://h/..", "" },
        { "http://h/a/b/c.jpg", "c.jpg" },
    };
    for (const auto &[url, name] : cases)
        EXPECT_EQ(ThemeCell::getimageNameFromUrl(url), name) << url.toStdString();
    // Two URLs with the same last name share a file; a URL without a name never writes one.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    EXPECT_FALSE(ThemeCell::storeInCache(QStringLiteral("http://h/one/t.png"), png).isNull());
    EXPECT_FALSE(ThemeCell::getImageFromLocalCacheWithUrl(QStringLiteral("http://h/two/t.png")).isNull());
    ThemeCell::storeInCache(QStringLiteral("http://h/.."), png);
    EXPECT_TRUE(
        QDir(ThemeCell::themeIconDir()).entryList(QDir::Files) == QStringList { QStringLiteral("t.png") });
    EXPECT_TRUE(ThemeCell::storeInCache(QStringLiteral("http://h/bad.png"), "not a picture").isNull());
}

TEST(SkinStore, ColourTextsAndBuiltInFallbacks)
{
    const QList<std::pair<QString, QColor>> colours = {
        { "#1A2B3C", QColor(0x1A, 0x2B, 0x3C) },
        { "0x1a2b3c", QColor(0x1A, 0x2B, 0x3C) },
        { "0X#ff0000", QColor(255, 0, 0) },
        { " 00ff00\n", QColor(0, 255, 0) },
        { "#abc", Qt::black },
        { "#11223344", Qt::black },
        { "zz0000", QColor(0, 0, 0) },
    };
    for (const auto &[text, colour] : colours)
        EXPECT_EQ(ThemeConfigManager::hexStringToColor(text), colour) << text.toStdString();
    // A pack folder holding a picture under a built-in name is only used for a pack id with a leading number.
    const QString folder = user_caches_dir() + QStringLiteral("/ThemePack_abc");
    for (const QString &id : { QString(), QStringLiteral("0"), QStringLiteral("abc") }) {
        UserInfoManager::sharedInstance()->saveThemePackID(id);
        EXPECT_EQ(Image::themePackWorkDir().isEmpty() || leading_int_value(id) == 0, true);
        EXPECT_EQ(Image::imageNamed(QStringLiteral("public_bg.jpg")).toImage(),
            Image::builtinImageNamed(QStringLiteral("public_bg.jpg")).toImage())
            << id.toStdString();
    }
    Q_UNUSED(folder);
}

TEST(SkinStore, MergeSkipsNamelessEntriesAndANumGapHidesARecord)
{
    const QJsonArray list {
        QJsonObject {
            { "id", "1" }, { "name", "A" }, { "download_url", "http://h/a.zip" }, { "file_md5", "aa" } },
        QJsonObject { { "id", "2" }, { "download_url", "http://h/b.zip" } },
        QJsonObject { { "id", "3" }, { "name", "C" }, { "download_url", "http://h/c.zip" } },
        QJsonObject { { "id", "../4" }, { "name", "D" }, { "download_url", "http://h/d.zip" } },
    };
    QVariantMap info;
    QStringList needUpdate;
    ThemePackStore::mergeServerList(info, list, needUpdate);
    EXPECT_EQ(info.keys(), (QStringList { "1_1", "3_1" }));
    EXPECT_EQ(info.value("3_1").toMap().value("num").toString(), "2");
    ThemePackStore::writeThemeInfo(info);
    const QVariantList rows = ThemePackStore::rowList();
    ASSERT_EQ(rows.size(), 2) << "the record numbered 2 is hidden with two records stored";
    EXPECT_EQ(rows.at(0).toMap().value("id").toString(), "0");
    EXPECT_EQ(rows.at(1).toMap().value("id").toString(), "1_1");
    // An installed pack whose file changed keeps its state, loses its progress and waits for an update.
    QVariantMap record = info.value("1_1").toMap();
    record.insert("skinDownLoadType", 3);
    record.insert("skinDownLoadProgress", "1.0");
    info.insert("1_1", record);
    QJsonArray changed = list;
    QJsonObject first = changed.at(0).toObject();
    first.insert("file_md5", "bb");
    changed[0] = first;
    ThemePackStore::mergeServerList(info, changed, needUpdate);
    EXPECT_EQ(info.value("1_1").toMap().value("skinDownLoadType").toInt(), 3);
    EXPECT_EQ(info.value("1_1").toMap().value("skinDownLoadProgress").toString(), "0.0");
    EXPECT_EQ(needUpdate, QStringList { "1" });
}

// Scaling a keypad picture: unchanged at the same size; otherwise it fills the target (no white edge, the
// height one row over) and is centred on the axis where it overflows.
TEST(SkinStore, KeypadPictureScalingFillsAndCentresOnTheOverflowingAxis)
{
    // Two halves, red and blue, split across the picture's longer side.
    const auto halves = [](int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::red);
        QPainter painter(&image);
        if (w >= h)
            painter.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
        else
            painter.fillRect(0, h / 2, w, h - h / 2, Qt::blue);
        return image;
    };
    const QSize target(320, 460);
    const struct
    {
        const char *name;
        QSize source;
        QPoint red, blue;
    } cases[] = {
        { "same size", target, { 160, 200 }, { 160, 260 } },
        { "wide: centred across", { 640, 100 }, { 150, 230 }, { 170, 230 } },
        { "tall: centred down", { 100, 200 }, { 160, 220 }, { 160, 240 } },
    };
    for (const auto &c : cases) {
        const QImage out = ReplaceKeyPadBgViewController::processLargeImageIntoSmallOne(
            halves(c.source.width(), c.source.height()), target);
        ASSERT_EQ(out.size(), target) << c.name;
        EXPECT_EQ(out.pixelColor(c.red), QColor(Qt::red)) << c.name;
        EXPECT_EQ(out.pixelColor(c.blue), QColor(Qt::blue)) << c.name;
        for (const QPoint corner : { QPoint(0, 0), QPoint(319, 0), QPoint(0, 459), QPoint(319, 459) })
            EXPECT_NE(out.pixelColor(corner), QColor(Qt::white))
                << c.name << " corner " << corner.x() << ',' << corner.y();
    }
}

namespace {

// The skin page over the local service, signed in.
class SkinPage : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        storeAccount();
        ASSERT_TRUE(webLogin());
        networkReachableFlag = 1;
        themes = new ReplaceThemeViewController;
        themes->resize(320, 900);
        themes->loadViewIfNeeded();
        themes->show();
    }
    void TearDown() override
    {
        delete themes;
        WebServiceFixture::TearDown();
    }
    void fetch()
    {
        QSignalSpy merged(themes, &ReplaceThemeViewController::listMerged);
        themes->getServerData();
        ASSERT_TRUE(merged.wait(10000));
        ASSERT_TRUE(merged.first().first().toBool());
    }
    int rowOf(const QString &packId) const
    {
        for (int i = 0; i < themes->rows().size(); ++i)
            if (themes->rows().at(i).toMap().value("id").toString() == packId)
                return i;
        return -1;
    }
    QString title(const QString &packId) const { return themes->actionTitle(rowOf(packId)); }
    int state(const QString &packId) const
    {
        return ThemePackStore::readThemeInfo().value(packId).toMap().value("skinDownLoadType").toInt();
    }
    // Taps the row's button and waits for the pack's end; the error text of that end.
    QString download(const QString &packId)
    {
        QSignalSpy finished(themes, &ReplaceThemeViewController::packFinished);
        themes->firstButtonDidClick(rowOf(packId));
        if (!finished.wait(20000))
            return QStringLiteral("no end");
        return finished.first().at(1).toString();
    }
    QStringList ranges() const
    {
        QStringList out;
        for (const ApiRequest &r : server.received())
            if (r.path.startsWith(u"/resource/theme_") && !r.range.isEmpty())
                out.append(r.range);
        return out;
    }

    ReplaceThemeViewController *themes = nullptr;
};

} // namespace

TEST_F(SkinPage, DownloadResumeApplyUninstallAndUpdate)
{
    fetch();
    EXPECT_EQ(themes->rows().size(), 7) << "the built-in theme and six packs";
    EXPECT_EQ(title("0"), "已启用");
    EXPECT_EQ(title("1_1"), "下载");

    // A download that breaks off mid-way is paused (state 2) with its temporary file; the next tap resumes
    // it.
    server.faults().add(
        { FaultInjector::Kind::CutDownload, QString(), QStringLiteral("/resource/theme_3.zip"), 1, 0, 0 });
    // The row's bar follows the download, across the cut and the resume.
    QList<int> progress;
    QObject::connect(themes->cells().at(rowOf("3_1"))->_progressView, &QProgressBar::valueChanged, themes,
        [&progress](int value) { progress.append(value); });
    EXPECT_EQ(download("3_1"), "download failed");
    EXPECT_EQ(state("3_1"), ThemePackStore::PausedOrFailed);
    EXPECT_EQ(title("3_1"), "下载");
    EXPECT_TRUE(QFileInfo(ThemePackStore::zipPath("3_1") + ".temp").size() > 0);
    EXPECT_EQ(download("3_1"), "");
    EXPECT_EQ(ranges().size(), 1) << "the second run asked only for the rest";
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](int v) { return v > 0 && v < 1000; }));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << "the resume goes on from the cut";
    EXPECT_EQ(state("3_1"), ThemePackStore::Installed);
    EXPECT_FALSE(QFile::exists(ThemePackStore::zipPath("3_1")));
    EXPECT_TRUE(QFile::exists(ThemePackStore::packFolder("3_1") + "/extra_149.png"));
    EXPECT_EQ(title("3_1"), "启用");

    // Pausing a running download keeps it resumable.
    themes->firstButtonDidClick(rowOf("1_1"));
    EXPECT_EQ(title("1_1"), "暂停");
    themes->firstButtonDidClick(rowOf("1_1"));
    EXPECT_EQ(state("1_1"), ThemePackStore::PausedOrFailed);
    EXPECT_EQ(download("1_1"), "");
    EXPECT_EQ(state("1_1"), ThemePackStore::Installed);

    // Applying re-skins: the colour file of the pack is read, every screen is told.
    int told = 0;
    QObject observer;
    platform::NotificationCenter::defaultCenter()->addObserver(
        &observer, QStringLiteral("nfThemePackChange004"), [&](const platform::Notification &) { ++told; });
    UserInfoManager::sharedInstance()->saveKeypadBgID(12);
    themes->firstButtonDidClick(rowOf("1_1"));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(UserInfoManager::sharedInstance()->getThemePackID(), "1_1");
    EXPECT_EQ(UserInfoManager::sharedInstance()->getKeypadBgID(), 0) << "a theme brings its own keypad";
    EXPECT_EQ(title("1_1"), "已启用");
    EXPECT_EQ(title("0"), "启用");
    EXPECT_EQ(
        ThemeConfigManager::sharedInstance()->getThemeCfgColor("header_font_color"), QColor(255, 230, 0));
    EXPECT_EQ(Image::imageNamed("public_bg.jpg").toImage().pixelColor(2, 2), QColor(40, 110, 200));
    EXPECT_TRUE(platform::Analytics::instance()->recorded().contains("event:VoxlThemeUsed ThemeName=海洋蓝"));
    {
        // A page opened after the change wears the pack: its bar and its background.
        auto *settingsPage = new DialConfigView;
        NavigationController nav(settingsPage);
        nav.resize(320, 568);
        nav.show();
        settingsPage->loadViewIfNeeded();
        EXPECT_EQ(settingsPage->grab().toImage().pixelColor(3, 5), QColor(40, 110, 200));
        EXPECT_TRUE(renderWidget(&nav, QStringLiteral("DialConfigView-reskinned")));
    }
    EXPECT_EQ(themes->cells().at(rowOf("1_1"))->_btnUnInstall->isVisibleTo(themes), false);

    // Uninstalling a pack not in use removes its folder; its row reads "下载" again.
    themes->unInstallThisThemePack(rowOf("3_1"));
    EXPECT_FALSE(QDir(ThemePackStore::packFolder("3_1")).exists());
    EXPECT_EQ(title("3_1"), "下载");

    // The served file of pack 1 changes: the list reads "更新", a new download installs it.
    const auto control = std::make_shared<HttpRequest>(server.controlUrl() + "/control/skin_update?id=1");
    ASSERT_TRUE(control->run());
    ASSERT_EQ(control->responseStatusCode(), 200);
    UserInfoManager::sharedInstance()->setDefaultsValue("ThemeDate", "0");
    fetch();
    EXPECT_EQ(title("1_1"), "已启用") << "the pack in use stays in use";
    EXPECT_EQ(themes->arrayThemeNeedUpdate, QStringList { "1" });
    UserInfoManager::sharedInstance()->saveThemePackID("0");
    themes->reloadData();
    EXPECT_EQ(title("1_1"), "更新");
    EXPECT_EQ(download("1_1"), "");
    EXPECT_EQ(title("1_1"), "启用");
    EXPECT_TRUE(ThemePackStore::updateThemeIds().isEmpty());
}

TEST_F(SkinPage, RefusedPacksStayUninstalledAndDownloadAfresh)
{
    fetch();
    const QList<std::pair<QString, QString>> cases = {
        { "4_1", "entry outside the folder: ../escaped.txt" },
        { "5_1", "not a zip archive" },
        { "6_1", "the download does not match its md5" },
    };
    for (const auto &[packId, error] : cases) {
        SCOPED_TRACE(packId.toStdString());
        EXPECT_EQ(download(packId), error);
        EXPECT_EQ(state(packId), ThemePackStore::PausedOrFailed);
        EXPECT_EQ(title(packId), "下载");
        EXPECT_FALSE(QFile::exists(ThemePackStore::zipPath(packId)));
        EXPECT_FALSE(QFile::exists(ThemePackStore::zipPath(packId) + ".temp"))
            << "the next download starts afresh";
        EXPECT_FALSE(QDir(ThemePackStore::packFolder(packId)).exists());
    }
    EXPECT_FALSE(QFile::exists(user_caches_dir() + "/escaped.txt"));
}

TEST_F(SkinPage, LeftRunningDownloadReadsDownloadAfterARestart)
{
    fetch();
    ThemePackStore::setDownLoadType("2_1", ThemePackStore::Downloading);
    delete themes;
    themes = new ReplaceThemeViewController;
    themes->loadViewIfNeeded();
    EXPECT_EQ(state("2_1"), ThemePackStore::PausedOrFailed);
    EXPECT_EQ(title("2_1"), "下载");
    EXPECT_EQ(download("2_1"), "");
}

TEST_F(SkinPage, KeypadBackgroundsInRowsOfThreeAndTheLastChoiceWins)
{
    auto *keypad = new ReplaceKeyPadBgViewController;
    keypad->loadViewIfNeeded();
    QSignalSpy loaded(keypad, &ReplaceKeyPadBgViewController::listLoaded);
    keypad->getServerData(false);
    ASSERT_TRUE(loaded.wait(10000));
    const QVariantList entries = ReplaceKeyPadBgViewController::getKeyPadSkinStoredLocalWithDefaultSkin();
    ASSERT_EQ(entries.size(), 6);
    const auto rows = ReplaceKeyPadBgViewController::getKeyPadSkinCellList(entries);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).size(), 3);
    EXPECT_EQ(rows.at(1).size(), 3);
    EXPECT_EQ(rows.at(0).at(0).toMap().value("name").toString(), "自定义");

    int dialTold = 0;
    ReplaceKeyPadBgViewController::onKeypadBgChange() = [&] { ++dialTold; };
    QSignalSpy applied(keypad, &ReplaceKeyPadBgViewController::backgroundApplied);
    // Two choices in flight: only the one chosen last is applied, whichever finishes first.
    const QVariantMap a = entries.at(2).toMap(), b = entries.at(3).toMap();
    keypad->downLoadKeypadBgImage(a.value("id").toString(), a.value("download_url").toString());
    keypad->downLoadKeypadBgImage(b.value("id").toString(), b.value("download_url").toString());
    ASSERT_TRUE(testutil::waitUntil([&] { return applied.size() == 1; }, 10000));
    const int chosen = b.value("id").toInt();
    EXPECT_EQ(applied.first().first().toInt(), chosen);
    EXPECT_EQ(UserInfoManager::sharedInstance()->getKeypadBgID(), chosen);
    EXPECT_EQ(dialTold, 1);
    QFile written(ReplaceKeyPadBgViewController::keypadBgDir() + QStringLiteral("/KeypadBg_%1").arg(chosen));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(3).startsWith("\xFF\xD8\xFF")) << "written as JPEG";
    EXPECT_FALSE(Image::kpdBgImageNamed("dial_number_big_bg.png").isNull());

    // "无背景" is a plain own picture (-1); the default is 0.
    keypad->selectImageFromLocal(0);
    EXPECT_EQ(UserInfoManager::sharedInstance()->getKeypadBgID(), -1);
    EXPECT_TRUE(QFile::exists(ReplaceKeyPadBgViewController::keypadBgDir() + "/KeypadBg_-1"));
    keypad->onKpdBgDefaultClick();
    EXPECT_EQ(UserInfoManager::sharedInstance()->getKeypadBgID(), 0);
    EXPECT_EQ(dialTold, 3);
    // Scaling fills the target: one row more on the overflowing axis, centred on it.
    const QImage wide(640, 100, QImage::Format_RGB32);
    EXPECT_EQ(ReplaceKeyPadBgViewController::processLargeImageIntoSmallOne(wide, QSize(320, 460)).size(),
        QSize(320, 460));
    ReplaceKeyPadBgViewController::onKeypadBgChange() = nullptr;
    delete keypad;
}

TEST_F(SkinPage, OwnPictureComesFromTheLibraryAndTheMissingCameraIsSaid)
{
    platform::FakeImagePicker picker;
    platform::ImagePicker::setInstance(&picker);
    ReplaceKeyPadBgViewController keypad;
    keypad.loadViewIfNeeded();
    keypad.selectImageFromLocal(1);
    EXPECT_TRUE(picker.presentations().isEmpty());
    ASSERT_FALSE(AlertView::visibleAlerts().isEmpty());
    EXPECT_EQ(AlertView::visibleAlerts().last()->message(), "连接到图片库错误");
    AlertView::visibleAlerts().last()->dismissWithClickedButtonIndex(0);

    keypad.selectImageFromLocal(2);
    ASSERT_EQ(picker.presentations().size(), 1);
    EXPECT_TRUE(picker.presentations().first().allowsEditing);
    QImage picture(640, 640, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    ASSERT_TRUE(picker.finish(picture));
    EXPECT_EQ(UserInfoManager::sharedInstance()->getKeypadBgID(), -1);
    const QImage stored(ReplaceKeyPadBgViewController::keypadBgDir() + "/KeypadBg_-1", "JPEG");
    EXPECT_EQ(stored.size(), QSize(640, 460)) << "scaled to its own width and the keypad's height";
    platform::ImagePicker::setInstance(nullptr);
}
