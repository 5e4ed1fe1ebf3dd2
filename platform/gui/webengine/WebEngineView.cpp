#include "platform/gui/webengine/WebEngineView.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHideEvent>
#include <QJsonObject>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/TimerSource.h"
#include "platform/gui/webengine/WebLines.h"

namespace platform {

namespace {

// Where the page helper is: named by VOXLIN_WEB_HELPER, else beside the executable, else where the build
// put it.
QString helperPath()
{
    const QString named = qEnvironmentVariable("VOXLIN_WEB_HELPER");
    if (!named.isEmpty())
        return named;
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/')
        + QFileInfo(QStringLiteral(VOXLIN_WEB_HELPER)).fileName();
    return QFileInfo::exists(beside) ? beside : QStringLiteral(VOXLIN_WEB_HELPER);
}

// Only on X11 may another process's window be a child of the app's.
bool pagesGoInTheAppWindow()
{
    return QGuiApplication::platformName() == u"xcb";
}

class WebEngineView;

// The running helper and the pages it serves. One helper serves every open page: the first page starts
// it, and a minute after the last one closed with none opened since, it is told to quit, which gives back
// all the engine took. A user who goes back to a page soon after leaving one (help, then terms) gets it
// from the running helper instead of waiting seconds for an engine to start. A helper that ends on its
// own fails the loads of its pages; their next load starts a new one.
class PageHelper : public QObject
{
public:
    static PageHelper *instance()
    {
        if (!s_helper)
            s_helper = new PageHelper(qApp);
        return s_helper;
    }
    // Null once the application has let it go (at its end).
    static PageHelper *existing() { return s_helper; }

    // A page on the running helper (started if none runs); its id.
    int open(WebEngineView *view, QSize size)
    {
        m_idle.cancel();
        if (!m_process)
            start();
        if (!m_process)
            return 0;
        const int id = ++m_lastPage;
        m_pages[id] = view;
        send({ { QStringLiteral("op"), QStringLiteral("create") }, { QStringLiteral("page"), id },
            { QStringLiteral("w"), size.width() }, { QStringLiteral("h"), size.height() } });
        // A helper found gone meanwhile took the page with it: the view starts one at its next load.
        return m_process && m_pages.count(id) ? id : 0;
    }

    void close(int page)
    {
        if (m_pages.erase(page) == 0)
            return;
        // Texts the closing page still owes are not answered: whoever asked went with the page.
        for (auto it = m_texts.begin(); it != m_texts.end();)
            it = it->second.page == page ? m_texts.erase(it) : std::next(it);
        send({ { QStringLiteral("op"), QStringLiteral("close") }, { QStringLiteral("page"), page } });
        if (m_pages.empty())
            m_idle.start(kIdleMs, [this] { endIdle(); });
    }

    // A helper that serves no page quits now rather than at the end of its idle minute.
    void endIdle()
    {
        if (!m_pages.empty())
            return;
        m_idle.cancel();
        retire();
    }

    // A command for a page; false when it cannot go (no helper, or too long for a line).
    bool send(const QJsonObject &command)
    {
        if (!m_process)
            return false;
        const QByteArray line = weblines::encode(command);
        if (line.isEmpty()) {
            qWarning().noquote() << "web pages: a command too long for a line was not sent:"
                                 << command.value(QStringLiteral("op")).toString();
            return false;
        }
        m_process->write(line);
        // Out now if the pipe takes it, rather than when the event loop next runs: a closing page's
        // helper quits, and lets go of its connections, even when the app goes on without returning.
        m_process->waitForBytesWritten(0);
        return true;
    }

    void askText(int page, std::function<void(const QString &)> done)
    {
        const int request = ++m_lastRequest;
        m_texts[request] = { page, std::move(done) };
        if (!send({ { QStringLiteral("op"), QStringLiteral("text") }, { QStringLiteral("page"), page },
                { QStringLiteral("req"), request } }))
            answerText(request, QString());
    }

