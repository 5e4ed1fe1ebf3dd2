// voxlin-web: the app's web pages, in a process of their own. The engine's code, its OpenGL stack and its
// heap stay in this process, which the app starts with its first page and ends with its last, so closing
// the last page gives all of it back. The app talks to it over stdin/stdout in JSON lines (WebLines.h):
// commands name a page by the app's id; events answer with the same id.
#include <QApplication>
#include <QJsonObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "platform/gui/WebView.h"
#include "platform/gui/webengine/WebLines.h"

namespace {

using platform::WebView;
using platform::weblines::LineReader;

// How long a navigation waits for the app's answer before it is refused: the app answers from its event
// loop, which never stalls this long unless it is gone. VOXLIN_WEB_ANSWER_WAIT_MS shortens it for tests
// of an app that does not answer.
int answerWaitMs()
{
    static const int wait = [] {
        bool ok = false;
        const int named = qEnvironmentVariableIntValue("VOXLIN_WEB_ANSWER_WAIT_MS", &ok);
        return ok ? std::clamp(named, 1, 60000) : 5000;
    }();
    return wait;
}

// Only these schemes may load in the engine, whatever the app's filter answers: anything else (the
// pages' own "ui://", "goto://", "voxlin://" links among them) is the app's to act on, and the engine
// would otherwise hand it to the desktop.
bool engineMayLoad(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"about";
}

class Channel;

// The app's answer to a navigation: none when it did not answer in time.
using Answer = std::optional<bool>;

class FilteringPage : public QWebEnginePage
{
public:
    FilteringPage(std::function<Answer(const QUrl &, bool)> accept, QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent)
        , m_accept(std::move(accept))
    {
    }

    // A main-frame navigation was refused since the last load began.
    bool refusedSinceStart() const { return m_refused; }
    // One went unanswered: the load failed, where a refusal is the app's choice and no failure.
    bool unansweredSinceStart() const { return m_unanswered; }
    void loadBegins() { m_refused = m_unanswered = false; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // Sub-frames and their links are the page's own business, but never another scheme.
        if (!isMainFrame)
            return engineMayLoad(url);
        // A scheme the engine never loads is still put to the app, which acts on the pages' own links.
        const Answer answer = m_accept(url, type == NavigationTypeLinkClicked);
        const bool accepted = answer.value_or(false) && engineMayLoad(url);
        if (!answer)
            m_unanswered = true;
        else if (!accepted)
            m_refused = true;
        return accepted;
    }

private:
    std::function<Answer(const QUrl &, bool)> m_accept;
    bool m_refused = false;
    bool m_unanswered = false;
};

// The two pipes to the app. Reads are non-blocking through the event loop, except while a navigation
// waits for its answer: then the helper reads the app's lines itself, keeps every other command for
// later and runs nothing else, so that the engine is never re-entered from inside its own question.
class Channel
{
public:
    using Command = std::function<void(const QJsonObject &)>;

    Channel(int in, int out, Command command)
        : m_in(in)
        , m_out(out)
        , m_command(std::move(command))
        , m_reader([this](const QJsonObject &message) { take(message); },
              [](const QString &why) { qWarning().noquote() << "web pages: the helper dropped" << why; })
        , m_notifier(in, QSocketNotifier::Read)
    {
        ::fcntl(m_in, F_SETFL, ::fcntl(m_in, F_GETFL) | O_NONBLOCK);
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] {
            readAvailable();
            runCommands();
        });
    }

    void send(const QJsonObject &message)
    {
        const QByteArray line = platform::weblines::encode(message);
        if (line.isEmpty()) {
            qWarning().noquote() << "web pages: an event too long for a line was not sent:"
                                 << message.value(QStringLiteral("ev")).toString();
            return;
        }
        for (qsizetype done = 0; done < line.size();) {
            const ssize_t n = ::write(m_out, line.constData() + done, size_t(line.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // The app is gone: nothing is left to show pages for.
                ended();
                return;
            }
            done += n;
        }
    }

    // Puts a navigation to the app and waits for its answer; none when it does not come in time.
    Answer ask(QJsonObject question)
    {
        const int id = ++m_lastQuestion;
        question.insert(QStringLiteral("req"), id);
        m_awaited = id;
        m_answered = false;
        send(question);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerWaitMs());
        while (!m_answered && !m_ended) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                break;
            pollfd fd { m_in, POLLIN, 0 };
            const int ready = ::poll(&fd, 1, int(left));
            if (ready < 0 && errno != EINTR)
                break;
            if (ready > 0)
                readAvailable();
        }
        m_awaited = 0;
        if (!m_answered)
            qWarning("web pages: no answer from the app to a navigation; it is refused");
        // What came meanwhile runs once the engine is back in its event loop.
        if (!m_commands.empty() || m_ended)
            QTimer::singleShot(0, qApp, [this] { runCommands(); });
        if (!m_answered)
            return std::nullopt;
        return m_accepted;
    }

    bool isEnded() const { return m_ended; }

