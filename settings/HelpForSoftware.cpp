/*
 * Shows the web help page with a spinner during the load and an overlay after a failure. The
 * constructor creates the web view and the spinner, viewDidLoad adds the overlay and starts the
 * load. Each result goes through WebPageStates, which gets all three views.
 */
#include "settings/HelpForSoftware.h"

#include <QUrl>

#include "core/WebApi.h"
#include "shell/NavigationController.h"
#include "platform/gui/WebView.h"
#include "settings/WebPageStates.h"
#include "ui/LoadingSpinner.h"
#include "ui/NetWrongView.h"
#include "ui/ParentFrame.h"

namespace {
constexpr int kLoadTimeoutMs = 20000;
}

HelpForSoftware::HelpForSoftware()
    : ViewController(QStringLiteral("HelpForSoftware"))
    , _webView(platform::WebView::create(this))
    , _activeView(new LoadingSpinner(Qt::gray, this))
{
    keepFillingParent(_webView);
    _webView->setContextMenuPolicy(Qt::NoContextMenu);
    _activeView->setGeometry(145, 200, 30, 30);
    // Connected here, while the load starts at the end of viewDidLoad, when the overlay that both
    // handlers pass on exists.
    connect(_webView, &platform::WebView::loadFinished, this, [this](bool ok) {
        if (ok)
            webViewDidFinishLoad();
        else
            didFailLoadWithError();
    });
}

QString HelpForSoftware::helpUrl()
{
    return QStringLiteral("%1/help/index.html").arg(webBaseUrl());
}

void HelpForSoftware::viewDidLoad()
{
    setTitle(QStringLiteral("用户帮助"));
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    _netWrongView = new NetWrongView(rect(), this, this);
    _netWrongView->hide();
    getServerData();
}

void HelpForSoftware::getServerData()
{
    reloadWebViewData();
}

void HelpForSoftware::reloadWebViewData()
{
    // The page loads; a link tapped in it does not.
    _webView->setNavigationFilter([](const QUrl &url, platform::WebView::NavigationType type) {
        const QString scheme = url.scheme().toLower();
        // Other schemes are refused too, for example a redirect to file.
        return type != platform::WebView::NavigationType::LinkClicked
            && (scheme == u"http" || scheme == u"https");
    });
    _webView->setEnabled(true);
    _webView->load(QUrl(helpUrl()), kLoadTimeoutMs);
    _activeView->show();
    _activeView->startAnimating();
    // The overlay was created after the spinner and would cover it during a reload.
    _activeView->raise();
}

void HelpForSoftware::webViewDidFinishLoad()
{
    WebPageStates::finished(this, _webView, _activeView, _netWrongView);
}

void HelpForSoftware::didFailLoadWithError()
{
    WebPageStates::failed(this, _webView, _activeView, _netWrongView);
}

void HelpForSoftware::goBack()
{
    if (auto *nav = navigationController())
        nav->popViewController(true);
}
