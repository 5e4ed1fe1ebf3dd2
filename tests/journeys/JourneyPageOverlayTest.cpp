// Alerts raised over a web page, in the voxlin executable on a real X display (Xvfb), clicked and typed at
// through the display itself: there the page is a window of the page helper's inside the app's, and only
// what the display shows and where its clicks land tell whether an alert over the page can be answered.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QProcess>

#include <optional>

#include "AppFixture.h"
#include "support/HangWatchdog.h"

namespace {

// Two page loads and a sign-in; under a loaded build a page helper's cold start alone took seconds.
const bool kAllowance = testutil::HangWatchdog::allowForThisProgram(240);

class JourneyOnDisplay : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        if (qEnvironmentVariable("VOXLIN_JOURNEY_PLATFORM") != u"xcb")
            GTEST_SKIP() << "needs the app on an X display: ctest runs it under xvfb-run";
    }

    // The display's own pointer and keyboard, as a user's (xdotool speaks XTest to the server).
    static bool xdotool(const QStringList &arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        const bool done = tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit
            && tool.exitCode() == 0;
        EXPECT_TRUE(done) << "xdotool " << qPrintable(arguments.join(u' ')) << ": "
                          << tool.readAllStandardError().toStdString() << tool.errorString().toStdString();
        return done;
    }
    // A click at a point of the app's main window, in its coordinates.
    static bool clickOnDisplay(AppProcess &app, QPoint at)
    {
        const QJsonObject window = app.ask(QStringLiteral("origin"));
        EXPECT_TRUE(window.value(QStringLiteral("ok")).toBool())
            << QJsonDocument(window).toJson().toStdString();
        const QPoint origin(
            window.value(QStringLiteral("x")).toInt(), window.value(QStringLiteral("y")).toInt());
        const QPoint global = origin + at;
        return window.value(QStringLiteral("ok")).toBool()
            && xdotool({ QStringLiteral("mousemove"), QString::number(global.x()),
                QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1") });
    }
    // What the display shows of the main window now.
    QImage screen(AppProcess &app)
    {
        const QString path = dir.filePath(QStringLiteral("screen.png"));
        QFile::remove(path);
        app.shot(path);
        return QImage(path);
    }
    static QRect rectOf(const QJsonObject &widget)
    {
        return QRect(widget.value(QStringLiteral("x")).toInt(), widget.value(QStringLiteral("y")).toInt(),
            widget.value(QStringLiteral("w")).toInt(), widget.value(QStringLiteral("h")).toInt());
    }
    static std::optional<QRect> found(AppProcess &app, const QJsonObject &selector)
    {
        const QJsonArray widgets
            = app.ask(QStringLiteral("find"), selector).value(QStringLiteral("widgets")).toArray();
        if (widgets.isEmpty())
            return std::nullopt;
        return rectOf(widgets.first().toObject());
    }
    static int loadsOf(AppProcess &app, const QString &screen)
    {
        for (const QJsonValue &page :
            app.ask(QStringLiteral("pages")).value(QStringLiteral("pages")).toArray()) {
            if (page.toObject().value(QStringLiteral("screen")).toString() == screen)
                return page.toObject().value(QStringLiteral("loaded")).toInt();
        }
        return 0;
    }
};

// The pages' screens on any platform (the app decides there too what covers a page).
class JourneyPages : public AppFixture
{
protected:
    // What lies over the screen's page, once its load ended: "" when nothing does.
    static QString coveringOf(AppProcess &app, const QString &screen)
    {
        for (const QJsonValue &page :
            app.ask(QStringLiteral("pages")).value(QStringLiteral("pages")).toArray()) {
            if (page.toObject().value(QStringLiteral("screen")).toString() == screen)
                return page.toObject().value(QStringLiteral("covering")).toString();
        }
        return QStringLiteral("(no page on %1)").arg(screen);
    }
};

// The share page's background and its rows, as the service's page styles them.
const QColor kPageBackground(0xf4, 0xf3, 0xef);
const QColor kRowWhite(0xff, 0xff, 0xff);

} // namespace

