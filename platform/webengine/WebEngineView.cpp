#include "platform/webengine/WebEngineView.h"

#include <QByteArray>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

namespace platform {

namespace {

class FilteringPage : public QWebEnginePage
{
public:
    FilteringPage(std::function<bool(const QUrl &, WebView::NavigationType)> accept, QObject *parent)
        : QWebEnginePage(parent)
        , m_accept(std::move(accept))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (!isMainFrame)
            return true;
        return m_accept(url,
            type == NavigationTypeLinkClicked ? WebView::NavigationType::LinkClicked
                                              : WebView::NavigationType::Other);
    }

private:
    std::function<bool(const QUrl &, WebView::NavigationType)> m_accept;
};

class WebEngineView : public WebView
{
public:
    explicit WebEngineView(QWidget *parent)
        : WebView(parent)
    {
        m_view = new QWebEngineView(this);
        m_view->setPage(new FilteringPage(
            [this](const QUrl &url, NavigationType type) { return acceptNavigation(url, type); }, m_view));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this, [this] {
            m_view->stop();
            emit loadFinished(false);
        });
        connect(m_view, &QWebEngineView::loadStarted, this, &WebView::loadStarted);
        connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
            // A load the timeout already failed reports nothing more.
            if (!m_timeout.isActive())
                return;
            m_timeout.stop();
            emit loadFinished(ok);
        });
    }

    void load(const QUrl &url, int timeoutMs) override
    {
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
    QWebEngineView *m_view;
    QTimer m_timeout;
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
