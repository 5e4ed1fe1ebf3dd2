// The module that holds Qt WebEngine; the app loads it on its first page (see WebEnginePart.h).
#include <QCoreApplication>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <QPointer>
#include <QVariant>

#include <algorithm>
#include <utility>

#include "platform/FreedMemory.h"
#include "platform/gui/WebView.h"
#include "platform/gui/webengine/WebEnginePart.h"

namespace {

using platform::WebEnginePart;
using platform::WebView;

// Only these schemes may load in the engine, whatever the owner's filter answers: anything else (the
// pages' own "ui://", "goto://", "voxlin://" links among them) is the owner's to act on, and the engine
// would otherwise hand it to the desktop.
bool engineMayLoad(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"about";
}

// The profile of the pages while any is open. The default profile lives as long as the process, and with
// it the browser side of every page it ever showed (its network context, caches and stores); a profile
// of the pages' own goes with the last of them, so that closing the last page gives that memory back.
// Off the record, as the default profile is: the pages keep nothing on disk.
class PageProfile
{
public:
    static QWebEngineProfile *take()
    {
        if (!s_profile)
            s_profile = new QWebEngineProfile;
        ++s_pages;
        return s_profile;
    }
    // After the page that took it is deleted.
    static void give()
    {
        if (--s_pages > 0)
            return;
        // Once the page's own teardown queued in the event loop has run.
        // Both on the application: they must not run once its teardown has begun.
        QTimer::singleShot(0, qApp, [profile = std::exchange(s_profile, nullptr)] {
            delete profile;
            // The engine frees on its own threads a moment later; the allocator keeps freed memory in
            // its arenas unless asked to hand it back.
            QTimer::singleShot(kTrimDelayMs, qApp, [] {
                if (s_pages == 0)
                    platform::releaseFreedMemory();
            });
        });
    }

private:
    static constexpr int kTrimDelayMs = 1000;
    static inline QWebEngineProfile *s_profile = nullptr;
    static inline int s_pages = 0;
};

class FilteringPage : public QWebEnginePage
{
public:
    FilteringPage(std::function<bool(const QUrl &, bool)> accept, QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent)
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
        const bool accepted = m_accept(url, type == NavigationTypeLinkClicked) && engineMayLoad(url);
        if (!accepted)
            m_refused = true;
        return accepted;
    }

private:
    std::function<bool(const QUrl &, bool)> m_accept;
    bool m_refused = false;
};

class EnginePart : public WebEnginePart
{
public:
    EnginePart(QWidget *parent, Events events)
        : m_events(std::move(events))
        , m_view(new QWebEngineView(parent))
        , m_page(new FilteringPage(
              [this](const QUrl &url, bool linkClicked) { return !m_events.accept || m_events.accept(url, linkClicked); },
              PageProfile::take(), m_view))
        , m_timeout(new QTimer(m_view))
    {
        m_view->setPage(m_page);
        m_timeout->setSingleShot(true);
        QObject::connect(m_timeout, &QTimer::timeout, m_view, [this] {
            m_timedOut = true;
            m_view->stop();
            finish(false, WebView::kErrorTimedOut);
        });
        QObject::connect(m_view, &QWebEngineView::loadStarted, m_view, [this] {
            if (m_events.started)
                m_events.started();
        });
        QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_view, [this](const QWebEngineLoadingInfo &info) {
            if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                m_lastEngineError = info.errorCode();
        });
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, [this](bool ok) {
            // A load the timeout already failed reports nothing more; loads the page started itself
            // (links, redirects, refused navigations) report like the app's own.
            if (m_timedOut) {
                m_timedOut = false;
                return;
            }
            m_timeout->stop();
            const int code = m_page->refusedSinceStart() ? WebView::kErrorInterrupted : m_lastEngineError;
            finish(ok, code);
            m_page->loadBegins();
            m_lastEngineError = -1;
            if (ok && m_scalesPageToFit)
                fitToWidth();
        });
    }

    // The view goes with the part, so that no signal of it reaches a part already gone.
    ~EnginePart() override
    {
        delete m_view;
        PageProfile::give();
    }

    QWidget *widget() override { return m_view; }
    void load(const QUrl &url, int timeoutMs) override
    {
        m_page->loadBegins();
        m_lastEngineError = -1;
        m_timedOut = false;
        m_timeout->start(timeoutMs);
        m_view->load(url);
    }
    void runJavaScript(const QString &script) override { m_page->runJavaScript(script); }
    QUrl url() const override { return m_view->url(); }
    void toPlainText(std::function<void(const QString &)> done) override
    {
        m_page->toPlainText([done = std::move(done)](const QString &text) { done(text); });
    }
    void setScalesPageToFit(bool fit) override { m_scalesPageToFit = fit; }

private:
    void finish(bool ok, int code)
    {
        if (m_events.finished)
            m_events.finished(ok, code);
    }

    // A page laid out wider than the view is zoomed out until it fits (never in, never below a quarter).
    void fitToWidth()
    {
        QPointer<QWebEngineView> view(m_view);
        m_page->runJavaScript(QStringLiteral("document.documentElement.scrollWidth"), [view](const QVariant &w) {
            if (!view || w.toInt() <= 0)
                return;
            view->setZoomFactor(std::clamp(double(view->width()) / w.toDouble(), 0.25, 1.0));
        });
    }

    Events m_events;
    QWebEngineView *m_view;
    FilteringPage *m_page;
    QTimer *m_timeout;
    int m_lastEngineError = -1;
    bool m_timedOut = false;
    bool m_scalesPageToFit = false;
};

} // namespace

extern "C" Q_DECL_EXPORT WebEnginePart *voxlin_make_web_engine_part(QWidget *parent, WebEnginePart::Events events)
{
    return new EnginePart(parent, std::move(events));
}
