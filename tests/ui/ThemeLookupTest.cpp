#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmapCache>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include "platform/Dispatch.h"
#include "ui/Image.h"
#include "ui/ThemeConfigManager.h"

namespace {

void writePng(const QString &path, QColor color)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path, "PNG"));
}

QColor centrePixel(const QPixmap &pixmap)
{
    return pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
}

class ThemeLookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings = UserInfoManager::sharedInstance();
        settings->saveName("13800000001", "x");
    }
    UserInfoManager *settings = nullptr;
};

} // namespace

TEST_F(ThemeLookup, ThemePackImagesReplaceBuiltInOnesByExactName)
{
    settings->saveThemePackID("12_1");
    writePng(user_caches_dir() + "/ThemePack_12_1/dial_call_go.png", Qt::red);
    EXPECT_EQ(centrePixel(Image::imageNamed("dial_call_go.png")), QColor(Qt::red));
    EXPECT_TRUE(Image::imageNamed("no_such_picture.png").isNull());
    // Names can never reach outside the pack folder.
    writePng(user_caches_dir() + "/outside.png", Qt::blue);
    EXPECT_TRUE(Image::imageNamed("../outside.png").isNull());

    for (const char *id : { "0", "", "0_1" }) {
        settings->saveThemePackID(id);
        EXPECT_TRUE(Image::imageNamed("dial_call_go.png").isNull()
            || centrePixel(Image::imageNamed("dial_call_go.png")) != QColor(Qt::red))
            << id;
    }
}

// Rows ask for their pictures on every paint, so a pack's pictures are kept once read; an update of the
// pack (unpacked into a new folder that replaces the old one) is read again.
TEST_F(ThemeLookup, AnUpdatedPackIsReadAgain)
{
    settings->saveThemePackID("14");
    const QString folder = user_caches_dir() + "/ThemePack_14";
    writePng(folder + "/dial_call_go.png", Qt::red);
    EXPECT_EQ(centrePixel(Image::imageNamed("dial_call_go.png")), QColor(Qt::red));
    EXPECT_TRUE(Image::imageNamed("no_such_picture.png").isNull());
    EXPECT_EQ(centrePixel(Image::imageNamed("dial_call_go.png")), QColor(Qt::red)) << "kept";

    const auto before = std::filesystem::last_write_time(folder.toStdString());
    writePng(folder + ".unpacking/dial_call_go.png", Qt::green);
    writePng(folder + ".unpacking/no_such_picture.png", Qt::blue);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir().rename(folder + ".unpacking", folder));
    // The new folder's time as an unpack a second later gives it.
    std::filesystem::last_write_time(folder.toStdString(), before + std::chrono::seconds(1));
    EXPECT_EQ(centrePixel(Image::imageNamed("dial_call_go.png")), QColor(Qt::green));
    EXPECT_EQ(centrePixel(Image::imageNamed("no_such_picture.png")), QColor(Qt::blue))
        << "a picture the old pack lacked";
}

TEST_F(ThemeLookup, KeypadBackgroundFallsBackToTheNamedImage)
{
    settings->saveThemePackID("3");
    writePng(user_caches_dir() + "/ThemePack_3/dial_number_big_bg.png", Qt::green);
    writePng(Image::keypadBgDir() + "/KeypadBg_-1", Qt::yellow);
    const struct
    {
        int bgId;
        QColor expected;
    } cases[] = { { 0, Qt::green }, { 7, Qt::green }, { -1, Qt::yellow } };
    for (const auto &c : cases) {
        settings->saveKeypadBgID(c.bgId);
        EXPECT_EQ(centrePixel(Image::kpdBgImageNamed("dial_number_big_bg.png")), c.expected) << c.bgId;
    }
}