private:
    void readAvailable()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(m_in, buffer, sizeof buffer);
            if (n > 0) {
                m_reader.feed(QByteArray::fromRawData(buffer, n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                ended();
            return;
        }
    }

    void take(const QJsonObject &message)
    {
        if (message.value(QStringLiteral("op")).toString() == u"answer") {
            // A late answer to a question already refused is dropped.
            if (m_awaited != 0 && message.value(QStringLiteral("req")).toInt() == m_awaited) {
                m_answered = true;
                m_accepted = message.value(QStringLiteral("accept")).toBool();
            }
            return;
        }
        m_commands.push_back(message);
    }

    void runCommands()
    {
        if (m_running)
            return;
        m_running = true;
        while (!m_commands.empty()) {
            const QJsonObject command = m_commands.front();
            m_commands.pop_front();
            m_command(command);
        }
        m_running = false;
        if (m_ended)
            m_command(QJsonObject { { QStringLiteral("op"), QStringLiteral("quit") } });
    }

    void ended()
    {
        m_ended = true;
        m_notifier.setEnabled(false);
    }

    int m_in;
    int m_out;
    Command m_command;
    LineReader m_reader;
    QSocketNotifier m_notifier;
    std::deque<QJsonObject> m_commands;
    int m_lastQuestion = 0;
    int m_awaited = 0;
    bool m_answered = false;
    bool m_accepted = false;
    bool m_running = false;
    bool m_ended = false;
};

