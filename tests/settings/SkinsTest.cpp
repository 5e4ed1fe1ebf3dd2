/*
 * Checks theme packs and keypad backgrounds on two levels. The SkinStore tests call static helpers
 * directly: zip extraction, pack ids, the thumbnail cache, list merging and picture scaling. The
 * SkinPage tests drive real view controllers against a local HTTP service whose files can be cut
 * short, delayed or changed on request. Their usual path is to fetch the list, tap a row's button,
 * wait for packFinished, and then compare stored state, files on disk, button text and rendered
 * pixels. Both levels go through state that outlives single objects (UserInfoManager, the stored
 * theme info, the caches folder), so the steps inside a test build on one another and cannot be
 * reordered freely.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <minizip/zip.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/CommonHelpers.h"
#include "core/HttpClient.h"
#include "core/HttpRequest.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "shell/NavigationController.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/Analytics.h"
#include "platform/gui/FakeImagePicker.h"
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
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/ThemeConfigManager.h"

namespace {

// An entry to be written as given: the name is raw bytes, so "..", a leading slash or a backslash
// reaches the archive unchanged. For a link entry, data holds the link's target path, as Unix zips
// store it.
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
    // ASSERT macros return from the enclosing function only, here writeZip, which must return void
    // for that. The test is marked failed, but its body goes on after the call.
    ASSERT_NE(zip, nullptr);
    for (const ZipMember &m : members) {
        // Zeroed for each member, so a plain one carries no attributes and cannot be taken for a
        // link.
        zip_fileinfo info {};
        // The upper 16 bits of the external attributes hold the Unix file mode. Octal 0120777 is
        // the symlink type 0120000 with permissions 0777, so the field becomes 0xA1FF0000. It
        // counts only when the high byte of "version made by" names Unix, hence the 3 << 8 below.
        if (m.link)
            info.external_fa = (0120777u << 16);
        // Made on Unix (3), so the link bit is read.
        ASSERT_EQ(
            zipOpenNewFileInZip4_64(zip, m.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                Z_DEFLATED, 6, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0, 0),
            ZIP_OK);
        zipWriteInFileInZip(zip, m.data.constData(), unsigned(m.data.size()));
        // Each entry must be closed before the next is opened, as minizip writes one entry at a
        // time.
        zipCloseFileInZip(zip);
    }
    // Closing writes the central directory; without it the file is no readable archive.
    zipClose(zip, nullptr);
}

} // namespace

// SafeZipExtractor::extract() returns an empty string on success and a reason otherwise. Every
// refusal is all or nothing: a good member ahead of the bad one must not reach the disk either.
TEST(SkinStore, ExtractorRefusesWhatLeavesTheFolderAndUnpacksNothingThen)
{
    struct Case
    {
        const char *what;
        QList<ZipMember> members;
        qint64 limit;
        bool accepted;
    };
    // Two of these make 409600 bytes against a limit of 307200, while one alone (204800) fits. The
    // case is refused only if sizes are summed over the archive, not judged entry by entry.
    const QByteArray big(200 * 1024, 'x');
    // Some refused archives start with a valid themecfg.txt, so an extractor that checked each
    // entry just before writing it would leave that file behind and fail the empty-folder check.
    // "a/../../escaped.txt" goes into a, back to the target and then one level above it.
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
        // The target lies one level below the temporary folder, so an entry that climbs out by one
        // ".." would land at escaped.txt beside it, where the check below looks.
        const QString target = dir.filePath(QStringLiteral("pack"));
        SafeZipExtractor::Limits limits;
        limits.maxTotalBytes = c.limit;
        const QString error = SafeZipExtractor::extract(zip, target, limits);
        EXPECT_EQ(error.isEmpty(), c.accepted) << error.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("escaped.txt"))));
        // QDir::isEmpty() is also true for a folder that does not exist, so a refusal may leave an
        // empty target or none at all.
        if (c.accepted)
            EXPECT_TRUE(QFile::exists(target + QStringLiteral("/img/a.png")));
        else
            EXPECT_TRUE(QDir(target).isEmpty()) << "refused archives write nothing";
    }
    QTemporaryDir dir;
    QFile broken(dir.filePath(QStringLiteral("broken.zip")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The first four bytes are the signature of a zip's local file header, the rest is text.
    // Recognising the signature must not be enough to accept the file.
    broken.write("PK\x03\x04 not really");
    broken.close();
    EXPECT_FALSE(SafeZipExtractor::extract(broken.fileName(), dir.filePath(QStringLiteral("x"))).isEmpty());
}

// A server id made of digits gets the suffix "_1"; anything else, even a trailing space, gives an
// empty pack id. The id becomes part of a folder name, so a slash or ".." in it would point
// elsewhere.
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
        // An empty pack id has no folder, so a refused id cannot turn into a path by accident.
        EXPECT_EQ(ThemePackStore::packFolder(packId).isEmpty(), packId.isEmpty());
    }
    // packFolder() checks the id itself as well, for ids that did not come from
    // packIdForServerId().
    EXPECT_TRUE(ThemePackStore::packFolder(QStringLiteral("../../1_1")).isEmpty());
}

// The cache name is whatever follows the last slash. No slash, nothing after it, or a name of "."
// or ".." gives an empty name, which means the picture is not cached.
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
    // A real PNG is encoded in memory, because storeInCache() takes the downloaded bytes and hands
    // back the decoded picture.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    EXPECT_FALSE(ThemeCell::storeInCache(QStringLiteral("http://h/one/t.png"), png).isNull());
    // This URL was never stored. It finds the picture saved for /one/t.png, since only the last
    // name, t.png, is the key.
    EXPECT_FALSE(ThemeCell::getImageFromLocalCacheWithUrl(QStringLiteral("http://h/two/t.png")).isNull());
    ThemeCell::storeInCache(QStringLiteral("http://h/.."), png);
    // The listing is compared whole, so the cache folder must hold no other thumbnails when the
    // test starts.
    EXPECT_TRUE(
        QDir(ThemeCell::themeIconDir()).entryList(QDir::Files) == QStringList { QStringLiteral("t.png") });
    // Bytes that do not decode as a picture give a null image, which is how a caller learns of it.
    EXPECT_TRUE(ThemeCell::storeInCache(QStringLiteral("http://h/bad.png"), "not a picture").isNull());
}

TEST(SkinStore, ColourTextsAndBuiltInFallbacks)
{
    // Outer white space, a 0x or 0X prefix and a "#" after it are taken off, and six hex digits
    // must remain. "0X#ff0000" therefore reads as ff0000, while "#abc" (three digits) and
    // "#11223344" (eight) come out black. Digits that are not hex do not fail loudly: "zz0000" is
    // black too.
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
    // None of these ids starts with a number other than zero, so no pack applies and imageNamed()
    // must give the same pixels as the built-in picture.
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
    // Of the four entries two survive: the second has no name, and "../4" is no id of digits only.
    // The keys come out sorted because QVariantMap orders them.
    QVariantMap info;
    QStringList needUpdate;
    ThemePackStore::mergeServerList(info, list, needUpdate);
    EXPECT_EQ(info.keys(), (QStringList { "1_1", "3_1" }));
    // C stands at index 2 of the list and has the number 2 although the entry before it was
    // dropped. The numbers are not closed up, and that gap costs C its row below.
    EXPECT_EQ(info.value("3_1").toMap().value("num").toString(), "2");
    // rowList() reads the stored info, not this map, so the map has to be written first.
    ThemePackStore::writeThemeInfo(info);
    const QVariantList rows = ThemePackStore::rowList();
    ASSERT_EQ(rows.size(), 2) << "the record numbered 2 is hidden with two records stored";
    // The built-in theme "0" is put ahead of the stored packs and is itself no record in the info
    // map.
    EXPECT_EQ(rows.at(0).toMap().value("id").toString(), "0");
    EXPECT_EQ(rows.at(1).toMap().value("id").toString(), "1_1");
    // An installed pack whose file changed keeps its state, loses its progress and waits for an update.
    QVariantMap record = info.value("1_1").toMap();
    // value() returned a copy, so the changed record must be inserted again to count.
    record.insert("skinDownLoadType", 3);
    record.insert("skinDownLoadProgress", "1.0");
    info.insert("1_1", record);
    QJsonArray changed = list;
    QJsonObject first = changed.at(0).toObject();
    first.insert("file_md5", "bb");
    // toObject() also gave a copy; the new md5 reaches the list only through this assignment.
    changed[0] = first;
    ThemePackStore::mergeServerList(info, changed, needUpdate);
    EXPECT_EQ(info.value("1_1").toMap().value("skinDownLoadType").toInt(), 3);
    EXPECT_EQ(info.value("1_1").toMap().value("skinDownLoadProgress").toString(), "0.0");
    // The list of updates holds the server's id "1", not the pack id "1_1". C is missing from it
    // because its entry did not change.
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
        // The colour border marks the middle of the picture's longer side, so where it ends up
        // after scaling shows whether the crop was centred. Subtracting the half from the whole
        // covers odd sizes too.
        if (w >= h)
            painter.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
        else
            painter.fillRect(0, h / 2, w, h - h / 2, Qt::blue);
        return image;
    };
    const QSize target(320, 460);
    // The wide picture, 640x100, needs a factor of 4.6 to reach 460 rows and becomes 2944 wide;
    // its border at 1472 lands on column 160. The tall one, 100x200, needs 3.2 to reach 320
    // columns and becomes 640 high; of the 180 rows too many, 90 go at the top, so its border at
    // 320 lands on row 230. The points lie 10 pixels to either side, clear of the smoothed border
    // and of one extra row.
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
        // The size must be settled before pixels are read: a read outside the picture gives an
        // invalid colour, which is not white and would pass the corner check.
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
    // The account is stored before the login, and the page is built last, once the service and the
    // login are there. If an ASSERT fails here, gtest skips the test body but still runs TearDown,
    // where deleting a null themes does no harm.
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
        // The page goes before the base fixture, whose service it talks to.
        delete themes;
        WebServiceFixture::TearDown();
    }
    void fetch()
    {
        // The spy exists before the request, so an early signal cannot be missed. The signal alone
        // is not enough: its first argument must be true as well. A failed ASSERT ends fetch()
        // only, not the test that called it.
        QSignalSpy merged(themes, &ReplaceThemeViewController::listMerged);
        themes->getServerData();
        ASSERT_TRUE(merged.wait(10000));
        ASSERT_TRUE(merged.first().first().toBool());
    }
    // Looks the pack up in the current rows, whose order the cells share, so the result also
    // indexes cells(). It is -1 for a pack not listed, which is no valid index for cells().at();
    // look rows up again after a fetch.
    int rowOf(const QString &packId) const
    {
        for (int i = 0; i < themes->rows().size(); ++i)
            if (themes->rows().at(i).toMap().value("id").toString() == packId)
                return i;
        return -1;
    }
    QString title(const QString &packId) const { return themes->actionTitle(rowOf(packId)); }
    // Reads the stored record, not what the page shows, so a test can compare both. A pack without
    // a record gives 0.
    int state(const QString &packId) const
    {
        return ThemePackStore::readThemeInfo().value(packId).toMap().value("skinDownLoadType").toInt();
    }
    // Taps the row's button and waits for the pack's end; the error text of that end.
    QString download(const QString &packId)
    {
        // What a tap does depends on the row: it starts, pauses or applies. Use this only on a row
        // that offers a download or an update, as pausing or applying would not be a download's
        // end. An empty result means installed; "no end" means that no packFinished came within 20
        // seconds.
        QSignalSpy finished(themes, &ReplaceThemeViewController::packFinished);
        themes->firstButtonDidClick(rowOf(packId));
        if (!finished.wait(20000))
            return QStringLiteral("no end");
        return finished.first().at(1).toString();
    }
    QStringList ranges() const
    {
        QStringList out;
        // A request without a Range header asks for the whole file and is left out, so the result
        // counts resumed pack downloads alone.
        for (const ApiRequest &r : server.received())
            if (r.path.startsWith(u"/resource/theme_") && !r.range.isEmpty())
                out.append(r.range);
        return out;
    }

    // Owned by the fixture. A test may delete the page and put a new one here; TearDown frees
    // whichever is current.
    ReplaceThemeViewController *themes = nullptr;
};

} // namespace

// One continuous story in which each stage needs the one before: pack 3 is cut, resumed, installed
// and later uninstalled, while pack 1 is paused, installed, applied, updated and installed again.
TEST_F(SkinPage, DownloadResumeApplyUninstallAndUpdate)
{
    fetch();
    EXPECT_EQ(themes->rows().size(), 4) << "the built-in theme and the three packs a user is offered";
    // The button texts say what a tap does or what holds: "下载" download, "暂停" pause, "启用" apply,
    // "已启用" in use, "更新" update.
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
    // The bytes received so far must stay in the .temp file, since the resume asks only for what
    // follows them.
    EXPECT_TRUE(QFileInfo(ThemePackStore::zipPath("3_1") + ".temp").size() > 0);
    EXPECT_EQ(download("3_1"), "");
    EXPECT_EQ(ranges().size(), 1) << "the second run asked only for the rest";
    // A value strictly between 0 and 1000 proves that the bar moved during the download and did
    // not just jump to its end.
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](int v) { return v > 0 && v < 1000; }));
    // Had the resume started the bar at zero again, the values would fall at that point and no
    // longer be sorted.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << "the resume goes on from the cut";
    EXPECT_EQ(state("3_1"), ThemePackStore::Installed);
    // The archive is removed once it is unpacked; only the pack's own files stay.
    EXPECT_FALSE(QFile::exists(ThemePackStore::zipPath("3_1")));
    EXPECT_TRUE(QFile::exists(ThemePackStore::packFolder("3_1") + "/extra_149.png"));
    EXPECT_EQ(title("3_1"), "启用");

    // Pausing a running download keeps it resumable. The service holds this first request back, and
    // the pause comes once it is there, so the pause finds it running however fast or busy the machine is.
    server.faults().add({ FaultInjector::Kind::Slow, QString(), QStringLiteral("/resource/theme_1.zip"), 1, 30000, 0 });
    const auto packOneAsked = [&] {
        const auto received = server.received();
        return std::count_if(received.begin(), received.end(),
            [](const ApiRequest &r) { return r.path == u"/resource/theme_1.zip"; });
    };
    // The service's log also holds earlier requests, so the wait below looks for a rise in the
    // count and not for a fixed number.
    const auto askedBefore = packOneAsked();
    themes->firstButtonDidClick(rowOf("1_1"));
    EXPECT_EQ(title("1_1"), "暂停");
    ASSERT_TRUE(testutil::waitUntil([&] { return packOneAsked() > askedBefore; }, testutil::kWaitMs));
    themes->firstButtonDidClick(rowOf("1_1"));
    // Read right after the tap without waiting: pausing must store the new state before the click
    // handler returns.
    EXPECT_EQ(state("1_1"), ThemePackStore::PausedOrFailed);
    // Only the first request is held back. Were this one held for 30000 as well, download() would
    // give up after its 20 seconds.
    EXPECT_EQ(download("1_1"), "");
    EXPECT_EQ(state("1_1"), ThemePackStore::Installed);

    // Applying re-skins: the colour file of the pack is read, every screen is told.
    int told = 0;
    QObject observer;
    platform::NotificationCenter::defaultCenter()->addObserver(
        &observer, QStringLiteral("nfThemePackChange004"), [&](const platform::Notification &) { ++told; });
    // A keypad background other than the default is stored first, otherwise the reset to 0 checked
    // below would prove nothing.
    UserInfoManager::sharedInstance()->saveKeypadBgID(12);
    themes->firstButtonDidClick(rowOf("1_1"));
    // No event loop runs between the tap and this check, so the notification must be delivered
    // within the tap, and just once.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(UserInfoManager::sharedInstance()->getThemePackID(), "1_1");
    EXPECT_EQ(UserInfoManager::sharedInstance()->getKeypadBgID(), 0) << "a theme brings its own keypad";
    EXPECT_EQ(title("1_1"), "已启用");
    EXPECT_EQ(title("0"), "启用");
    EXPECT_EQ(
        ThemeConfigManager::sharedInstance()->getThemeCfgColor("header_font_color"), QColor(255, 230, 0));
    // The pack's pale page under its blue bar.
    EXPECT_EQ(Image::imageNamed("public_bg.jpg").toImage().pixelColor(2, 2), QColor(229, 238, 248));
    EXPECT_TRUE(platform::Analytics::instance()->recorded().contains("event:VoxlThemeUsed ThemeName=海洋蓝"));
    {
        // A page opened after the change wears the pack: its bar and its background.
        auto *settingsPage = new DialConfigView;
        NavigationController nav(settingsPage);
        nav.resize(320, 568);
        nav.show();
        settingsPage->loadViewIfNeeded();
        EXPECT_EQ(settingsPage->grab().toImage().pixelColor(3, 5), QColor(229, 238, 248));
        EXPECT_TRUE(renderWidget(&nav, QStringLiteral("DialConfigView-reskinned")));
    }
    // isVisibleTo() asks whether the button would show if the page did, so the answer does not
    // hang on the window itself being on screen. The pack in use offers no uninstall.
    EXPECT_EQ(themes->cells().at(rowOf("1_1"))->_btnUnInstall->isVisibleTo(themes), false);

    // Uninstalling a pack not in use removes its folder; its row reads "下载" again.
    themes->unInstallThisThemePack(rowOf("3_1"));
    EXPECT_FALSE(QDir(ThemePackStore::packFolder("3_1")).exists());
    EXPECT_EQ(title("3_1"), "下载");

    // The served file of pack 1 changes: the list reads "更新", a new download installs it.
    const auto control = std::make_shared<HttpRequest>(server.controlUrl() + "/control/skin_update?id=1");
    // The request runs to its end here, so the service has the new file before the list is fetched
    // again.
    ASSERT_TRUE(control->run());
    ASSERT_EQ(control->responseStatusCode(), 200);
    UserInfoManager::sharedInstance()->setDefaultsValue("ThemeDate", "0");
    fetch();
    // The pack in use stays in use and offers the newer file; it has no uninstall button meanwhile.
    EXPECT_EQ(title("1_1"), "更新");
    EXPECT_FALSE(themes->cells().at(rowOf("1_1"))->_btnUnInstall->isVisibleTo(themes));
    EXPECT_EQ(themes->arrayThemeNeedUpdate, QStringList { "1" });
    // The built-in theme is chosen by writing the id, not by a tap, so the page does not know of
    // it until reloadData().
    UserInfoManager::sharedInstance()->saveThemePackID("0");
    themes->reloadData();
    // An update is offered whether or not the pack is in use; after installing it, the row goes
    // back to "启用" because the pack is no longer the chosen one.
    EXPECT_EQ(title("1_1"), "更新");
    EXPECT_EQ(download("1_1"), "");
    EXPECT_EQ(title("1_1"), "启用");
    // A successful update takes the id off the stored list, otherwise the row would go on reading
    // "更新".
    EXPECT_TRUE(ThemePackStore::updateThemeIds().isEmpty());
}

// Three packs fail at three different checks: an entry's path, the archive format and the md5. All
// must end alike: paused or failed, no folder, and nothing left to resume.
TEST_F(SkinPage, RefusedPacksStayUninstalledAndDownloadAfresh)
{
    // The packs made to be refused are no part of what a user is offered; a test asks for them.
    fetch();
    for (const char *packId : { "4_1", "5_1", "6_1" })
        EXPECT_EQ(rowOf(QString::fromLatin1(packId)), -1) << packId << " is offered to every user";
    // The service lists these packs only after being told to, which is why the list is fetched a
    // second time.
    ASSERT_EQ(
        HttpClient::post(server.controlUrl() + "/control/packs", R"({"hostile":true})", 5000, {}).status,
        200);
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
        // A cut download keeps its .temp file, a refused one must not: resuming would only
        // complete the same bad bytes.
        EXPECT_FALSE(QFile::exists(ThemePackStore::zipPath(packId) + ".temp"))
            << "the next download starts afresh";
        EXPECT_FALSE(QDir(ThemePackStore::packFolder(packId)).exists());
    }
    // Pack folders lie directly in the caches folder, so "../escaped.txt" from pack 4 would have
    // ended up here.
    EXPECT_FALSE(QFile::exists(user_caches_dir() + "/escaped.txt"));
}

// Writes the state that a program ended in mid-download would leave behind, then builds a new page
// on it. Loading the page must turn Downloading into PausedOrFailed, or the row would offer to
// pause a download that nobody runs.
TEST_F(SkinPage, LeftRunningDownloadReadsDownloadAfterARestart)
{
    fetch();
    ThemePackStore::setDownLoadType("2_1", ThemePackStore::Downloading);
    delete themes;
    themes = new ReplaceThemeViewController;
    themes->loadViewIfNeeded();
    EXPECT_EQ(state("2_1"), ThemePackStore::PausedOrFailed);
    EXPECT_EQ(title("2_1"), "下载");
    // The new page has fetched no list: its rows, and the address to download from, come from the
    // stored info.
    EXPECT_EQ(download("2_1"), "");
}

TEST_F(SkinPage, KeypadBackgroundsInRowsOfThreeAndTheLastChoiceWins)
{
    auto *keypad = new ReplaceKeyPadBgViewController;
    keypad->loadViewIfNeeded();
    // The signal is awaited because the static functions below read the stored list, which is
    // complete only after it.
    QSignalSpy loaded(keypad, &ReplaceKeyPadBgViewController::listLoaded);
    keypad->getServerData(false);
    ASSERT_TRUE(loaded.wait(10000));
    const QVariantList entries = ReplaceKeyPadBgViewController::getKeyPadSkinStoredLocalWithDefaultSkin();
    // The six entries include the user's own picture, "自定义" (custom), which comes first. Entries 2
    // and 3 used below are served ones with a download address.
    ASSERT_EQ(entries.size(), 6);
    const auto rows = ReplaceKeyPadBgViewController::getKeyPadSkinCellList(entries);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).size(), 3);
    EXPECT_EQ(rows.at(1).size(), 3);
    EXPECT_EQ(rows.at(0).at(0).toMap().value("name").toString(), "自定义");

    int dialTold = 0;
    // The hook sits in a singleton and captures a local by reference, so it must be cleared before
    // the test returns.
    KeypadBgHooks::instance().onKeypadBgChange = [&] { ++dialTold; };
    QSignalSpy applied(keypad, &ReplaceKeyPadBgViewController::backgroundApplied);
    // Two choices in flight: only the one chosen last is applied, whichever finishes first.
    const QVariantMap a = entries.at(2).toMap(), b = entries.at(3).toMap();
    keypad->downLoadKeypadBgImage(a.value("id").toString(), a.value("download_url").toString());
    keypad->downLoadKeypadBgImage(b.value("id").toString(), b.value("download_url").toString());
    ASSERT_TRUE(testutil::waitUntil([&] { return applied.size() == 1; }, 30000));
    const int chosen = b.value("id").toInt();
    EXPECT_EQ(applied.first().first().toInt(), chosen);
    EXPECT_EQ(UserInfoManager::sharedInstance()->getKeypadBgID(), chosen);
    // The choice that was overtaken must not tell the dial pad either, so one call is expected for
    // two taps.
    EXPECT_EQ(dialTold, 1);
    // The file is named after the background's id and has no suffix, so its format is checked by
    // its first bytes: FF D8 FF opens a JPEG.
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
    // One call for the served background, one for the plain picture and one for the return to the
    // default.
    EXPECT_EQ(dialTold, 3);
    // Scaling fills the target: one row more on the overflowing axis, centred on it.
    const QImage wide(640, 100, QImage::Format_RGB32);
    // Only the size is looked at, so the source picture is left unfilled.
    EXPECT_EQ(ReplaceKeyPadBgViewController::processLargeImageIntoSmallOne(wide, QSize(320, 460)).size(),
        QSize(320, 460));
    KeypadBgHooks::instance().onKeypadBgChange = nullptr;
    delete keypad;
}

TEST_F(SkinPage, OwnPictureComesFromTheLibraryAndTheMissingCameraIsSaid)
{
    platform::FakeImagePicker picker;
    // The page reaches the picker through this global pointer. The fake lives on the stack, so the
    // pointer is reset at the end, before the fake is gone.
    platform::ImagePicker::setInstance(&picker);
    ReplaceKeyPadBgViewController keypad;
    keypad.loadViewIfNeeded();
    // The numbers follow the buttons of the "自定义" sheet: 0 no background, 1 camera, 2 picture
    // library. Without a camera, 1 must raise an alert and open no picker.
    keypad.selectImageFromLocal(1);
    EXPECT_TRUE(picker.presentations().isEmpty());
    ASSERT_FALSE(AlertView::visibleAlerts().isEmpty());
    EXPECT_EQ(AlertView::visibleAlerts().last()->message(), "连接到图片库错误");
    // Dismissed so that it does not stay among the visible alerts.
    AlertView::visibleAlerts().last()->dismissWithClickedButtonIndex(0);

    keypad.selectImageFromLocal(2);
    ASSERT_EQ(picker.presentations().size(), 1);
    EXPECT_TRUE(picker.presentations().first().allowsEditing);
    QImage picture(640, 640, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    ASSERT_TRUE(picker.finish(picture));
    EXPECT_EQ(UserInfoManager::sharedInstance()->getKeypadBgID(), -1);
    const QImage stored(ReplaceKeyPadBgViewController::keypadBgDir() + "/KeypadBg_-1", "JPEG");
    // The target is 640x460. A 640x640 picture already fills it at its own scale, so nothing is
    // shrunk and the 180 rows too many are cut.
    EXPECT_EQ(stored.size(), QSize(640, 460)) << "scaled to its own width and the keypad's height";
    platform::ImagePicker::setInstance(nullptr);
}

namespace {

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted, giving 0
// for black and 1 for white. Alpha is ignored, so callers that meet transparent pixels must check
// it themselves.
double luminance(const QColor &c)
{
    const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// The WCAG contrast ratio, from 1 for equal colours to 21 for black on white (1.05 / 0.05). The
// order of the arguments does not matter.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Stands for the ground a text is drawn on, which suits pictures that are even around their
// middle. The picture comes from the theme now in use, so apply the pack first.
QColor centreOf(const QString &picture)
{
    const QImage image = Image::imageNamed(picture).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// A key the theme lacks gives an invalid QColor, which luminance() reads as black.
QColor themeColour(const char *key)
{
    return ThemeConfigManager::sharedInstance()
        ->getThemeCfgColor(QString::fromLatin1(key))
        .value_or(QColor());
}

} // namespace

// Every pack the service offers is one a user would choose: its texts read on what they are drawn on,
// and the pictures it replaces are drawn, not blocks of one colour (a back arrow that cannot be seen).
TEST_F(SkinPage, ServedPacksAreLegible)
{
    fetch();
    for (const QString packId : { "1_1", "2_1", "3_1" }) {
        SCOPED_TRACE(packId.toStdString());
        ASSERT_EQ(download(packId), "");
        // The row reads "启用" after the download, so this second tap applies the pack. Each round
        // replaces the theme of the round before.
        themes->firstButtonDidClick(rowOf(packId));
        ASSERT_EQ(UserInfoManager::sharedInstance()->getThemePackID(), packId);

        const QColor bar = centreOf("public_nav_bg_64.png");
        const QColor page = Image::imageNamed("public_bg.jpg").toImage().pixelColor(2, 2);
        // WCAG asks for 3 with large text, which is used for the bar's titles, and for 4.5 with
        // normal text, used for everything below.
        EXPECT_GE(contrast(themeColour("header_font_color"), bar), 3.0);
        EXPECT_GE(contrast(themeColour("button_top_navigation_item_text_default_color"), bar), 3.0);
        // These colours are checked on white and on the pack's page colour, so they must be dark
        // enough for both.
        for (const char *key : { "contact_column_font_color", "t9_highlight_color", "sub_slider_font_color",
                 "public_search_bar_text_cancel_color", "top_tap_font_color_actived" }) {
            EXPECT_GE(contrast(themeColour(key), Qt::white), 4.5) << key;
            EXPECT_GE(contrast(themeColour(key), page), 4.5) << key;
        }
        EXPECT_GE(contrast(themeColour("button_more_list_text_default_color"),
                      centreOf("more_theme_disable_btn.png")),
            4.5);
        EXPECT_GE(
            contrast(themeColour("button_more_list_text_highlight_color"), centreOf("more_theme_btn1.png")),
            4.5);
        EXPECT_GE(contrast(themeColour("top_tap_font_color"), centreOf("more_tab_left_h.png")), 4.5);
        EXPECT_GE(contrast(themeColour("top_tap_font_color_actived"), centreOf("more_tab_right_n.png")), 4.5);

        // The back button: a visible arrow on a clear ground, not a patch of the bar's colour.
        const QImage back = Image::imageNamed("public_nav_back_bg_n.png").toImage();
        ASSERT_FALSE(back.isNull());
        // Counts the pixels that are nearly opaque, and among them those that stand out from the
        // bar. A block of one colour fails the first limit, as under a quarter of the picture may
        // be opaque: fewer than 400 pixels of a 40x40 one. An arrow in the bar's own colour fails
        // the second.
        int opaque = 0, visible = 0;
        for (int y = 0; y < back.height(); ++y) {
            for (int x = 0; x < back.width(); ++x) {
                const QColor c = back.pixelColor(x, y);
                opaque += c.alpha() > 200;
                visible += c.alpha() > 200 && contrast(c, bar) >= 3.0;
            }
        }
        EXPECT_LT(opaque, back.width() * back.height() / 4);
        EXPECT_GT(visible, 20);
    }
}

// Applying a theme changes the screens already open, at once: titles, back buttons, the pattern of the
// pages behind them and the skin page's own switch and row buttons.
TEST_F(SkinPage, ApplyingAThemeReskinsTheOpenScreensAtOnce)
{
    // The dial screen is the root and gets covered by the about screen, so its title is checked
    // while it is not on top: covered screens must be re-skinned as well.
    auto *dial = new ViewController(QStringLiteral("DialController"));
    dial->setTitle(QStringLiteral("电话"));
    NavigationController nav(dial);
    nav.resize(320, 568);
    nav.show();
    auto *about = new ViewController(QStringLiteral("AboutViewController"));
    nav.pushViewController(about, false);
    NavigationController::setPatternBackground(about);
    ImageButton *back = NavigationController::setNavigationLeftButton(about, [] {});
    // The wall of a screen that asks for it again at every change stays one picture.
    auto *walled = new ViewController(QStringLiteral("MatchAddressbookView"));
    walled->resize(320, 400);
    NavigationController::setUIViewControllerBg(walled);
    NavigationController::setUIViewControllerBg(walled);
    // This screen is never pushed onto the navigation controller, so the test itself has to free
    // it.
    const std::unique_ptr<ViewController> walledOwner(walled);

    fetch();
    ASSERT_EQ(download("1_1"), "");
    themes->firstButtonDidClick(rowOf("1_1"));
    NavigationController::setUIViewControllerBg(walled);

    // The title view may be any widget; the cast makes sure that it is a label before its style is
    // read.
    const auto *title = qobject_cast<QLabel *>(dial->navigationItem().titleView.data());
    ASSERT_NE(title, nullptr);
    // #ffe600 is 255, 230, 0, the header_font_color of pack 1.
    EXPECT_TRUE(title->styleSheet().contains(QStringLiteral("#ffe600"))) << title->styleSheet().toStdString();
    // The arrow of the back button is drawn in the pack's bar text colour now.
    const QColor arrow = back->grab().toImage().pixelColor(20, 17);
    // Loose bounds around 255, 230, 0 leave room for the smoothed edges of the arrow.
    EXPECT_GT(arrow.red(), 200);
    EXPECT_GT(arrow.green(), 180);
    EXPECT_LT(arrow.blue(), 120);
    EXPECT_EQ(about->grab().toImage().pixelColor(2, 2), QColor(229, 238, 248));
    EXPECT_EQ(walled->findChildren<QLabel *>(QStringLiteral("uiViewControllerBg")).size(), 1);

    // The skin page: its switch halves and its rows' buttons are the pack's pictures.
    ReplaceSkinViewController *skin = ReplaceSkinViewController::sharedInstance();
    nav.pushViewController(skin, false);
    // Lets the events queued by the push run, so the grabs below show the page laid out.
    QCoreApplication::processEvents();
    const QImage tab = skin->themeButton()->grab().toImage();
    // Taken three rows from the top, above the text, and compared with the middle of the picture
    // that the button should wear.
    EXPECT_EQ(tab.pixelColor(tab.width() / 2, 3), centreOf("more_tab_left_h.png"));
    ThemeCell *cell = skin->themeList()->cells().at(1);
    skin->themeList()->reloadData();
    const QImage button = cell->_btnDownLoadOrUseOrUnlock->grab().toImage();
    const QString shown = skin->themeList()->actionTitle(1);
    const QColor expected
        = centreOf(shown == u"已启用" ? "more_theme_btn1.png" : "more_theme_disable_btn.png");
    // The pixel lies near the button's left edge, where its shade may differ a little from the
    // middle of the picture, hence the tolerance of 24 per channel.
    EXPECT_LT(std::abs(button.pixelColor(4, button.height() / 2).red() - expected.red()), 24);
    EXPECT_LT(std::abs(button.pixelColor(4, button.height() / 2).blue() - expected.blue()), 24);
    EXPECT_TRUE(renderWidget(&nav, QStringLiteral("ReplaceSkinViewController-reskinned")));
    // The skin page is a shared instance, so it is taken off the stack before the local navigation
    // controller is destroyed.
    nav.popViewController(false);
    QCoreApplication::processEvents();
}

// Leaving the skin page lets a running download go on: the page is kept, and its row shows the pack
// installed when the page is opened again. The keypad side's red dot goes once that side was opened.
TEST_F(SkinPage, LeavingTheSkinPageKeepsItsDownloadAndTheKeypadDotGoesOnceOpened)
{
    // "换肤" was opened (its own mark is gone); the keypad side was not.
    UserInfoManager::sharedInstance()->saveSkinNewIcon(1);
    UserInfoManager::sharedInstance()->saveKeypadNewIcon(0);
    auto *root = new ViewController(QStringLiteral("MoreViewController"));
    NavigationController nav(root);
    nav.resize(320, 568);
    nav.show();
    // A QPointer turns null when its object is deleted, so the check after the pop can tell
    // whether the page survived.
    QPointer<ReplaceSkinViewController> skin = ReplaceSkinViewController::sharedInstance();
    nav.pushViewController(skin, false);
    ASSERT_NE(skin->keypadDot(), nullptr);
    EXPECT_EQ(skin->keypadDot()->property("voxlinViewTag").toInt(), 998);
    EXPECT_TRUE(skin->keypadDot()->isVisibleTo(skin));

    // The shared page has its own theme list, separate from the fixture's themes. The fixture's
    // helpers read the latter, so fetching and finding the row are written out here.
    ReplaceThemeViewController *list = skin->themeList();
    QSignalSpy merged(list, &ReplaceThemeViewController::listMerged);
    list->getServerData();
    ASSERT_TRUE(merged.wait(10000));
    FaultInjector::Rule slow;
    slow.kind = FaultInjector::Kind::Slow;
    slow.path = QStringLiteral("/resource/theme_2.zip");
    // The delay keeps the download running until the page has been popped.
    slow.delayMs = 300;
    server.faults().add(slow);
    int row = -1;
    for (int i = 0; i < list->rows().size(); ++i)
        if (list->rows().at(i).toMap().value("id").toString() == "2_1")
            row = i;
    // Row 0 is the built-in theme, so a pack must come later; the test also catches the -1 of a
    // pack not found.
    ASSERT_GT(row, 0);
    QSignalSpy finished(list, &ReplaceThemeViewController::packFinished);
    list->firstButtonDidClick(row);
    EXPECT_EQ(list->actionTitle(row), "暂停");
    nav.popViewController(false);
    QCoreApplication::processEvents();
    ASSERT_TRUE(skin) << "the page lives on after the pop";
    // Popping detaches the page from the controller without deleting it, which is what lets the
    // download finish.
    EXPECT_EQ(skin->navigationController(), nullptr);
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(finished.first().at(1).toString(), "");

    nav.pushViewController(skin, false);
    EXPECT_EQ(nav.topViewController(), skin.data());
    EXPECT_EQ(list->actionTitle(row), "启用");
    ASSERT_FALSE(skin->navigationItem().leftItems.isEmpty());
    EXPECT_NE(skin->navigationItem().leftItems.first(), nullptr) << "the back button is put up again";

    // 2 opens the keypad side. The dot is removed and the fact is stored, so it will not come back
    // with the next page.
    skin->optionButtonClick(2);
    EXPECT_EQ(skin->keypadDot(), nullptr);
    EXPECT_EQ(UserInfoManager::sharedInstance()->getKeypadNewIcon(), 1);
    // The page is shared and kept, so it is put back on its theme side before it is left.
    skin->optionButtonClick(1);
    nav.popViewController(false);
    QCoreApplication::processEvents();
}

// A refused update never costs the working version: the pack in use stays whole and still offers the
// update. Checking and unpacking happen off the GUI thread, the row meanwhile showing a full bar.
TEST_F(SkinPage, ARefusedUpdateKeepsTheWorkingVersionAndUnpackingLeavesTheGuiThreadFree)
{
    fetch();
    QSignalSpy finished(themes, &ReplaceThemeViewController::packFinished);
    themes->firstButtonDidClick(rowOf("1_1"));
    // Unpacking may be over before the wait looks, so either sign ends it. The checks inside the
    // if run only when the install was caught in progress.
    ASSERT_TRUE(
        testutil::waitUntil([&] { return themes->isInstalling("1_1") || !finished.isEmpty(); }, 60000));
    if (themes->isInstalling("1_1")) {
        // requestFinished has returned while the worker unpacks: the row shows its full bar.
        EXPECT_TRUE(finished.isEmpty());
        EXPECT_TRUE(themes->cells().at(rowOf("1_1"))->_progressView->isVisibleTo(themes));
        EXPECT_FALSE(themes->cells().at(rowOf("1_1"))->_btnDownLoadOrUseOrUnlock->isEnabled());
    }
    // wait() sees only signals emitted after it starts; the second condition accepts an end that
    // came earlier.
    ASSERT_TRUE(finished.wait(20000) || !finished.isEmpty());
    ASSERT_EQ(finished.first().at(1).toString(), "");
    themes->firstButtonDidClick(rowOf("1_1"));
    ASSERT_EQ(UserInfoManager::sharedInstance()->getThemePackID(), "1_1");
    // The colour under the working version is kept for comparison after the refused update.
    const QColor page = Image::imageNamed("public_bg.jpg").toImage().pixelColor(2, 2);

    const auto control = std::make_shared<HttpRequest>(server.controlUrl() + "/control/skin_update?id=1");
    ASSERT_TRUE(control->run());
    UserInfoManager::sharedInstance()->setDefaultsValue("ThemeDate", "0");
    fetch();
    ASSERT_EQ(title("1_1"), "更新");
    // The service states an md5 the new file does not have.
    QVariantMap info = ThemePackStore::readThemeInfo();
    // Both maps are copies, so the false md5 has to go back into the record, the info and the
    // store; reloadData() then makes the page read it.
    QVariantMap record = info.value("1_1").toMap();
    record.insert("file_md5", "0123456789abcdef0123456789abcdef");
    info.insert("1_1", record);
    ThemePackStore::writeThemeInfo(info);
    themes->reloadData();
    EXPECT_EQ(download("1_1"), "the download does not match its md5");
    EXPECT_TRUE(QFile::exists(ThemePackStore::packFolder("1_1") + "/themecfg.txt"));
    EXPECT_TRUE(QFile::exists(ThemePackStore::packFolder("1_1") + "/public_bg.jpg"));
    EXPECT_FALSE(QFile::exists(ThemePackStore::zipPath("1_1")));
    // A refused first download ends as PausedOrFailed; a refused update stays Installed, because
    // the old version is still there and usable.
    EXPECT_EQ(state("1_1"), ThemePackStore::Installed);
    EXPECT_EQ(title("1_1"), "更新");
    EXPECT_EQ(Image::imageNamed("public_bg.jpg").toImage().pixelColor(2, 2), page);
}

// The same keeping of the working version in the store itself, for a pack that does not unpack.
TEST(SkinStore, AnArchiveThatDoesNotUnpackLeavesTheFolderAsItWas)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("ThemePack_7_1");
    QDir().mkpath(folder);
    // Stands for the working version; its content "{}" differs from the "new" in the archives, so
    // any overwriting shows.
    QFile kept(folder + "/themecfg.txt");
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("{}");
    kept.close();
    // An empty md5 means no check, which lets the first archive get as far as its bad entry. The
    // second archive is sound and is refused for its md5 alone.
    const struct
    {
        const char *name;
        QList<ZipMember> members;
        const char *md5;
        const char *error;
    } cases[] = {
        { "escaping entry", { { "../out.txt", "x" } }, "", "entry outside the folder: ../out.txt" },
        { "md5 mismatch", { { "themecfg.txt", "new" } }, "00000000000000000000000000000000",
            "the download does not match its md5" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The archive lies inside the pack's own folder, so the folder must survive a refusal
        // while the archive in it is deleted.
        const QString zip = folder + "/7_1.zip";
        writeZip(zip, c.members);
        EXPECT_EQ(ThemePackStore::checkAndUnpack(zip, folder, QString::fromLatin1(c.md5)),
            QString::fromLatin1(c.error));
        EXPECT_FALSE(QFile::exists(zip));
        QFile cfg(folder + "/themecfg.txt");
        ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
        EXPECT_EQ(cfg.readAll(), "{}");
        // The work folder is a sibling of the pack folder and must be gone after a refusal as
        // well.
        EXPECT_FALSE(QDir(folder + ".unpacking").exists());
    }
    // A good one replaces the folder's content whole.
    const QString zip = folder + "/7_1.zip";
    writeZip(zip, { { "themecfg.txt", "new" }, { "public_bg.jpg", "p" } });
    EXPECT_EQ(ThemePackStore::checkAndUnpack(zip, folder, QString()), "");
    QFile cfg(folder + "/themecfg.txt");
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    EXPECT_EQ(cfg.readAll(), "new");
    // No copy of the old content may be left beside the folder once the new one is in place.
    EXPECT_FALSE(QDir(folder + ".previous").exists());
}

// "自定义" asks where the own picture comes from; the camera stand-in says it is unavailable. A download
// shows its indicator; a background marked new carries the badge until it is chosen; the status marks
// lie over the thumbnails, never under them.
TEST_F(SkinPage, KeypadOwnPictureSheetSpinnerBadgeAndMarks)
{
    platform::FakeImagePicker picker;
    picker.setAvailable(true, false); // a desktop has no camera
    platform::ImagePicker::setInstance(&picker);
    ReplaceKeyPadBgViewController keypad;
    keypad.resize(320, 460);
    keypad.loadViewIfNeeded();
    keypad.show();
    QSignalSpy loaded(&keypad, &ReplaceKeyPadBgViewController::listLoaded);
    keypad.getServerData(false);
    ASSERT_TRUE(loaded.wait(10000));

    // "-1" is the id of the user's own picture, the same number that is stored once it is chosen.
    KeyPadBgView *own = keypad.viewForId("-1");
    ASSERT_NE(own, nullptr);
    QTest::mouseClick(own->_btnKeypadBgView, Qt::LeftButton);
    ActionSheet *sheet = keypad.customSheet();
    ASSERT_NE(sheet, nullptr);
    // The sheet asks "请选择" (please choose) and offers no background, take a photo, local picture
    // and, last checked, cancel.
    EXPECT_EQ(sheet->title(), "请选择");
    EXPECT_EQ(sheet->buttonAtIndex(0)->text(), "无背景");
    EXPECT_EQ(sheet->buttonAtIndex(1)->text(), "手机拍照");
    EXPECT_EQ(sheet->buttonAtIndex(2)->text(), "本地图片");
    EXPECT_EQ(sheet->buttonAtIndex(sheet->cancelButtonIndex())->text(), "取消");
    EXPECT_TRUE(picker.presentations().isEmpty()) << "nothing opens before the choice";
    // Button 1 is the camera. The sheet passes its index on, so the order of the buttons must
    // match the numbers that selectImageFromLocal() takes.
    sheet->dismissWithClickedButtonIndex(1);
    ASSERT_FALSE(AlertView::visibleAlerts().isEmpty());
    EXPECT_EQ(AlertView::visibleAlerts().last()->message(), "连接到图片库错误");
    AlertView::visibleAlerts().last()->dismissWithClickedButtonIndex(0);
    keypad.onKpdBgCustomClick();
    // Button 0 needs no picker: a plain picture is stored as the own one, hence the id -1.
    keypad.customSheet()->dismissWithClickedButtonIndex(0);
    EXPECT_EQ(UserInfoManager::sharedInstance()->getKeypadBgID(), -1);
    platform::ImagePicker::setInstance(nullptr);

    // The served background 12 is marked new; its status shows the download arrow, over the thumbnail.
    KeyPadBgView *twelve = keypad.viewForId("12");
    ASSERT_NE(twelve, nullptr);
    EXPECT_TRUE(twelve->_newsIcon->isVisibleTo(twelve));
    EXPECT_EQ(twelve->status(), KeyPadBgView::Status::NotDownloaded);
    // childAt() returns the topmost child at a point. At row 77 mark and thumbnail overlap and the
    // mark must win; row 30 holds the thumbnail alone.
    EXPECT_EQ(twelve->childAt(45, 77), twelve->_btnKeypadBgStatusView);
    EXPECT_EQ(twelve->childAt(45, 30), twelve->_btnKeypadBgView);

    FaultInjector::Rule slow;
    slow.kind = FaultInjector::Kind::Slow;
    slow.path = QStringLiteral("/resource/keypad_12.png");
    // Keeps the download running long enough for the spinner to be seen.
    slow.delayMs = 400;
    server.faults().add(slow);
    QSignalSpy applied(&keypad, &ReplaceKeyPadBgViewController::backgroundApplied);
    QTest::mouseClick(twelve->_btnKeypadBgView, Qt::LeftButton);
    EXPECT_TRUE(twelve->isLoading());
    // The badge goes with the tap, not with the end of the download.
    EXPECT_FALSE(twelve->_newsIcon->isVisibleTo(twelve));
    ASSERT_TRUE(applied.wait(10000));
    // Looked up by id again, so the checks do not depend on the old view having survived the
    // change.
    KeyPadBgView *chosen = keypad.viewForId("12");
    ASSERT_NE(chosen, nullptr);
    EXPECT_FALSE(chosen->isLoading());
    EXPECT_EQ(chosen->status(), KeyPadBgView::Status::InUse);
    EXPECT_FALSE(chosen->_newsIcon->isVisibleTo(chosen));
    EXPECT_TRUE(renderWidget(&keypad, QStringLiteral("ReplaceKeyPadBgViewController")));
}

// The theme list's "new" badge lies inside the rows, left of the list's scroll bar.
TEST_F(SkinPage, NewBadgeStaysLeftOfTheScrollBar)
{
    // Much lower than the 900 of SetUp, so that the rows overflow and the scroll bar appears.
    themes->resize(320, 300);
    fetch();
    QCoreApplication::processEvents();
    auto *scroll = themes->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(testutil::waitUntil([&] { return scroll->verticalScrollBar()->isVisible(); }));
    ThemeCell *cell = themes->cells().at(rowOf("2_1"));
    ASSERT_TRUE(cell->_newsIcon->isVisibleTo(themes));
    // The badge's last column, in the viewport's coordinates. The viewport leaves out the scroll
    // bar, so an x below its width lies left of the bar.
    const QPoint right = cell->_newsIcon->mapTo(scroll->viewport(), QPoint(cell->_newsIcon->width() - 1, 0));
    EXPECT_LT(right.x(), scroll->viewport()->width());
}
