#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace platform {

// A web page area. Every navigation, the first load included, is put to the owner's navigation filter
// before it happens; the engine behind it is Qt WebEngine in the app and a recording fake in tests.
class WebView : public QWidget
{
    Q_OBJECT
public:
    enum class NavigationType { LinkClicked, Other };
    // Why a load failed (errorCode() after loadFinished(false)): a navigation the filter refused while
    // a load was under way, a load that ran past its time-out, an engine that ended (crashed) under the
    // page, or the engine's own failure number.
    static constexpr int kErrorInterrupted = 102;
    static constexpr int kErrorTimedOut = -1001;
    static constexpr int kErrorEngineEnded = -1005;
    // Answers whether the page may go there.
    using NavigationFilter = std::function<bool(const QUrl &url, NavigationType type)>;

    explicit WebView(QWidget *parent = nullptr);
    ~WebView() override;

    void setNavigationFilter(NavigationFilter filter) { m_filter = std::move(filter); }
    // Loads the address; a load that has not finished after timeoutMs fails.
    virtual void load(const QUrl &url, int timeoutMs) = 0;
    virtual void runJavaScript(const QString &script) = 0;
    virtual QUrl url() const = 0;
    // Scales a page laid out wider than the view down to the view's width.
    virtual void setScalesPageToFit(bool fit) { m_scalesPageToFit = fit; }
    bool scalesPageToFit() const { return m_scalesPageToFit; }
    // The reason of the last failed load; 0 after a good one.
    int errorCode() const { return m_errorCode; }
    // The page's text, for tests and accessibility; answered through the callback.
    virtual void toPlainText(std::function<void(const QString &)> done) = 0;

    // The engine the app uses; tests install a fake maker.
    using Maker = std::function<WebView *(QWidget *parent)>;
    static WebView *create(QWidget *parent);
    static void setMaker(Maker maker);
    // The maker installed, empty when none is: a test build's control channel wraps it to hear of
    // every page the app opens.
    static Maker currentMaker();

    // The address as it may be written to a log: no query (tokens travel there) and no fragment.
    static QString loggableUrl(const QUrl &url);

    // Whether a widget of the page's window lies over the page area now: anything stacked above the
    // view that overlaps it (an alert and its dimmed layer, a sheet, a progress notice, a spinner, a
    // screen sliding in or presented over it). Known a turn of the event loop after the change.
    bool pageCovered() const { return m_covered; }
    // The widget that covers the page now, for logs and tests; nullptr when none does.
    const QWidget *coveringWidget() const;

signals:
    void loadStarted();
    void loadFinished(bool ok);
    void pageCoveredChanged(bool covered);

protected:
    // Engines report the end of a load through this, so that errorCode() is right when the signal runs.
    void finishLoad(bool ok, int errorCode)
    {
        m_errorCode = ok ? 0 : errorCode;
        emit loadFinished(ok);
    }
    // The engines call this for every navigation.
    bool acceptNavigation(const QUrl &url, NavigationType type) const
    {
        return !m_filter || m_filter(url, type);
    }
    // An engine whose page is a native window of its own, which no widget of the app can be painted
    // over, takes it off the screen while covered.
    virtual void pageCoverChanged(bool covered) { Q_UNUSED(covered); }
    // The engine's own child that shows the page: every other child laid into the view covers the page.
    void setPageSurface(QWidget *surface) { m_surface = surface; }

private:
    friend class CoverWatch;
    void updateCovered();

    NavigationFilter m_filter;
    int m_errorCode = 0;
    bool m_scalesPageToFit = false;
    bool m_covered = false;
    QWidget *m_surface = nullptr;
};

// A web view that loads nothing: it records the addresses it was asked for and finishes each load as
// told, after putting it to the filter like a real engine.
class FakeWebView : public WebView
{
    Q_OBJECT
public:
    explicit FakeWebView(QWidget *parent = nullptr)
        : WebView(parent)
    {
    }

    void load(const QUrl &url, int timeoutMs) override;
    void runJavaScript(const QString &script) override { m_scripts.append(script); }
    QUrl url() const override { return m_url; }
    void toPlainText(std::function<void(const QString &)> done) override { done(QString()); }

    // A link tap on the page: true when the filter let it through (it then loads).
    bool clickLink(const QUrl &url);
    // A navigation the page starts itself (a redirect, a script): true when it loads.
    bool navigate(const QUrl &url);
    void finish(bool ok, int errorCode = -1) { finishLoad(ok, errorCode); }

    QList<QUrl> loads() const { return m_loads; }
    // Every address put to the filter, loaded or not.
    QList<QUrl> asked() const { return m_asked; }
    QStringList scripts() const { return m_scripts; }
    int lastTimeoutMs() const { return m_timeoutMs; }

private:
    QUrl m_url;
    QList<QUrl> m_loads;
    QList<QUrl> m_asked;
    QStringList m_scripts;
    int m_timeoutMs = 0;
};

} // namespace platform
