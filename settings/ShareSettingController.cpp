/*
 * Shows the share settings page and signs it in once on the way. The first load carries the user's
 * token address; when the page heads for the web login, shouldStartLoad cancels that load and
 * reloadUrl loads the signed address in its place. No history is kept, so going back, by the
 * button or by the page's close link, leaves the screen in one step.
 */
#include "settings/ShareSettingController.h"

#include <QUrl>

#include "core/WebApi.h"
#include "shell/NavigationController.h"
#include "platform/gui/WebView.h"
#include "settings/ShareLinks.h"
#include "settings/WebPageStates.h"
#include "ui/LoadingSpinner.h"
#include "ui/NetWrongView.h"
#include "ui/ParentFrame.h"

ShareSettingController::ShareSettingController()
    : ViewController(QStringLiteral("ShareSettingController"))
    , _webView(platform::WebView::create(this))
    , _activeView(new LoadingSpinner(Qt::gray, this))
{
    keepFillingParent(_webView);
    _webView->setContextMenuPolicy(Qt::NoContextMenu);
    _activeView->setGeometry(145, 200, 30, 30);
    _webView->setNavigationFilter([this](const QUrl &url, platform::WebView::NavigationType type) {
        return shouldStartLoad(url.toString(), type == platform::WebView::NavigationType::LinkClicked);
    });
    // Runs for the signed reload too, not just the first load, so an overlay left by an earlier
    // failure goes away. The overlay is null until viewDidLoad has run.
    connect(_webView, &platform::WebView::loadStarted, this, [this] {
        if (_netWrongView)
            _netWrongView->hide();
        _activeView->show();
        _activeView->raise();
    });
    connect(_webView, &platform::WebView::loadFinished, this, [this](bool ok) {
        if (ok)
            webViewDidFinishLoad();
        else
            didFailLoadWithError();
    });
}

QString ShareSettingController::pageUrl()
{
    // Built anew on each reload, so the address carries the user id and token held at that moment.
    return ShareLinks::tokenUrl(webBaseUrl() + QStringLiteral("/share_2/setweibo.php"));
}

void ShareSettingController::viewDidLoad()
{
    setTitle(QStringLiteral("分享设置"));
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    _netWrongView = new NetWrongView(rect(), this, this);
    _netWrongView->hide();
    _netWrongView->raise();
    getServerData();
}

void ShareSettingController::getServerData()
{
    reloadWebViewData();
}

void ShareSettingController::reloadWebViewData()
{
    _webView->load(QUrl(pageUrl()), kLoadTimeoutMs);
    _activeView->show();
    _activeView->startAnimating();
}

bool ShareSettingController::shouldStartLoad(const QString &address, bool linkClicked)
{
    // Tested before the tap check, since the login page may also be reached without a tap. The
    // flag is never reset, so a later web-login address is treated like any other link.
    if (ShareLinks::isWebLoginAddress(address) && !_authenticated) {
        // Marked first: the signed address itself passes this filter on its way in.
        _authenticated = true;
        reloadUrl(address);
        return false;
    }
    if (!linkClicked)
        return true;
    if (address.contains(QStringLiteral("ui://close"), Qt::CaseInsensitive)) {
        goBack();
        return false;
    }
    return true;
}

void ShareSettingController::reloadUrl(const QString &address)
{
    const QString signedUrl = ShareLinks::signedWebLoginUrl(address, false);
    // The signed query opens with "?udid=", which this does not count; only "&udid=" items brought
    // in by the intercepted query count. One is accepted, two stop the load.
    if (signedUrl.isEmpty() || signedUrl.count(QStringLiteral("&udid=")) > 1)
        return;
    _webView->load(QUrl(signedUrl), kLoadTimeoutMs);
}

void ShareSettingController::webViewDidFinishLoad()
{
    WebPageStates::finished(this, _webView, _activeView, _netWrongView);
}

void ShareSettingController::didFailLoadWithError()
{
    WebPageStates::failed(this, _webView, _activeView, _netWrongView);
}

void ShareSettingController::goBack()
{
    if (auto *nav = navigationController())
        nav->popViewController(true);
}
