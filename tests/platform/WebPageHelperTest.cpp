// The web pages' helper process (voxlin-web), driven through the app's WebView: real pages from a small
// loopback server, the real helper. On X11 (ctest runs these once more under xvfb-run) the page must also
// show inside the app's window.
#include <gtest/gtest.h>

#include <httplib.h>

#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/types.h>

#include "platform/TimerSource.h"
#include "platform/gui/WebView.h"
#include "platform/gui/webengine/WebEngineView.h"
#include "platform/gui/webengine/WebLines.h"
#include "support/TestUtil.h"

namespace {

using platform::WebView;

// A page load's time-out in these tests.
constexpr int kLoadMs = 120000;

class PageServer
{
public:
    PageServer()
    {
        m_server.Get("/page", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(
                "<html><body style=\"background:#c00000;margin:0\"><p>FIRST PAGE TEXT</p></body></html>",
                "text/html");
        });
        // A page that sends the browser on to a sign-in page, as the service's share pages do without a
        // web session.
        m_server.Get("/moved", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/login"); });
        m_server.Get("/login", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<html><body><p>LOGIN PAGE TEXT</p></body></html>", "text/html");
        });
        m_server.Get("/second", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<html><body><p>SECOND PAGE TEXT</p></body></html>", "text/html");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~PageServer()
    {
        m_server.stop();
        m_thread.join();
    }
    QUrl url(const char *path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// A server that takes connections and never answers them.
class SilentServer
{
public:
    SilentServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                m_held.emplace_back(socket);
        });
    }
    bool listening() const { return m_server.isListening(); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }
    std::size_t held() const { return m_held.size(); }

private:
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_held;
};

// A view in a window of its own, with what it reported.
struct Page
{
    // Side by side on a display, where the one on top would hide the other.
    explicit Page(int column = 0)
        : window(std::make_unique<QWidget>())
        , view(WebView::create(window.get()))
    {
        window->setGeometry(column * 400, 0, 320, 400);
        view->setGeometry(0, 0, 320, 400);
        QObject::connect(view, &WebView::loadStarted, view, [this] { ++started; });
        QObject::connect(view, &WebView::loadFinished, view, [this](bool ok) {
            ++finished;
            lastOk = ok;
        });
        window->show();
    }

    // Loads and waits for the end of the load; true when it went well. The time-out is long: on a machine
    // five times oversubscribed the helper's start and first page took over 30 s, and these loads are
    // about what a page shows, not about when a slow one gives up (the navigation test is).
    bool load(const QUrl &url)
    {
        const int before = finished;
        view->load(url, kLoadMs);
        return testutil::waitUntil([&] { return finished > before; }, kLoadMs + testutil::kWaitMs) && lastOk;
    }

    QString text()
    {
        QString text;
        bool answered = false;
        view->toPlainText([&](const QString &t) {
            text = t;
            answered = true;
        });
        EXPECT_TRUE(testutil::waitUntil([&] { return answered; })) << "no text came back";
        return text;
    }

    // On a display, whether the screen shows the first page's red in the view, drawn there by the helper;
    // true elsewhere, where nothing is shown.
    bool showsTheFirstPage(QPoint at = QPoint(160, 300)) { return shows(at, kFirstPageRed); }
    // On a display, whether the screen comes to show this colour at this point of the window; true
    // elsewhere.
    bool shows(QPoint at, const QColor &color)
    {
        if (QGuiApplication::platformName() != u"xcb")
            return true;
        return testutil::waitUntil([&] { return shown(at) == color; });
    }
    QColor shown(QPoint at) const
    {
        const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
        return shot.valid(at) ? shot.pixelColor(at) : QColor();
    }
    static inline const QColor kFirstPageRed { 0xc0, 0, 0 };

