// Alerts raised over a web page, in the voxlin executable on a real X display (Xvfb), clicked and typed at
// through the display itself: there the page is a window of the page helper's inside the app's, and only
// what the display shows and where its clicks land tell whether an alert over the page can be answered.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QProcess>

#include <optional>

#include "AppFixture.h"
#include "OnDisplay.h"
#include "support/HangWatchdog.h"

namespace {

// The share page's background and its rows, as the service's page styles them.
const QColor kPageBackground(0xf4, 0xf3, 0xef);
const QColor kRowWhite(0xff, 0xff, 0xff);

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
    static bool xdotool(const QStringList &arguments) { return ondisplay::xdotool(arguments); }
    // A click at a point of the app's main window, in its coordinates.
    static bool clickOnDisplay(AppProcess &app, QPoint at) { return ondisplay::clicksOnDisplay(app, at, 1, 0, false); }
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
    // The share page (推荐Voxlin → 新浪微博) loaded and on the display, and where its parts are there.
    struct SharePage
    {
        QRect area;
        // The first white row of the page: "分享到微信".
        QRect weixinRow;
        // A point of the page's own background, top left.
        QPoint corner;
        int loads = 0;
    };
    void openSharePage(AppProcess &app, SharePage &page)
    {
        ASSERT_TRUE(showTab(app, 3, QStringLiteral("MoreViewController"))) << app.last().toStdString();
        ASSERT_TRUE(app.clickText(QStringLiteral("推荐Voxlin"))) << app.last().toStdString();
        ASSERT_TRUE(app.waitForScreen(QStringLiteral("ShareViewController2"))) << app.last().toStdString();
        ASSERT_TRUE(app.clickText(QStringLiteral("新浪微博"))) << app.last().toStdString();
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("screen"), QStringLiteral("ShareViewController") },
                                    { QStringLiteral("page"), QStringLiteral("ShareViewController") } },
            60000))
            << app.last().toStdString();
        const auto area = found(app, { { QStringLiteral("class"), QStringLiteral("platform::WebView") } });
        ASSERT_TRUE(area.has_value()) << "no page area on the share screen";
        page.area = *area;
        // A column inside the page, left of its texts: the page's background, its white rows.
        const int column = area->x() + 4;
        ASSERT_TRUE(testutil::waitUntil([&] {
            const QImage shown = screen(app);
            int top = -1;
            for (int y = area->top(); !shown.isNull() && y <= area->bottom(); ++y) {
                const bool white = shown.pixelColor(column, y) == kRowWhite;
                if (white && top < 0)
                    top = y;
                if (!white && top >= 0) {
                    page.weixinRow = QRect(area->x(), top, area->width(), y - top);
                    return page.weixinRow.height() > 10;
                }
            }
            return false;
        })) << "the share page never showed its rows in the window";
        shot(app, QStringLiteral("share-page"));
        page.loads = loadsOf(app, QStringLiteral("ShareViewController"));
        page.corner = QPoint(column, area->y() + 4);
        ASSERT_EQ(screen(app).pixelColor(page.corner), kPageBackground);
    }
    // The page again, as it was: shown undimmed in its place, not loaded again.
    void pageIsBack(AppProcess &app, const SharePage &page)
    {
        EXPECT_TRUE(testutil::waitUntil([&] {
            return screen(app).pixelColor(page.corner) == kPageBackground;
        })) << "the page did not come back: "
            << qPrintable(screen(app).pixelColor(page.corner).name());
        EXPECT_EQ(screen(app).pixelColor(page.corner.x(), page.weixinRow.center().y()), kRowWhite);
        EXPECT_EQ(loadsOf(app, QStringLiteral("ShareViewController")), page.loads)
            << "the page was loaded again";
        EXPECT_TRUE(app.waitForScreen(QStringLiteral("ShareViewController")));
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

} // namespace

// 推荐Voxlin → 新浪微博 → 分享到微信 without the chat app: the question whether to install it comes up
// over the page. It must be seen over the page (dimmed around it), take a click on its button and the
// keyboard's Escape, and when it goes the page must show again as it was, without a reload, taking
// clicks again.
TEST_F(JourneyOnDisplay, AnAlertRaisedFromTheSharePageIsSeenAndAnsweredOverIt)
{
    AppProcess &app = signedIn(1);
    SharePage page;
    openSharePage(app, page);
    if (HasFatalFailure())
        return;
    const QRect weixinRow = page.weixinRow;
    const QPoint pageCorner = page.corner;

    const QJsonObject question { { QStringLiteral("contains"), QStringLiteral("您尚未安装微信客户端") },
        { QStringLiteral("in"), QStringLiteral("AlertView") } };
    const QJsonObject no { { QStringLiteral("text"), QStringLiteral("否") },
        { QStringLiteral("in"), QStringLiteral("AlertView") } };
    // The page's own window takes the click that opens the question, and with it the display's keyboard.
    const auto ask = [&] {
        ASSERT_TRUE(clickOnDisplay(app, weixinRow.center()));
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), question } })) << app.last().toStdString();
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
    pageIsBack(app, page);

    // The keyboard: Escape at once, before anything else is asked of the app, goes to the alert and not to
    // the page that had the keyboard.
    ask();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Escape") }));
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), question } }, 10000))
        << "Escape on the display did not answer the alert: " << app.last().toStdString();
    pageIsBack(app, page);
    // Nothing was opened: both answers were "no".
    EXPECT_TRUE(app.ask(QStringLiteral("links")).value(QStringLiteral("links")).toArray().isEmpty());
}

