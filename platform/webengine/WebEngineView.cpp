#include "platform/webengine/WebEngineView.h"

#include <QByteArray>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <QPointer>
#include <QVariant>

#include <algorithm>

#include <unistd.h>

namespace platform {

namespace {

// Only these schemes may load in the engine, whatever the owner's filter answers: anything else (the
// pages' own "ui://", "goto://", "voxlin://" links among them) is the owner's to act on, and the engine
// would otherwise hand it to the desktop.
bool engineMayLoad(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"about";
}

class FilteringPage : public QWebEnginePage
{
public:
    FilteringPage(std::function<bool(const QUrl &, WebView::NavigationType)> accept, QObject *parent)
        : QWebEnginePage(parent)
        , m_accept(std::move(accept))
    {
    }

    // A main-frame navigation was refused since the last load began.
    bool refusedSinceStart() const { return m_refused; }
    void loadBegins() { m_refused = false; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // Sub-frames and their links are the page's own business, but never another scheme.
        if (!isMainFrame)
            return engineMayLoad(url);
        const bool accepted = m_accept(url,
                                  type == NavigationTypeLinkClicked ? WebView::NavigationType::LinkClicked
                                                                    : WebView::NavigationType::Other)
            && engineMayLoad(url);
        if (!accepted)
            m_refused = true;
        return accepted;
    }

private:
    std::function<bool(const QUrl &, WebView::NavigationType)> m_accept;
    bool m_refused = false;
};

class WebEngineView : public WebView
{
public:
    explicit WebEngineView(QWidget *parent)
        : WebView(parent)
    {
        m_view = new QWebEngineView(this);
        m_page = new FilteringPage(
            [this](const QUrl &url, NavigationType type) { return acceptNavigation(url, type); }, m_view);
        m_view->setPage(m_page);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            m_view->stop();
            finishLoad(false, kErrorTimedOut);
        });
        connect(m_view, &QWebEngineView::loadStarted, this, &WebView::loadStarted);
        connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
            if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                m_lastEngineError = info.errorCode();
        });
        connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
            // A load the timeout already failed reports nothing more; loads the page started itself
            // (links, redirects, refused navigations) report like the app's own.
            if (m_timedOut) {
                m_timedOut = false;
                return;
            }
            m_timeout.stop();
            const int code = m_page->refusedSinceStart() ? kErrorInterrupted : m_lastEngineError;
            finishLoad(ok, code);
            m_page->loadBegins();
            m_lastEngineError = -1;
            if (ok && scalesPageToFit())
                fitToWidth();
        });
    }

    void load(const QUrl &url, int timeoutMs) override
    {
        m_page->loadBegins();
        m_lastEngineError = -1;
        m_timedOut = false;
        m_timeout.start(timeoutMs);
        m_view->load(url);
    }
    void runJavaScript(const QString &script) override { m_view->page()->runJavaScript(script); }
    QUrl url() const override { return m_view->url(); }
    void toPlainText(std::function<void(const QString &)> done) override
    {
        m_view->page()->toPlainText([done = std::move(done)](const QString &text) { done(text); });
    }

private:
    // A page laid out wider than the view is zoomed out until it fits (never in, never below a quarter).
    void fitToWidth()
    {
        QPointer<WebEngineView> self(this);
        m_page->runJavaScript(
            QStringLiteral("document.documentElement.scrollWidth"), [self](const QVariant &w) {
                if (!self || w.toInt() <= 0)
                    return;
                const double zoom = std::clamp(double(self->width()) / w.toDouble(), 0.25, 1.0);
                self->m_view->setZoomFactor(zoom);
            });
    }

    QWebEngineView *m_view;
    FilteringPage *m_page;
    QTimer m_timeout;
    int m_lastEngineError = -1;
    bool m_timedOut = false;
};

} // namespace

void installWebEngineViews()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --disable-gpu").trimmed());
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    WebView::setMaker([](QWidget *parent) { return new WebEngineView(parent); });
}

} // namespace platform