    // The helper's process id while one runs, else 0.
    qint64 processId() const { return m_process ? m_process->processId() : 0; }

private:
    struct TextRequest
    {
        int page;
        std::function<void(const QString &)> done;
    };

    explicit PageHelper(QObject *parent)
        : QObject(parent)
    {
    }

    void start()
    {
        auto *process = new QProcess(this);
        m_process = process;
        // A reader per helper: an event that makes a page start the next helper does so in the middle
        // of this one's output, whose rest is this helper's and goes nowhere once it is not the current one.
        auto reader = std::make_shared<weblines::LineReader>(
            [this, process](const QJsonObject &event) {
                if (process == m_process)
                    handle(event);
            },
            [](const QString &why) { qWarning().noquote() << "web pages: the app dropped" << why; });
        // The helper draws on the app's platform (its display, or offscreen in the tests).
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QGuiApplication::platformName());
        process->setProcessEnvironment(environment);
        // The engine's messages go where the app's own go.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Queued, all three: Qt reports output, a helper that did not start and one that ended from
        // inside a write to it, and a page hears of them once the command that found them out has
        // returned, never in the middle of it.
        const QPointer<QProcess> guard(process);
        connect(
            process, &QProcess::readyReadStandardOutput, this,
            [this, guard, reader] {
                if (!guard)
                    return;
                const QByteArray data = guard->readAllStandardOutput();
                if (guard == m_process)
                    reader->feed(data);
            },
            Qt::QueuedConnection);
        connect(
            process, &QProcess::finished, this,
            [this, guard](int code, QProcess::ExitStatus status) {
                if (guard)
                    ended(guard,
                        status == QProcess::CrashExit ? QStringLiteral("crashed")
                                                      : QStringLiteral("exited with code %1").arg(code));
            },
            Qt::QueuedConnection);
        connect(
            process, &QProcess::errorOccurred, this,
            [this, guard](QProcess::ProcessError error) {
                if (guard && error == QProcess::FailedToStart)
                    ended(guard, QStringLiteral("did not start (%1)").arg(guard->errorString()));
            },
            Qt::QueuedConnection);
        process->start(helperPath(), {});
    }

    // The last page closed: the helper quits, and is let go once it has.
    void retire()
    {
        QProcess *process = std::exchange(m_process, nullptr);
        if (!process)
            return;
        process->write(weblines::encode({ { QStringLiteral("op"), QStringLiteral("quit") } }));
        process->waitForBytesWritten(0);
        process->closeWriteChannel();
        // One that hangs instead is ended all the same.
        QTimer::singleShot(kQuitBoundMs, process, [process] { process->kill(); });
        failPendingTexts();
    }

    void ended(QProcess *process, const QString &how);
    void handle(const QJsonObject &event);

    void answerText(int request, const QString &text)
    {
        const auto found = m_texts.find(request);
        if (found == m_texts.end())
            return;
        const auto done = std::move(found->second.done);
        m_texts.erase(found);
        done(text);
    }

    void failPendingTexts()
    {
        std::vector<int> requests;
        for (const auto &[request, text] : m_texts)
            requests.push_back(request);
        for (int request : requests)
            answerText(request, QString());
    }

    static constexpr int kQuitBoundMs = 10000;
    // How long a helper with no page waits for the next one before it quits.
    static constexpr int kIdleMs = 60000;

    QProcess *m_process = nullptr;
    CancellableTimer m_idle;
    std::map<int, QPointer<WebEngineView>> m_pages;
    std::map<int, TextRequest> m_texts;
    static inline QPointer<PageHelper> s_helper;
    int m_lastPage = 0;
    int m_lastRequest = 0;
};

// A web view whose page runs in the helper. On X11 the helper's page window is a child of a native
// widget of this view, shown only while the last load went well and nothing of the app lies over the
// page: a native window covers every widget painted in its parent, whatever their stacking, so an alert
// laid over the page would be drawn under it and its clicks would land on the page. While covered, the
// view paints a still of the page as it was, so that a dimmed layer darkens the page the user saw;
// uncovered, the same page shows again, as the helper kept it. Hiding our own window works without a
// window manager, for any number of overlays (the page comes back when the last one goes) and whatever
// the page's size meanwhile; the alternative, overlays as native windows stacked above, cannot be
// translucent over another process's window without a compositor, and would have to be made for every
// kind of overlay the app has.
class WebEngineView : public WebView
{
public:
    explicit WebEngineView(QWidget *parent)
        : WebView(parent)
    {
    }