    std::unique_ptr<QWidget> window;
    WebView *view;
    int started = 0;
    int finished = 0;
    bool lastOk = false;
};

bool processRuns(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

class WebPageHelper : public ::testing::Test
{
protected:
    void SetUp() override { platform::installWebEngineViews(); }
    void TearDown() override
    {
        WebView::setMaker(nullptr);
        qunsetenv("VOXLIN_WEB_HELPER");
    }

    PageServer server;
};

TEST_F(WebPageHelper, OneHelperServesEveryOpenPage)
{
    auto first = std::make_unique<Page>();
    ASSERT_TRUE(first->load(server.url("/page")));
    EXPECT_TRUE(first->text().contains(QStringLiteral("FIRST PAGE TEXT")));
    const qint64 helper = platform::webPageHelperProcessId();
    ASSERT_TRUE(processRuns(helper));

    auto second = std::make_unique<Page>(1);
    ASSERT_TRUE(second->load(server.url("/second")));
    EXPECT_TRUE(second->text().contains(QStringLiteral("SECOND PAGE TEXT")));
    EXPECT_EQ(platform::webPageHelperProcessId(), helper) << "one helper for both pages";

    EXPECT_TRUE(first->showsTheFirstPage()) << "the page is not shown in the app's window";

    first.reset();
    EXPECT_EQ(platform::webPageHelperProcessId(), helper) << "a page is still open";
    EXPECT_TRUE(second->text().contains(QStringLiteral("SECOND PAGE TEXT"))) << "the other page lives on";
}

// After the last page the helper waits a minute for the next: a page opened within it is served at once
// by the same helper, and a minute with no page ends it.
TEST_F(WebPageHelper, TheHelperWaitsAMinuteAfterTheLastPageAndThenEnds)
{
    platform::ManualTimerSource clock;
    platform::TimerSource::setInstance(&clock);
    const std::shared_ptr<void> restore(nullptr, [](void *) { platform::TimerSource::setInstance(nullptr); });
    auto page = std::make_unique<Page>();
    ASSERT_TRUE(page->load(server.url("/page")));
    const qint64 helper = platform::webPageHelperProcessId();
    ASSERT_TRUE(processRuns(helper));
    page.reset();
    clock.advance(59000);
    ASSERT_EQ(platform::webPageHelperProcessId(), helper) << "the helper quit with the last page";

    page = std::make_unique<Page>();
    ASSERT_TRUE(page->load(server.url("/second")));
    EXPECT_EQ(platform::webPageHelperProcessId(), helper) << "a page soon after the last started another helper";
    page.reset();
    // The minute counts from the last page's close, not the first's.
    clock.advance(59000);
    EXPECT_TRUE(processRuns(helper));
    clock.advance(1000);
    EXPECT_TRUE(testutil::waitUntil([&] { return !processRuns(helper); })) << "the idle helper outlived its minute";
    EXPECT_EQ(platform::webPageHelperProcessId(), 0);
}

// What the app lays over a page (an alert and its dimmed layer) is seen above it, where on a display the
// page is a window of the helper's inside the app's, drawn over every widget of the app in that place.
// Meanwhile the part of the page left free still shows it as it was; when the overlay goes, the page
// shows again, at the size it was given meanwhile, without a load.
TEST_F(WebPageHelper, WhatTheAppLaysOverAPageIsSeenAboveItAndThePageComesBackAsItWas)
{
    Page page;
    ASSERT_TRUE(page.load(server.url("/page")));
    ASSERT_TRUE(page.showsTheFirstPage());
    const QColor blue(0, 0, 0xc0);
    // Laid over the lower half of the window, above the page, as the app lays its overlays.
    auto *cover = new QWidget(page.window.get());
    cover->setStyleSheet(QStringLiteral("background: #0000c0;"));
    cover->setAttribute(Qt::WA_StyledBackground);
    cover->setGeometry(0, 200, 320, 200);
    cover->show();
    EXPECT_TRUE(page.shows({ 160, 300 }, blue))
        << "the page hides what is laid over it: " << qPrintable(page.shown({ 160, 300 }).name());
    EXPECT_TRUE(page.showsTheFirstPage({ 160, 100 })) << "the page's free part does not show it as it was";

    // The window grows while covered; the page is given the new size.
    page.window->resize(320, 500);
    page.view->resize(320, 500);
    cover->setGeometry(0, 200, 320, 300);
    EXPECT_TRUE(page.shows({ 160, 450 }, blue));
    cover->hide();
    EXPECT_TRUE(page.showsTheFirstPage({ 160, 300 })) << "the page did not come back where the overlay was";
    EXPECT_TRUE(page.showsTheFirstPage({ 160, 450 })) << "the page did not come back at its new size";
    EXPECT_EQ(page.started, 1) << "the page was loaded again";
    EXPECT_TRUE(page.text().contains(QStringLiteral("FIRST PAGE TEXT")));

    // Covered again and the overlay deleted rather than hidden: the page comes back all the same.
    cover->show();
    EXPECT_TRUE(page.shows({ 160, 300 }, blue));
    delete cover;
    EXPECT_TRUE(page.showsTheFirstPage({ 160, 300 })) << "a deleted overlay left the page off the screen";
}

TEST_F(WebPageHelper, TheFilterAnswersEveryNavigationBeforeItHappens)
{
    struct Asked
    {
        QUrl url;
        WebView::NavigationType type;
    };
    std::vector<Asked> asked;
    bool allowSecond = false;
    Page page;
    page.view->setNavigationFilter([&](const QUrl &url, WebView::NavigationType type) {
        asked.push_back({ url, type });
        return allowSecond || url.path() != u"/second";
    });

    ASSERT_TRUE(page.load(server.url("/page")));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].url, server.url("/page"));
    EXPECT_EQ(asked[0].type, WebView::NavigationType::Other);