// One page the app shows: the engine's view, in the app's window where the platform lets it be.
class Page
{
public:
    Page(int id, Channel &channel, QWebEngineProfile *profile, QSize size)
        : m_id(id)
        , m_channel(channel)
        , m_view(new QWebEngineView)
        , m_page(new FilteringPage(
              [this](const QUrl &url, bool linkClicked) { return ask(url, linkClicked); }, profile, m_view))
        , m_timeout(new QTimer(m_view))
    {
        m_view->setPage(m_page);
        m_view->setAttribute(Qt::WA_ShowWithoutActivating);
        m_view->setWindowFlag(Qt::FramelessWindowHint);
        m_view->resize(size);
        // Without a window system (offscreen) the page is drawn nowhere but still loads and answers as
        // a shown one would.
        if (QGuiApplication::platformName() == u"offscreen")
            m_view->show();
        m_timeout->setSingleShot(true);
        QObject::connect(m_timeout, &QTimer::timeout, m_view, [this] {
            m_timedOut = true;
            m_view->stop();
            finish(false, WebView::kErrorTimedOut);
        });
        QObject::connect(m_view, &QWebEngineView::loadStarted, m_view, [this] {
            ++m_underWay;
            event(QStringLiteral("started"));
        });
        QObject::connect(m_view, &QWebEngineView::urlChanged, m_view, [this](const QUrl &url) {
            event(QStringLiteral("url"), { { QStringLiteral("url"), url.toString(QUrl::FullyEncoded) } });
        });
        QObject::connect(
            m_page, &QWebEnginePage::loadingChanged, m_view, [this](const QWebEngineLoadingInfo &info) {
                if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                    m_lastEngineError = info.errorCode();
            });
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, [this](bool ok) {
            m_underWay = std::max(m_underWay - 1, 0);
            // The end of a load the app has replaced by its own since (a screen's filter that refuses a
            // redirect and loads another address instead): the app's load runs on with its own time-out
            // and its own answers, and reports for itself. Only a failure can be a replaced load's.
            if (m_replaced > 0 && !ok) {
                --m_replaced;
                return;
            }
            m_replaced = 0;
            // A load the timeout already failed reports nothing more; loads the page started itself
            // (links, redirects, refused navigations) report like the app's own.
            if (m_timedOut) {
                m_timedOut = false;
                return;
            }
            m_timeout->stop();
            const int code = m_page->unansweredSinceStart() ? WebView::kErrorTimedOut
                : m_page->refusedSinceStart()                ? WebView::kErrorInterrupted
                                                             : m_lastEngineError;
            finish(ok, code);
            m_page->loadBegins();
            m_lastEngineError = -1;
            if (ok && m_scalesPageToFit)
                fitToWidth();
        });
    }

    // The view goes first: its window may be a child of the app's, whose wrapper goes after it.
    ~Page()
    {
        delete m_view;
        delete m_parent;
    }

    // Puts the page into the app's window: a child of it, at its top left, the size given.
    void embed(WId host, QSize size)
    {
        if (m_parent)
            return;
        m_parent = QWindow::fromWinId(host);
        if (!m_parent) {
            qWarning("web pages: the app's window cannot hold the page on this platform; it is not shown");
            event(QStringLiteral("window"), { { QStringLiteral("embedded"), false } });
            return;
        }
        m_view->winId();
        m_view->windowHandle()->setParent(m_parent);
        m_view->setGeometry(QRect(QPoint(0, 0), size));
        m_view->show();
        event(QStringLiteral("window"),
            { { QStringLiteral("id"), QString::number(m_view->winId()) },
                { QStringLiteral("embedded"), true } });
    }

    void load(const QUrl &url, int timeoutMs)
    {
        // Loads the engine still runs end after this one has begun, failing: those ends are not this one's.
        m_replaced = m_underWay;
        m_page->loadBegins();
        m_lastEngineError = -1;
        m_timedOut = false;
        m_timeout->start(std::max(timeoutMs, 0));
        m_view->load(url);
    }
    void runJavaScript(const QString &script) { m_page->runJavaScript(script); }
    void toPlainText(int request)
    {
        QPointer<QWebEngineView> view(m_view);
        m_page->toPlainText([this, view, request](const QString &text) {
            if (view)
                event(QStringLiteral("text"),
                    { { QStringLiteral("req"), request },
                        { QStringLiteral("text"), platform::weblines::fitText(text) } });
        });
    }
    void setScalesPageToFit(bool fit) { m_scalesPageToFit = fit; }
    void resize(QSize size) { m_view->resize(size); }

private:
    Answer ask(const QUrl &url, bool linkClicked)
    {
        return m_channel.ask({ { QStringLiteral("ev"), QStringLiteral("navigate") },
            { QStringLiteral("page"), m_id }, { QStringLiteral("url"), url.toString(QUrl::FullyEncoded) },
            { QStringLiteral("link"), linkClicked } });
    }

    void event(const QString &name, QJsonObject fields = {})
    {
        fields.insert(QStringLiteral("ev"), name);
        fields.insert(QStringLiteral("page"), m_id);
        m_channel.send(fields);
    }

    void finish(bool ok, int code)
    {
        event(QStringLiteral("finished"), { { QStringLiteral("ok"), ok }, { QStringLiteral("code"), code } });
    }

    // A page laid out wider than the view is zoomed out until it fits (never in, never below a quarter).
    void fitToWidth()
    {
        QPointer<QWebEngineView> view(m_view);
        m_page->runJavaScript(
            QStringLiteral("document.documentElement.scrollWidth"), [view](const QVariant &w) {
                if (!view || w.toInt() <= 0)
                    return;
                view->setZoomFactor(std::clamp(double(view->width()) / w.toDouble(), 0.25, 1.0));
            });
    }

    int m_id;
    Channel &m_channel;
    QWebEngineView *m_view;
    FilteringPage *m_page;
    QTimer *m_timeout;
    QWindow *m_parent = nullptr;
    int m_lastEngineError = -1;
    // Loads the engine has started and not yet finished, and how many of them the app has replaced.
    int m_underWay = 0;
    int m_replaced = 0;
    bool m_timedOut = false;
    bool m_scalesPageToFit = false;
};