// 分享到微信 double-clicked (the page's own window takes both clicks): one install offer comes up, and
// once answered none is left; a single click raises it as before.
TEST_F(JourneyOnDisplay, ADoubleClickOnAPageLinkActsOnce)
{
    AppProcess &app = signedIn(1);
    SharePage page;
    openSharePage(app, page);
    if (HasFatalFailure())
        return;
    const QJsonObject question { { QStringLiteral("contains"), QStringLiteral("您尚未安装微信客户端") },
        { QStringLiteral("in"), QStringLiteral("AlertView") } };
    const QJsonObject no { { QStringLiteral("text"), QStringLiteral("否") },
        { QStringLiteral("in"), QStringLiteral("AlertView") } };
    // The single click first: the page's clicks go to its own window, so the app sees no click between
    // one round's 否 and the next's, and a second 否 as soon as a fast machine makes it would be a double
    // click on the spot where the first offer's 否 was.
    for (const int gapMs : { 0, 60, 90, 150 }) {
        SCOPED_TRACE(gapMs ? "a double click " + std::to_string(gapMs) + " ms apart" : std::string("a single click"));
        ASSERT_TRUE(ondisplay::clicksOnDisplay(app, page.weixinRow.center(), gapMs ? 2 : 1, gapMs, false));
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), question }, { QStringLiteral("still"), true } }))
            << app.last().toStdString();
        EXPECT_EQ(app.ask(QStringLiteral("find"), question).value(QStringLiteral("widgets")).toArray().size(), 1)
            << "one click of the page raised more than one offer";
        const auto button = found(app, no);
        ASSERT_TRUE(button.has_value());
        ASSERT_TRUE(clickOnDisplay(app, button->center()));
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), question }, { QStringLiteral("still"), true } }, 10000))
            << "an offer is still up after its answer: " << app.last().toStdString();
        pageIsBack(app, page);
    }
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
        if (!route.signedOut) {
            ASSERT_TRUE(showTab(app, 3, QStringLiteral("MoreViewController"))) << app.last().toStdString();
        }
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

// A call that comes in while a page is up: its screen rings over the page, is answered and ended by clicks
// on the display, and then the page is back as it was.
TEST_F(JourneyOnDisplay, ACallThatComesInWhileAPageIsUpIsAnsweredOverIt)
{
    AppProcess &app = signedIn(1);
    SharePage page;
    openSharePage(app, page);
    if (HasFatalFailure())
        return;
    GroupCallPeer &caller = scriptedApp(2);
    caller.send("p2pcall " + demoUserId(1).toStdString() + ' ' + demoMobile(1).toStdString());
    const QJsonObject ringing { { QStringLiteral("contains"), QStringLiteral("正在呼叫您") },
        { QStringLiteral("in"), QStringLiteral("CallingUIView") } };
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), ringing } }, 60000)) << app.last().toStdString();
    EXPECT_TRUE(testutil::waitUntil([&] { return screen(app).pixelColor(page.corner) != kPageBackground; }))
        << "the page still shows over the call screen";
    shot(app, QStringLiteral("share-page-call"));
    const auto footButton = [&](int index) -> std::optional<QRect> {
        const QJsonArray buttons = app.ask(QStringLiteral("find"),
                                          { { QStringLiteral("class"), QStringLiteral("ImageButton") },
                                              { QStringLiteral("in"), QStringLiteral("CallingFootView") } })
                                       .value(QStringLiteral("widgets"))
                                       .toArray();
        if (index >= buttons.size())
            return std::nullopt;
        return rectOf(buttons.at(index).toObject());
    };
    const auto answer = footButton(1);
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(clickOnDisplay(app, answer->center()));
    ASSERT_TRUE(app.waitForText(QStringLiteral("00:00:0")))
        << "the call screen's answer took no click on the display: " << app.last().toStdString();
    const auto hangUp = footButton(0);
    ASSERT_TRUE(hangUp.has_value());
    ASSERT_TRUE(clickOnDisplay(app, hangUp->center()));
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"),
        QJsonObject { { QStringLiteral("in"), QStringLiteral("CallingUIView") } } } }))
        << app.last().toStdString();
    pageIsBack(app, page);
}
