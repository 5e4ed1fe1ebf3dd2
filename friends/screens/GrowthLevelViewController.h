#pragma once

#include <QStringList>
#include <QUrl>

#include "platform/gui/WebView.h"
#include "ui/ViewController.h"

class LoadingSpinner;

// A page of the service's growth scheme in a web view. It stays on the service's own host: a link
// elsewhere opens in the desktop browser. Addresses go to the log without their query, which carries the
// login token. GUI thread only.
class GrowthLevelViewController : public ViewController
{
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 20000;
    static constexpr const char *kPagePath = "/share_2/growupgrade.php";

    explicit GrowthLevelViewController(
        const QString &nibName = QStringLiteral("GrowthLevelViewController"), QWidget *parent = nullptr);

    void viewDidLoad() override;

    // The first page: the service's host, the page path and the signed-in user's id, token and version.
    static QUrl firstPageUrl();
    // Loads the first page when the network is up; otherwise says so and makes no request.
    void getServerData();
    virtual void goBack();

    platform::WebView *webView() const { return m_webView; }
    LoadingSpinner *activeView() const { return m_activeView; }

protected:
    // A link tap the filter let through (on the service's host).
    virtual void linkRequested(const QUrl &url) { }
    void loadPage(const QUrl &url);
    void resizeEvent(QResizeEvent *event) override;

private:
    bool allowNavigation(const QUrl &url, platform::WebView::NavigationType type);
    void finished(bool ok);

    platform::WebView *m_webView = nullptr;
    LoadingSpinner *m_activeView = nullptr;
};

// The messages page: the same first page with a history of its own, so that back walks the pages the
// user followed before it closes the screen. GUI thread only.
class MyMessageViewController : public GrowthLevelViewController
{
    Q_OBJECT
public:
    explicit MyMessageViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    void goBack() override;
    QStringList pageStack() const { return m_pageStack; }

protected:
    void linkRequested(const QUrl &url) override;

private:
    QStringList m_pageStack; // the current page first
};
