/*
 * Loads the terms page into an embedded web view and switches between spinner, page and offline
 * overlay. Opened online, the screen calls reloadWebViewData(), which starts the spinner;
 * loadFinished then leads to webViewDidFinishLoad() or didFailLoad(), and both stop it. Opened
 * offline, it starts no load and shows the overlay at once.
 */
#include "account/ProtocolViewController.h"

#include <QCoreApplication>
#include <QUrl>

#include "core/WebApi.h"
#include "shell/NavigationController.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/gui/WebView.h"
#include "ui/LoadingSpinner.h"
#include "ui/Localizable.h"
#include "ui/NetWrongView.h"
#include "ui/ParentFrame.h"

namespace {

constexpr int kLoadTimeoutMs = 20000;

} // namespace

ProtocolViewController::ProtocolViewController()
    : LoginBaseViewController(QStringLiteral("ProtocolViewController"))
    , m_webView(platform::WebView::create(this))
    , _activeView(new LoadingSpinner(Qt::gray, this))
{
    keepFillingParent(m_webView);
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    _activeView->setGeometry(145, 200, 30, 30);
    // Every link opens in this view, but nothing other than a web page: no file, no script, no app scheme.
    m_webView->setNavigationFilter([](const QUrl &url, platform::WebView::NavigationType) {
        const QString scheme = url.scheme().toLower();
        return scheme == u"http" || scheme == u"https";
    });
    // Connected here rather than only when online at opening, so a retry from the overlay is heard too.
    connect(m_webView, &platform::WebView::loadFinished, this, [this](bool ok) {
        if (ok)
            webViewDidFinishLoad();
        else
            didFailLoad();
    });
}

void ProtocolViewController::viewDidLoad()
{
    LoginBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("使用协议"));
    _netWrongView = new NetWrongView(rect(), this, this);
    _netWrongView->hide();
    _netWrongView->raise();
    if (networkReachableFlag) {
        reloadWebViewData();
    } else {
        showTipMessage(localizedString("Network Error"));
        _activeView->stopAnimating();
        _activeView->hide();
        _netWrongView->show();
        _netWrongView->raise();
    }
    // deleteLater() keeps each item alive until control is back in the event loop, so code still
    // running on one is not cut off. The list is emptied before the signal, so its listeners find
    // no right-hand items.
    for (const auto &item : std::as_const(navigationItem().rightItems))
        if (item)
            item->deleteLater();
    navigationItem().rightItems.clear();
    emit navigationItemChanged();
}

void ProtocolViewController::reloadWebViewData()
{
    const QString base = webBaseUrl();
    m_webView->load(QUrl(base + QStringLiteral("/user/policy.html")), kLoadTimeoutMs);
    // This method is public and may be called before viewDidLoad() has made the overlay, hence the
    // null test.
    if (_netWrongView)
        _netWrongView->hide();
    _activeView->show();
    _activeView->startAnimating();
    _activeView->raise();
}

void ProtocolViewController::webViewDidFinishLoad()
{
    // The styles and handler belong to the loaded document, so they are set again after every
    // successful load.
    m_webView->runJavaScript(QStringLiteral("document.body.style.webkitTouchCallout='none';"
                                            "document.oncontextmenu=function(){return false;};"));
    NavigationController::hideNoDataTips(this);
    _activeView->stopAnimating();
    _activeView->hide();
    if (_netWrongView)
        _netWrongView->hide();
}

void ProtocolViewController::didFailLoad()
{
    // The spinner stops before the error code is looked at, so a refused navigation ends it too,
    // while the overlay stays as it was.
    _activeView->stopAnimating();
    _activeView->hide();
    // A navigation the page's filter refused is no failure of the page.
    if (m_webView->errorCode() == platform::WebView::kErrorInterrupted)
        return;
    if (_netWrongView) {
        _netWrongView->show();
        _netWrongView->raise();
    }
}