// 推荐Voxlin → 新浪微博 → 分享到微信 without the chat app: the question whether to install it comes up
// over the page. It must be seen over the page (dimmed around it), take a click on its button and the
// keyboard's Escape, and when it goes the page must show again as it was, without a reload, taking
// clicks again.
TEST_F(JourneyOnDisplay, AnAlertRaisedFromTheSharePageIsSeenAndAnsweredOverIt)
{
    AppProcess &app = signedIn(1);
    ASSERT_TRUE(showTab(app, 3, QStringLiteral("MoreViewController"))) << app.last().toStdString();
    ASSERT_TRUE(app.clickText(QStringLiteral("推荐Voxlin"))) << app.last().toStdString();
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("ShareViewController2"))) << app.last().toStdString();
    ASSERT_TRUE(app.clickText(QStringLiteral("新浪微博"))) << app.last().toStdString();
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("screen"), QStringLiteral("ShareViewController") },
                                { QStringLiteral("page"), QStringLiteral("ShareViewController") } },
        60000))
        << app.last().toStdString();
    const auto pageArea = found(app, { { QStringLiteral("class"), QStringLiteral("platform::WebView") } });
    ASSERT_TRUE(pageArea.has_value()) << "no page area on the share screen";
    // A column inside the page, left of its texts: the page's background, its white rows.
    const int column = pageArea->x() + 4;

    // The first white row of the page is "分享到微信": found on the display, where the helper drew it.
    QRect weixinRow;
    ASSERT_TRUE(testutil::waitUntil([&] {
        const QImage shown = screen(app);
        int top = -1;
        for (int y = pageArea->top(); !shown.isNull() && y <= pageArea->bottom(); ++y) {
            const bool white = shown.pixelColor(column, y) == kRowWhite;
            if (white && top < 0)
                top = y;
            if (!white && top >= 0) {
                weixinRow = QRect(pageArea->x(), top, pageArea->width(), y - top);
                return weixinRow.height() > 10;
            }
        }
        return false;
    })) << "the share page never showed its rows in the window";
    shot(app, QStringLiteral("share-page"));
    const int loads = loadsOf(app, QStringLiteral("ShareViewController"));
    const QPoint pageCorner(column, pageArea->y() + 4);
    ASSERT_EQ(screen(app).pixelColor(pageCorner), kPageBackground);

    const QJsonObject question { { QStringLiteral("contains"), QStringLiteral("您尚未安装微信客户端") },
        { QStringLiteral("in"), QStringLiteral("AlertView") } };
    const QJsonObject no { { QStringLiteral("text"), QStringLiteral("否") },
        { QStringLiteral("in"), QStringLiteral("AlertView") } };
    // The page's own window takes the click that opens the question, and with it the display's keyboard.
    const auto ask = [&] {
        ASSERT_TRUE(clickOnDisplay(app, weixinRow.center()));
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), question } })) << app.last().toStdString();
    };
    // The page again, as it was: shown undimmed in its place, not loaded again, taking clicks.
    const auto pageIsBack = [&] {
        EXPECT_TRUE(testutil::waitUntil([&] {
            return screen(app).pixelColor(pageCorner) == kPageBackground;
        })) << "the page did not come back: "
            << qPrintable(screen(app).pixelColor(pageCorner).name());
        EXPECT_EQ(screen(app).pixelColor(column, weixinRow.center().y()), kRowWhite);
        EXPECT_EQ(loadsOf(app, QStringLiteral("ShareViewController")), loads) << "the page was loaded again";
        EXPECT_TRUE(app.waitForScreen(QStringLiteral("ShareViewController")));
    };

    ask();
    if (HasFatalFailure())
        return;
    // Seen: the layer under the alert darkens the page around it, where the page's own window was drawn over
    // everything before.
    EXPECT_TRUE(testutil::waitUntil([&] {
        const QColor corner = screen(app).pixelColor(pageCorner);
        return corner.isValid() && corner.red() < 200 && corner.green() < 200 && corner.blue() < 200;
    })) << "the page is not dimmed under the alert: "
        << qPrintable(screen(app).pixelColor(pageCorner).name());
    shot(app, QStringLiteral("share-page-alert"));
    const auto button = found(app, no);
    ASSERT_TRUE(button.has_value());
    ASSERT_TRUE(clickOnDisplay(app, button->center()));
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), question } }, 10000))
        << "the alert's 否 took no click on the display: " << app.last().toStdString();
    pageIsBack();

    // The keyboard: Escape at once, before anything else is asked of the app, goes to the alert and not to
    // the page that had the keyboard.
    ask();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Escape") }));
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), question } }, 10000))
        << "Escape on the display did not answer the alert: " << app.last().toStdString();
    pageIsBack();
    // Nothing was opened: both answers were "no".
    EXPECT_TRUE(app.ask(QStringLiteral("links")).value(QStringLiteral("links")).toArray().isEmpty());
}