    ~WebEngineView() override
    {
        if (m_page && PageHelper::existing())
            PageHelper::existing()->close(m_page);
    }

    void load(const QUrl &url, int timeoutMs) override
    {
        ensurePage();
        m_loading = true;
        if (!command(QStringLiteral("load"),
                { { QStringLiteral("url"), url.toString(QUrl::FullyEncoded) },
                    { QStringLiteral("timeoutMs"), timeoutMs } })) {
            // No helper to load it: fails as a page whose helper ended, after the caller has returned.
            QTimer::singleShot(0, this, [this] {
                if (m_loading)
                    pageFinished(false, kErrorEngineEnded);
            });
        }
    }
    void runJavaScript(const QString &script) override
    {
        command(QStringLiteral("js"), { { QStringLiteral("script"), script } });
    }
    QUrl url() const override { return m_url; }
    void toPlainText(std::function<void(const QString &)> done) override
    {
        if (m_page)
            PageHelper::instance()->askText(m_page, std::move(done));
        else
            done(QString());
    }
    void setScalesPageToFit(bool fit) override
    {
        WebView::setScalesPageToFit(fit);
        command(QStringLiteral("fit"), { { QStringLiteral("on"), fit } });
    }

    // From the helper.
    bool navigationAsked(const QUrl &url, bool linkClicked)
    {
        return acceptNavigation(url, linkClicked ? NavigationType::LinkClicked : NavigationType::Other);
    }
    void pageStarted() { emit loadStarted(); }
    void pageFinished(bool ok, int code)
    {
        m_loading = false;
        // A navigation the filter refused leaves the page as it was, on the screen too.
        if (ok || code != kErrorInterrupted)
            m_pageShown = ok;
        placePage();
        finishLoad(ok, code);
    }
    void urlChanged(const QUrl &url) { m_url = url; }
    // The helper ended: a load under way fails, and the next load starts the page again.
    void pageLost()
    {
        m_page = 0;
        m_embedded = false;
        m_pageShown = false;
        m_still = QPixmap();
        placePage();
        update();
        if (m_loading)
            pageFinished(false, kErrorEngineEnded);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        WebView::showEvent(event);
        embed();
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!m_still.isNull())
            QPainter(this).drawPixmap(rect(), m_still); // at the page's size, resized while covered too
    }
    void pageCoverChanged(bool covered) override
    {
        // The still is taken while the page is on the screen still: what the display shows there is the
        // helper's page, which no grab of the app's own widgets would hold.
        if (covered && m_host && m_host->isVisible() && screen())
            m_still = screen()->grabWindow(m_host->winId());
        else if (!covered)
            m_still = QPixmap();
        placePage();
        update();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        WebView::resizeEvent(event);
        if (m_host)
            m_host->setGeometry(rect());
        command(QStringLiteral("resize"), sizeFields());
    }

private:
    void ensurePage()
    {
        if (m_page)
            return;
        m_page = PageHelper::instance()->open(this, size());
        if (scalesPageToFit())
            command(QStringLiteral("fit"), { { QStringLiteral("on"), true } });
        if (isVisible())
            embed();
    }

    void placePage()
    {
        if (m_host)
            m_host->setVisible(m_pageShown && !pageCovered());
    }

