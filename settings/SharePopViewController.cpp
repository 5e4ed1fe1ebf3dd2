/*
 * Shows one web page inside the app and keeps its own back history. viewDidLoad builds the overlay
 * and starts the first load, the navigation filter then looks at each tapped link, and the load
 * result goes to WebPageStates to settle the spinner and the overlay. The history is _pageStack:
 * the first address goes in at the far end, tapped "php?" pages go in at the front, and goBack
 * drops entries from the front until it must leave the screen.
 */
#include "settings/SharePopViewController.h"

#include <QUrl>

#include "shell/NavigationController.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/gui/WebView.h"
#include "settings/ShareLinks.h"
#include "settings/WebPageStates.h"
#include "ui/LoadingSpinner.h"
#include "ui/Localizable.h"
#include "ui/NetWrongView.h"
#include "ui/ParentFrame.h"
#include "ui/QvProgressHUD.h"

SharePopViewController::SharePopViewController(const QString &url)
    : ViewController(QStringLiteral("SharePopViewController"))
    , _webView(platform::WebView::create(this))
    , _activeView(new LoadingSpinner(Qt::gray, this))
    , _url(url)
{
    _pageStack.reserve(80);
    keepFillingParent(_webView);
    _webView->setContextMenuPolicy(Qt::NoContextMenu);
    _activeView->setGeometry(145, 200, 30, 30);
    _webView->setNavigationFilter([this](const QUrl &link, platform::WebView::NavigationType type) {
        return shouldStartLoad(link.toString(), type == platform::WebView::NavigationType::LinkClicked);
    });
    connect(_webView, &platform::WebView::loadFinished, this, [this](bool ok) {
        if (ok)
            webViewDidFinishLoad();
        else
            didFailLoadWithError();
    });
}

SharePopViewController *SharePopViewController::open(NavigationController *nav, const QString &url)
{
    // Checked before the page is built, so without a controller the caller gets null and no
    // unpushed page is left behind.
    if (!nav)
        return nullptr;
    auto *page = new SharePopViewController(url);
    nav->pushViewController(withBottomBarHidden(page), true);
    return page;
}

void SharePopViewController::viewDidLoad()
{
    setTitle(QStringLiteral("分享"));
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    // The overlay exists only from here on, which is why reloadWebViewData tests it for null. It
    // must be created before getServerData, whose offline branch shows it.
    _netWrongView = new NetWrongView(rect(), this, this);
    _netWrongView->hide();
    _netWrongView->raise();
    getServerData();
}

void SharePopViewController::getServerData()
{
    reloadWebViewData();
}

void SharePopViewController::reloadWebViewData()
{
    // Offline, the method returns before anything is stacked or loaded, so a failed try leaves the
    // history as it was.
    if (networkReachableFlag == 0) {
        QvProgressHUD::shareInstance()->showFailInView(this, localizedString("Network Error"));
        _activeView->stopAnimating();
        _activeView->hide();
        if (_netWrongView) {
            _netWrongView->show();
            _netWrongView->raise();
        }
        return;
    }
    _webView->setEnabled(true);
    const QString address = ShareLinks::tokenUrl(_url);
    // append puts the address at the oldest end, while tapped pages are prepended; on the first
    // load it becomes the page that goBack reaches last.
    _pageStack.append(address);
    _webView->load(QUrl(address), kLoadTimeoutMs);
    if (_netWrongView)
        _netWrongView->hide();
    _activeView->show();
    _activeView->startAnimating();
    _activeView->raise();
}

bool SharePopViewController::shouldStartLoad(const QString &address, bool linkClicked)
{
    // Loads that are not taps pass untouched, so they neither change the title nor enter the
    // history.
    if (!linkClicked)
        return true;
    const QString title = ShareLinks::headTitle(address);
    if (!title.isEmpty())
        setTitle(title);
    if (address.contains(QStringLiteral("php?"), Qt::CaseInsensitive))
        ShareLinks::stackPhpPage(_pageStack, address);
    if (address.contains(QStringLiteral("voxlin://shareweixin"), Qt::CaseInsensitive)) {
        auto *sheet = new ActionSheet(QStringLiteral("选择分享将打开微信客户端"), this,
            QStringLiteral("取消"), { QStringLiteral("分享给微信好友"), QStringLiteral("分享到微信朋友圈") });
        sheet->showInView(window());
        // The load is cancelled because the address is a command to the app, not a page the web
        // view could show.
        return false;
    }
    return true;
}

void SharePopViewController::actionSheetDidDismissWithButtonIndex(ActionSheet *, int)
{
    // The choice sheet only acknowledges the link; the page shares nothing itself.
}

void SharePopViewController::webViewDidFinishLoad()
{
    WebPageStates::finished(this, _webView, _activeView, _netWrongView);
}

void SharePopViewController::didFailLoadWithError()
{
    // The overlay only: this page shows no failure notice.
    WebPageStates::failed(this, _webView, _activeView, _netWrongView, false);
}

void SharePopViewController::goBack()
{
    const int drop = ShareLinks::popBackDropCount(_pageStack);
    if (drop == 0) {
        if (auto *nav = navigationController())
            nav->popViewController(true);
        return;
    }
    // The count is at most one less than the stack size, so an entry remains for first() below.
    // With C, B, A stacked and a count of 1, C goes and B is loaded.
    for (int i = 0; i < drop; ++i)
        _pageStack.removeFirst();
    _webView->load(QUrl(_pageStack.first()), kLoadTimeoutMs);
}