    // The app's own load it refuses never starts, and fails as an interrupted one: the page it had
    // stays, on the screen too.
    EXPECT_FALSE(page.load(server.url("/second")));
    EXPECT_EQ(page.view->errorCode(), WebView::kErrorInterrupted);
    EXPECT_EQ(asked.back().url, server.url("/second"));
    EXPECT_TRUE(page.showsTheFirstPage()) << "a refused load took the page off the screen";

    // The page's own navigations are put to the filter too, and the refused ones never replace the page.
    page.view->runJavaScript(QStringLiteral("location.href = '/second';"));
    ASSERT_TRUE(testutil::waitUntil([&] { return asked.size() == 3; }));
    EXPECT_EQ(asked[2].url, server.url("/second"));
    EXPECT_TRUE(page.text().contains(QStringLiteral("FIRST PAGE TEXT")));
    EXPECT_EQ(page.view->url(), server.url("/page"));

    // Once the filter lets it through, the same navigation loads.
    allowSecond = true;
    const int finished = page.finished;
    page.view->runJavaScript(QStringLiteral("location.href = '/second';"));
    ASSERT_TRUE(testutil::waitUntil([&] { return page.finished > finished; }));
    EXPECT_TRUE(page.lastOk);
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_TRUE(page.text().contains(QStringLiteral("SECOND PAGE TEXT")));
    EXPECT_EQ(page.view->url(), server.url("/second"));
}