QSize sizeOf(const QJsonObject &command)
{
    constexpr int kLargest = 16384;
    return QSize(std::clamp(command.value(QStringLiteral("w")).toInt(), 1, kLargest),
        std::clamp(command.value(QStringLiteral("h")).toInt(), 1, kLargest));
}

class Helper
{
public:
    Helper(int in, int out)
        : m_channel(in, out, [this](const QJsonObject &command) { run(command); })
        // Off the record, as the default profile is: the pages keep nothing on disk.
        , m_profile(new QWebEngineProfile)
    {
    }

private:
    void run(const QJsonObject &command)
    {
        const QString op = command.value(QStringLiteral("op")).toString();
        if (op == u"quit") {
            quit();
            return;
        }
        const int id = command.value(QStringLiteral("page")).toInt();
        if (op == u"create") {
            if (id > 0 && !m_pages.count(id))
                m_pages.emplace(id, std::make_unique<Page>(id, m_channel, m_profile, sizeOf(command)));
            return;
        }
        const auto found = m_pages.find(id);
        if (found == m_pages.end()) {
            // The app may close a page while its commands are under way; a text it asked for is
            // answered all the same, so that it waits for nothing.
            if (op == u"text")
                m_channel.send(
                    { { QStringLiteral("ev"), QStringLiteral("text") }, { QStringLiteral("page"), id },
                        { QStringLiteral("req"), command.value(QStringLiteral("req")) },
                        { QStringLiteral("text"), QString() } });
            return;
        }
        Page &page = *found->second;
        if (op == u"load")
            page.load(QUrl(command.value(QStringLiteral("url")).toString()),
                command.value(QStringLiteral("timeoutMs")).toInt());
        else if (op == u"js")
            page.runJavaScript(command.value(QStringLiteral("script")).toString());
        else if (op == u"text")
            page.toPlainText(command.value(QStringLiteral("req")).toInt());
        else if (op == u"fit")
            page.setScalesPageToFit(command.value(QStringLiteral("on")).toBool());
        else if (op == u"resize")
            page.resize(sizeOf(command));
        else if (op == u"embed")
            page.embed(WId(command.value(QStringLiteral("host")).toString().toULongLong()), sizeOf(command));
        else if (op == u"close")
            m_pages.erase(found);
        else
            qWarning().noquote() << "web pages: the helper does not know the command" << op;
    }

    // The pages go at once; the profile after their own teardown, queued in the event loop, has run.
    void quit()
    {
        if (m_quitting)
            return;
        m_quitting = true;
        m_pages.clear();
        QTimer::singleShot(0, qApp, [this] {
            delete m_profile;
            m_profile = nullptr;
            QCoreApplication::exit(0);
        });
    }

    Channel m_channel;
    QWebEngineProfile *m_profile;
    std::map<int, std::unique_ptr<Page>> m_pages;
    bool m_quitting = false;
};

// The pipes to the app move to descriptors of the helper's own: the engine's processes inherit stdin and
// stdout, and must neither read the app's commands nor write into its events.
bool takePipes(int &in, int &out)
{
    in = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (in < 0 || out < 0)
        return false;
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::close(null);
    }
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int in = -1;
    int out = -1;
    if (!takePipes(in, out))
        return 2;
    // A write to an app that is gone fails and ends the helper, instead of a signal ending it mid-write.
    ::signal(SIGPIPE, SIG_IGN);
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --disable-gpu").trimmed());
    // Chromium refuses to run as root with its sandbox on.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The engine draws its pages in software already (no GPU); composing them through an OpenGL scene
    // graph on top only added the software OpenGL driver: its threads, some 30 MB, and a crash of the
    // helper now and then on a loaded machine.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Helper helper(in, out);
    return app.exec();
}