// Every page a user can reach shows once loaded, with nothing of its screen left over it: a spinner, a
// notice or a bar that stayed would keep the page off a display for good.
TEST_F(JourneyPages, EveryPageShowsOnceLoadedWithNothingOverIt)
{
    const struct
    {
        const char *screen;
        bool signedOut;
        QStringList taps;
    } routes[] = {
        { "HelpForSoftware", false, { QStringLiteral("关于Voxlin"), QStringLiteral("用户帮助") } },
        { "ShareViewController", false, { QStringLiteral("推荐Voxlin"), QStringLiteral("腾讯微博") } },
        { "ShareSettingController", false, { QStringLiteral("推荐Voxlin"), QStringLiteral("设置") } },
        { "ProtocolViewController", true,
            { QStringLiteral("免费注册"), QStringLiteral("《Voxlin使用协议》") } },
    };
    AppProcess &signedInApp = signedIn(1);
    // A first start: the tour's last page leads to the login form.
    AppProcess &signedOutApp = firstStart(QStringLiteral("home-new"));
    const QJsonObject login { { QStringLiteral("text"), QStringLiteral("登录") },
        { QStringLiteral("in"), QStringLiteral("PreviewController") } };
    for (int page = 0; page < 8 && !signedOutApp.waitFor({ { QStringLiteral("has"), login } }, 1000); ++page)
        signedOutApp.ask(QStringLiteral("drag"),
            { { QStringLiteral("x1"), 280 }, { QStringLiteral("y1"), 300 }, { QStringLiteral("x2"), 40 },
                { QStringLiteral("y2"), 300 } });
    ASSERT_TRUE(signedOutApp.click(login)) << signedOutApp.last().toStdString();
    for (const auto &route : routes) {
        SCOPED_TRACE(route.screen);
        const QString screen = QString::fromLatin1(route.screen);
        AppProcess &app = route.signedOut ? signedOutApp : signedInApp;
        if (!route.signedOut)
            ASSERT_TRUE(showTab(app, 3, QStringLiteral("MoreViewController"))) << app.last().toStdString();
        for (const QString &tap : route.taps) {
            ASSERT_TRUE(app.waitForText(tap)) << app.last().toStdString();
            ASSERT_TRUE(app.clickText(tap)) << app.last().toStdString();
        }
        ASSERT_TRUE(
            app.waitFor({ { QStringLiteral("screen"), screen }, { QStringLiteral("page"), screen } }, 60000))
            << app.last().toStdString();
        QString covering;
        EXPECT_TRUE(testutil::waitUntil([&] { return (covering = coveringOf(app, screen)).isEmpty(); }))
            << "the loaded page stays covered by " << covering.toStdString();
    }
}