// A screen that meets an address it will not show (the sign-in page a redirect leads to) loads another
// one from inside its filter instead. The load it turned away ends as interrupted, which no screen shows
// as a failure; the one it asked for loads, or fails at its own time-out when its server never answers.
TEST_F(WebPageHelper, ALoadTheFilterStartsInPlaceOfARefusedRedirectRunsAsItsOwn)
{
    SilentServer silent;
    ASSERT_TRUE(silent.listening());
    const struct
    {
        const char *name;
        QUrl instead;
        int timeoutMs;
        bool loads;
        int error;
    } cases[] = {
        { "a page that answers", server.url("/page"), 30000, true, 0 },
        { "a server that never answers", silent.url(), 1500,
            false, WebView::kErrorTimedOut },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        std::vector<int> errors;
        QObject::connect(page.view, &WebView::loadFinished, page.view,
            [&](bool ok) { errors.push_back(ok ? 0 : page.view->errorCode()); });
        page.view->setNavigationFilter([&](const QUrl &url, WebView::NavigationType) {
            if (url.path() != u"/login")
                return true;
            page.view->load(c.instead, c.timeoutMs);
            return false;
        });
        page.view->load(server.url("/moved"), 30000);
        // The refused redirect may end (as interrupted) before the new load begins; the load asked for
        // in its place ends as its own.
        const auto ownEnd = [&] {
            return std::find_if(errors.begin(), errors.end(), [](int e) { return e != WebView::kErrorInterrupted; });
        };
        ASSERT_TRUE(testutil::waitUntil([&] { return ownEnd() != errors.end(); }, 40000))
            << errors.size() << " interrupted loads and no other end";
        EXPECT_EQ(*ownEnd(), c.error);
        EXPECT_LE(errors.size(), 2u);
        if (c.loads)
            EXPECT_TRUE(page.text().contains(QStringLiteral("FIRST PAGE TEXT")));
    }
}

TEST_F(WebPageHelper, AHelperThatDiesFailsTheLoadAndTheNextLoadStartsAnother)
{
    // A load from a server that never answers stays under way.
    SilentServer silent;
    ASSERT_TRUE(silent.listening());

    Page page;
    page.view->load(silent.url(), 60000);
    ASSERT_TRUE(testutil::waitUntil([&] { return page.started > 0 && silent.held() > 0; }));
    const qint64 helper = platform::webPageHelperProcessId();
    ASSERT_TRUE(processRuns(helper));
    ::kill(pid_t(helper), SIGKILL);

    ASSERT_TRUE(testutil::waitUntil([&] { return page.finished > 0; }));
    EXPECT_FALSE(page.lastOk);
    EXPECT_EQ(page.view->errorCode(), WebView::kErrorEngineEnded);
    EXPECT_EQ(page.text(), QString()) << "a view without a helper answers at once";

    ASSERT_TRUE(page.load(server.url("/page")));
    EXPECT_TRUE(page.text().contains(QStringLiteral("FIRST PAGE TEXT")));
    EXPECT_NE(platform::webPageHelperProcessId(), helper);
}

TEST_F(WebPageHelper, AHelperThatCannotStartFailsTheLoadAndALaterOneStarts)
{
    qputenv("VOXLIN_WEB_HELPER", "/nonexistent/voxlin-web");
    auto page = std::make_unique<Page>();
    EXPECT_FALSE(page->load(server.url("/page")));
    EXPECT_EQ(page->view->errorCode(), WebView::kErrorEngineEnded) << "a failure the screen shows";
    EXPECT_EQ(page->text(), QString());

    // The same page, asked again once the helper can start, loads: the failure left it no page
    // number of a helper that never was.
    qunsetenv("VOXLIN_WEB_HELPER");
    ASSERT_TRUE(page->load(server.url("/page")));
    EXPECT_TRUE(page->text().contains(QStringLiteral("FIRST PAGE TEXT")));
    page.reset();

    Page again;
    ASSERT_TRUE(again.load(server.url("/page")));
    EXPECT_TRUE(again.text().contains(QStringLiteral("FIRST PAGE TEXT")));
}