TEST_F(ThemeLookup, ColoursComeOnlyFromAnInstalledPack)
{
    auto *theme = ThemeConfigManager::sharedInstance();
    testutil::writeFile(user_caches_dir() + "/ThemePack_0_1/themecfg.txt",
        R"({"theme": {"header_font_color": "#10a0FF", "empty": "", "number": 5}})");
    testutil::writeFile(
        user_caches_dir() + "/ThemePack_9/themecfg.txt", R"({"theme": {"header_font_color": "0x000001"}})");

    settings->saveThemePackID("0");
    EXPECT_FALSE(theme->getThemeCfgColor("header_font_color"));

    // "0_1" reads as 0 for images but is still a pack for colours.
    settings->saveThemePackID("0_1");
    EXPECT_EQ(theme->getThemeCfgColor("header_font_color"), QColor(0x10, 0xA0, 0xFF));
    EXPECT_FALSE(theme->getThemeCfgColor("empty"));
    EXPECT_FALSE(theme->getThemeCfgColor("number"));
    EXPECT_FALSE(theme->getThemeCfgColor("missing"));

    // The parsed file is kept until the applier asks for a reload.
    settings->saveThemePackID("9");
    EXPECT_EQ(theme->getThemeCfgColor("header_font_color"), QColor(0x10, 0xA0, 0xFF));
    theme->setThemeCfgColor();
    EXPECT_EQ(theme->getThemeCfgColor("header_font_color"), QColor(0, 0, 1));
}

TEST_F(ThemeLookup, ColoursFollowTheUserWhoSignsIn)
{
    auto *theme = ThemeConfigManager::sharedInstance();
    const struct
    {
        const char *user;
        const char *colour;
    } users[] = { { "13800000001", "#ff0000" }, { "13800000002", "#0000ff" }, { "13800000001", "#ff0000" } };
    for (const auto &u : users) {
        settings->saveName(u.user, "x");
        settings->saveThemePackID("7");
        testutil::writeFile(user_caches_dir() + "/ThemePack_7/themecfg.txt",
            QStringLiteral(R"({"theme": {"header_font_color": "%1"}})").arg(u.colour).toUtf8());
    }
    theme->setThemeCfgColor();
    for (const auto &u : users) {
        // Signing in stores the user's name; nobody asks the colour store to reload.
        settings->saveName(u.user, "x");
        EXPECT_EQ(theme->getThemeCfgColor("header_font_color"), QColor(u.colour)) << u.user;
    }
}

TEST_F(ThemeLookup, PackIdsThatAreNotPlainNamesNameNoFolder)
{
    // What an id with a path in it would reach: a folder beside the user's caches.
    QDir().mkpath(user_caches_dir() + "/ThemePack_1");
    const QString outside = caches_dir() + "/elsewhere";
    writePng(outside + "/dial_call_go.png", Qt::red);
    testutil::writeFile(outside + "/themecfg.txt", R"({"theme": {"header_font_color": "#ff0000"}})");
    auto *theme = ThemeConfigManager::sharedInstance();
    for (const char *id : { "1/../../elsewhere", "1/../..", "../elsewhere", "5 6", "5\n", "版本1" }) {
        settings->saveThemePackID(id);
        settings->saveKeytoneID(id);
        theme->setThemeCfgColor();
        EXPECT_TRUE(Image::themePackWorkDir().isEmpty()) << id;
        EXPECT_TRUE(Image::keytoneWorkDir().isEmpty()) << id;
        EXPECT_FALSE(theme->getThemeCfgColor("header_font_color")) << id;
        const QPixmap picture = Image::imageNamed("dial_call_go.png");
        EXPECT_TRUE(picture.isNull() || centrePixel(picture) != QColor(Qt::red)) << id;
    }
    for (const char *id : { "12_1", "Summer-2", "0" }) {
        settings->saveThemePackID(id);
        settings->saveKeytoneID(id);
        EXPECT_EQ(Image::themePackWorkDir(), user_caches_dir() + "/ThemePack_" + id);
        EXPECT_EQ(Image::keytoneWorkDir(), user_caches_dir() + "/KeytonePack_" + id);
    }
    EXPECT_TRUE(Image::isValidPackId("a_B-9"));
    EXPECT_FALSE(Image::isValidPackId(""));
    EXPECT_FALSE(Image::isValidPackId(QString(65, u'1')));
}

TEST_F(ThemeLookup, MalformedColourFilesAnswerNothing)
{
    auto *theme = ThemeConfigManager::sharedInstance();
    settings->saveThemePackID("4");
    for (const char *content :
        { "not json", "[1]", R"({"theme": []})", R"({"theme": {}})", R"({"other": {}})" }) {
        testutil::writeFile(user_caches_dir() + "/ThemePack_4/themecfg.txt", content);
        theme->setThemeCfgColor();
        EXPECT_FALSE(theme->getThemeCfgColor("header_font_color")) << content;
    }
}

TEST(ThemeConfigManager, HexColourTexts)
{
    const struct
    {
        const char *text;
        QColor colour;
    } cases[] = {
        { "#1A2b3C", QColor(0x1A, 0x2B, 0x3C) },
        { "0x1a2b3c", QColor(0x1A, 0x2B, 0x3C) },
        { "0X1A2B3C", QColor(0x1A, 0x2B, 0x3C) },
        { " 1a2b3c\n", QColor(0x1A, 0x2B, 0x3C) },
        { "0x#1a2b3c", QColor(0x1A, 0x2B, 0x3C) },
        { "0x123", Qt::black },
        { "#12345", Qt::black },
        { "1234567", Qt::black },
        { "#GG0000", Qt::black },
        { "", Qt::black },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ThemeConfigManager::hexStringToColor(c.text), c.colour) << c.text;
}

TEST(ThemeConfigManager, LeadingIntegerReading)
{
    const struct
    {
        const char *text;
        int value;
    } cases[] = { { "12_1", 12 }, { "0_1", 0 }, { "", 0 }, { "abc", 0 }, { "-3x", -3 }, { " 7", 7 } };
    for (const auto &c : cases)
        EXPECT_EQ(leading_int_value(c.text), c.value) << c.text;
}

// Where the pictures go for a look by eye.
static QString renderPath(const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../renders");
    QDir().mkpath(folder);
    return QDir(folder).absoluteFilePath(QStringLiteral("picture_") + name + QStringLiteral(".png"));
}

// Screens ask for the double-density pictures by their "@2x" names; one scalable drawing answers them,
// at the phone's full size for the one-time guides.
TEST(BuiltInImages, DoubleDensityNamesFindTheirDrawing)
{
    struct Case
    {
        const char *name;
        QSize points;
    };
    const Case cases[] = {
        { "contact_user_guide_1@2x.png", { 320, 568 } },
        { "contact_user_guide_3@2x.png", { 320, 568 } },
        { "contact_user_guide_6@2x.png", { 320, 568 } },
        { "contact_user_guide_7@2x.png", { 320, 568 } },
        { "contact_prompt_icon.png", { 60, 60 } },
        { "contact_set_flow_chart.png", { 240, 160 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QPixmap picture = Image::builtinImageNamed(QString::fromLatin1(c.name));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.deviceIndependentSize().toSize(), c.points);
        EXPECT_TRUE(picture.save(renderPath(QString::fromLatin1(c.name).section(u'@', 0, 0).section(u'.', 0, 0))));
    }
    EXPECT_TRUE(Image::builtinImageNamed(QStringLiteral("no_such_picture@2x.png")).isNull());
}

namespace {
QStringList g_imageWarnings;
void collectImageWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_imageWarnings.append(message);
}
} // namespace

// Every shipped picture decodes, and without a warning: a drawing element the renderer cannot read is
// left out of the picture (a gradient it skips leaves an empty glow), and only a warning says so.
TEST(BuiltInImages, EveryShippedPictureLoadsWithoutAWarning)
{
    const QStringList names = QDir(QStringLiteral(":/images")).entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    // A picture already cached would not be decoded again, and so would not warn.
    QPixmapCache::clear();
    QStringList failures;
    for (const QString &name : names) {
        g_imageWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectImageWarning);
        const QPixmap picture = Image::builtinImageNamed(name);
        qInstallMessageHandler(previous);
        if (picture.isNull())
            failures << name + QStringLiteral(": no picture");
        for (const QString &warning : std::as_const(g_imageWarnings))
            failures << name + QStringLiteral(": ") + warning;
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

// A picture handed to a worker that has not started on it yet is drawn by the GUI thread that asks for it,
// without waiting for the worker (which may be stuck behind other work); the worker's own pictures reach
// the cache drawn as the GUI thread would draw them.
TEST(BuiltInImages, APictureAskedForBeforeItsWorkerStartsIsDrawnByTheAskerAndTheRestArriveAlike)
{
    const QString asked = QStringLiteral("dial_number_1_n.png");
    const QString left = QStringLiteral("dial_call_go.png");
    QPixmapCache::clear();
    const QImage askedAlone = Image::builtinImageNamed(asked).toImage();
    const QImage leftAlone = Image::builtinImageNamed(left).toImage();
    ASSERT_FALSE(askedAlone.isNull());
    ASSERT_FALSE(leftAlone.isNull());
    QPixmapCache::clear();

    platform::SerialQueue queue(QStringLiteral("test.prefetch"));
    std::promise<void> gate;
    queue.async([opened = gate.get_future().share()] { opened.wait(); });
    Image::prefetchBuiltinImages({ asked, left }, queue);

    EXPECT_EQ(Image::builtinImageNamed(asked).toImage(), askedAlone);
    gate.set_value();
    ASSERT_TRUE(queue.waitForQueued(10000));
    // The worker's picture arrives through the GUI thread's queue.
    QCoreApplication::processEvents();
    EXPECT_EQ(Image::builtinImageNamed(left).toImage(), leftAlone);
    EXPECT_EQ(Image::builtinImageNamed(asked).toImage(), askedAlone);
}