    // Gives the helper the window to put the page in, once this view is in its window.
    void embed()
    {
        if (!m_page || m_embedded || !pagesGoInTheAppWindow())
            return;
        if (!m_host) {
            m_host = new QWidget(this);
            // A native window of its own under the top level's, without making the screens above native.
            m_host->setAttribute(Qt::WA_DontCreateNativeAncestors);
            m_host->setAttribute(Qt::WA_NativeWindow);
            m_host->setGeometry(rect());
            m_host->hide();
            m_host->winId();
            setPageSurface(m_host);
        }
        m_embedded = true;
        // The window exists for the display once the app's requests have gone out, which the event loop
        // does before it next turns; the helper's request to go into it comes after that.
        QTimer::singleShot(0, this, [this] {
            if (!m_page || !m_host)
                return;
            QJsonObject fields = sizeFields();
            fields.insert(QStringLiteral("host"), QString::number(m_host->winId()));
            command(QStringLiteral("embed"), fields);
        });
    }

    QJsonObject sizeFields() const
    {
        return { { QStringLiteral("w"), width() }, { QStringLiteral("h"), height() } };
    }

    bool command(const QString &op, QJsonObject fields)
    {
        if (!m_page)
            return false;
        fields.insert(QStringLiteral("op"), op);
        fields.insert(QStringLiteral("page"), m_page);
        return PageHelper::instance()->send(fields);
    }

    int m_page = 0;
    QWidget *m_host = nullptr;
    // The page as it was when something was laid over it.
    QPixmap m_still;
    QUrl m_url;
    bool m_loading = false;
    bool m_embedded = false;
    // The last load went well: the page has something to show.
    bool m_pageShown = false;
};

void PageHelper::ended(QProcess *process, const QString &how)
{
    // Once per process: a process that fails to start reports both an error and, at times, an end.
    if (process->property("ended").toBool())
        return;
    process->setProperty("ended", true);
    process->deleteLater();
    if (process != m_process)
        return;
    m_process = nullptr;
    qWarning().noquote() << "web pages: the page helper" << how << "- its open pages failed";
    failPendingTexts();
    const auto pages = std::exchange(m_pages, {});
    for (const auto &[id, view] : pages)
        if (view)
            view->pageLost();
}

void PageHelper::handle(const QJsonObject &event)
{
    const QString name = event.value(QStringLiteral("ev")).toString();
    const int page = event.value(QStringLiteral("page")).toInt();
    if (name == u"text") {
        answerText(
            event.value(QStringLiteral("req")).toInt(), event.value(QStringLiteral("text")).toString());
        return;
    }
    const auto found = m_pages.find(page);
    WebEngineView *view = found == m_pages.end() ? nullptr : found->second.data();
    if (name == u"navigate") {
        // A page already closed goes nowhere; the helper waits for an answer all the same.
        const bool accept = view
            && view->navigationAsked(QUrl(event.value(QStringLiteral("url")).toString()),
                event.value(QStringLiteral("link")).toBool());
        send({ { QStringLiteral("op"), QStringLiteral("answer") },
            { QStringLiteral("req"), event.value(QStringLiteral("req")) },
            { QStringLiteral("accept"), accept } });
        return;
    }
    if (!view)
        return;
    if (name == u"started")
        view->pageStarted();
    else if (name == u"finished")
        view->pageFinished(
            event.value(QStringLiteral("ok")).toBool(), event.value(QStringLiteral("code")).toInt());
    else if (name == u"url")
        view->urlChanged(QUrl(event.value(QStringLiteral("url")).toString()));
    else if (name == u"window" && !event.value(QStringLiteral("embedded")).toBool())
        qWarning("web pages: the page is not shown in the app's window");
}

} // namespace

void installWebEngineViews()
{
    WebView::setMaker([](QWidget *parent) { return new WebEngineView(parent); });
}

qint64 webPageHelperProcessId()
{
    return PageHelper::existing() ? PageHelper::existing()->processId() : 0;
}

void endIdleWebPageHelper()
{
    if (PageHelper *helper = PageHelper::existing())
        helper->endIdle();
}

} // namespace platform
