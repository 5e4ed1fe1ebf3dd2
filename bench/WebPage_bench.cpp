// A web page from the moment it is asked for (a user's tap on 用户帮助, say) until it is drawn, in a
// 320 x 568 window on the app's web view: with no page helper running ("cold", the first page of a
// session or one asked for long after the last), and with a helper that served a page a moment ago
// ("warm", a user back on a page soon after leaving one). Drawn means the load finished well and, on a
// display (QT_QPA_PLATFORM=xcb under Xvfb), the page's colour shows in the window, put there by the
// helper; offscreen the helper draws nothing and the load's end is the figure. Also the helper's
// memory while it waits idle for the next page.
//
//   WebPage_bench [--rounds N] [--pause-ms MS]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/WebView.h"
#include "platform/gui/webengine/WebEngineView.h"
#include "Median.h"

namespace {

const QColor kPageColour(0x20, 0x80, 0xc0);

class PageServer
{
public:
    PageServer()
    {
        m_server.Get("/help", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<html><body style=\"background:#2080c0;margin:0\"><p>用户帮助</p></body></html>",
                "text/html; charset=utf-8");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~PageServer()
    {
        m_server.stop();
        m_thread.join();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/help").arg(m_port)); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

void runFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

template <typename Ready>
bool runUntil(Ready ready, int boundMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Shown
{
    double ms = -1; // from the ask to the page drawn; -1 when it did not load
    qint64 helper = 0; // the helper that served it
};

Shown showPage(const QUrl &url)
{
    QWidget window;
    window.setGeometry(0, 0, 320, 568);
    platform::WebView *view = platform::WebView::create(&window);
    view->setGeometry(0, 64, 320, 504);
    window.show();
    runUntil([&] { return window.isVisible(); });
    bool finished = false, ok = false;
    QObject::connect(view, &platform::WebView::loadFinished, view, [&](bool good) {
        finished = true;
        ok = good;
    });
    QElapsedTimer clock;
    clock.start();
    view->load(url, 30000);
    if (!runUntil([&] { return finished; }) || !ok)
        return {};
    if (QGuiApplication::platformName() == u"xcb") {
        const bool drawn = runUntil([&] {
            const QImage shot = window.screen()->grabWindow(window.winId(), 0, 0, 320, 568).toImage();
            return !shot.isNull() && shot.pixelColor(160, 400) == kPageColour;
        });
        if (!drawn)
            return {};
    }
    return { double(clock.nsecsElapsed()) / 1e6, platform::webPageHelperProcessId() };
}

// Resident memory of a process and its descendants (the helper, the engine's zygote and renderers), MiB.
double treeRssMiB(qint64 root)
{
    std::vector<qint64> pids { root };
    double total = 0;
    for (std::size_t i = 0; i < pids.size(); ++i) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pids[i]));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmRSS:"))
                    total += line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
            }
        }
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields.at(1).toLongLong() == pids[i])
                pids.push_back(pid.toLongLong());
        }
    }
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    if (qgetenv("QTWEBENGINE_DISABLE_SANDBOX").isEmpty())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    platform::Application app(argc, argv);
    int rounds = 5, pauseMs = 1000;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--pause-ms"))
            pauseMs = std::max(0, args[i + 1].toInt());
    }
    platform::installWebEngineViews();
    PageServer server;
    std::vector<double> cold, warm, idle;
    for (int round = 0; round < rounds; ++round) {
        platform::endIdleWebPageHelper();
        if (!runUntil([] { return platform::webPageHelperProcessId() == 0; })) {
            std::fprintf(stderr, "the idle helper did not end\n");
            return 1;
        }
        const Shown first = showPage(server.url());
        runFor(pauseMs);
        idle.push_back(treeRssMiB(platform::webPageHelperProcessId()));
        const Shown again = showPage(server.url());
        if (first.ms < 0 || again.ms < 0) {
            std::fprintf(stderr, "a page did not load\n");
            return 1;
        }
        cold.push_back(first.ms);
        warm.push_back(again.ms);
        std::printf("round %d: cold %.0f ms, warm %.0f ms (%s helper), idle helper %.0f MiB\n", round + 1, first.ms,
            again.ms, again.helper == first.helper ? "the same" : "a new", idle.back());
    }
    std::printf("tap to page drawn on %s, median of %d: cold %.0f ms, warm (%d ms after the last page) %.0f ms; "
                "an idle helper holds %.0f MiB\n",
        qPrintable(QGuiApplication::platformName()), rounds, median(cold), pauseMs, median(warm), median(idle));
    platform::endIdleWebPageHelper();
    return 0;
}