// An app that never answers the helper's question about a navigation: the load fails as one that ran out
// of time, which the screens show, and not as a refusal, which they take for the app's own choice and
// leave the page area blank.
TEST_F(WebPageHelper, ANavigationTheAppNeverAnswersFailsAsTimedOut)
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VOXLIN_WEB_ANSWER_WAIT_MS"), QStringLiteral("200"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QGuiApplication::platformName());
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(VOXLIN_WEB_HELPER_PROGRAM), {});
    ASSERT_TRUE(helper.waitForStarted(10000));
    std::vector<QJsonObject> events;
    platform::weblines::LineReader reader(
        [&](const QJsonObject &event) { events.push_back(event); }, [](const QString &) {});
    QObject::connect(&helper, &QProcess::readyReadStandardOutput, &helper,
        [&] { reader.feed(helper.readAllStandardOutput()); });
    const auto command = [&](const QJsonObject &line) { helper.write(platform::weblines::encode(line)); };
    command({ { "op", "create" }, { "page", 1 }, { "w", 320 }, { "h", 400 } });
    command({ { "op", "load" }, { "page", 1 }, { "url", server.url("/page").toString() }, { "timeoutMs", 30000 } });
    const auto seen = [&](const QString &name) {
        return std::find_if(events.begin(), events.end(), [&](const QJsonObject &e) {
            return e.value(QStringLiteral("ev")).toString() == name;
        });
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return seen(QStringLiteral("finished")) != events.end(); }, 30000));
    EXPECT_NE(seen(QStringLiteral("navigate")), events.end()) << "the load was put to the app first";
    const QJsonObject finished = *seen(QStringLiteral("finished"));
    EXPECT_FALSE(finished.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(finished.value(QStringLiteral("code")).toInt(), WebView::kErrorTimedOut);
    command({ { "op", "quit" } });
    helper.closeWriteChannel();
    EXPECT_TRUE(helper.waitForFinished(10000));
}

// The line framing both sides read with: whole JSON objects only, each line bounded wherever it is cut.
TEST(WebLines, TakesWholeObjectsAndDropsWhatIsOverlongOrMalformed)
{
    const QByteArray overlong = '{' + QByteArray(platform::weblines::kMaxLineBytes + 10, ' ') + "}\n";
    struct Case
    {
        const char *name;
        std::vector<QByteArray> chunks;
        QStringList taken; // the "n" of each object handed on, in order
        int dropped;
    };
    const std::vector<Case> cases = {
        { "two lines in one chunk", { "{\"n\":\"a\"}\n{\"n\":\"b\"}\n" }, { "a", "b" }, 0 },
        { "a line cut anywhere", { "{\"n\"", ":\"a\"", "}\n{\"n\":\"b", "\"}\n" }, { "a", "b" }, 0 },
        { "a line not yet ended", { "{\"n\":\"a\"}\n{\"n\":" }, { "a" }, 0 },
        { "blank lines", { "\n\n{\"n\":\"a\"}\n" }, { "a" }, 0 },
        { "not JSON, then good", { "not json\n{\"n\":\"a\"}\n" }, { "a" }, 1 },
        { "not an object", { "[1,2]\n\"x\"\n{\"n\":\"a\"}\n" }, { "a" }, 2 },
        { "overlong in one chunk", { overlong + "{\"n\":\"a\"}\n" }, { "a" }, 1 },
        { "overlong across chunks",
            { overlong.left(1000), overlong.mid(1000, 4 * 1024 * 1024),
                overlong.mid(1000 + 4 * 1024 * 1024) + "{\"n\":\"a\"}\n" },
            { "a" }, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList taken;
        int dropped = 0;
        platform::weblines::LineReader reader(
            [&](const QJsonObject &m) { taken << m.value(QStringLiteral("n")).toString(); },
            [&](const QString &) { ++dropped; });
        for (const QByteArray &chunk : c.chunks) {
            reader.feed(chunk);
            EXPECT_LE(reader.pending(), platform::weblines::kMaxLineBytes);
        }
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(dropped, c.dropped);
    }

    // What would not fit is never written: a page's text is cut to fit instead.
    const QString huge(platform::weblines::kMaxLineBytes, QChar(0x4e2d));
    EXPECT_TRUE(platform::weblines::encode({ { QStringLiteral("text"), huge } }).isEmpty());
    const QByteArray line
        = platform::weblines::encode({ { QStringLiteral("text"), platform::weblines::fitText(huge) } });
    EXPECT_FALSE(line.isEmpty());
    EXPECT_LE(line.size(), platform::weblines::kMaxLineBytes + 1);
}

} // namespace
