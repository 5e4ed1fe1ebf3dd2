/*
 * Shows pages of the service in a web view with a spinner, and keeps the view on the service's own
 * site. viewDidLoad() builds the view, installs the navigation filter and requests the first page.
 * After that the filter decides on each navigation it is asked about, and finished() settles the
 * spinner and the failure notice. The messages screen derives from this one and records tapped
 * links through linkRequested(), so its goBack() can reload the previous page before closing the
 * screen.
 */
#include "friends/screens/GrowthLevelViewController.h"

#include <QDebug>
#include <QResizeEvent>
#include <QUrlQuery>

#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "shell/NavigationController.h"
#include "platform/gui/DesktopLinks.h"
#include "platform/DeviceIdentity.h"
#include "platform/NetworkMonitor.h"
#include "ui/LoadingSpinner.h"
#include "ui/NavigationStack.h"
#include "ui/ParentFrame.h"
#include "ui/QvProgressHUD.h"

namespace {

bool sameSite(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
        == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// Pages of the microblog share site are entered through two redirect pages, which back skips too.
bool isWeiboSharePage(const QString &address)
{
    const QString host = QUrl(address).host().toLower();
    return host == QLatin1String("share.v.t.qq.com") || host == QLatin1String("v.t.qq.com");
}

} // namespace

GrowthLevelViewController::GrowthLevelViewController(const QString &nibName, QWidget *parent)
    : ViewController(nibName, parent)
{
}

void GrowthLevelViewController::viewDidLoad()
{
    setTitle(QStringLiteral("成长等级"));
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    m_webView = platform::WebView::create(this);
    // The filter and the loadFinished connection must be in place before getServerData() at the
    // end, or the first page could load unfiltered and its result be missed.
    m_webView->setNavigationFilter([this](const QUrl &url, platform::WebView::NavigationType type) {
        return allowNavigation(url, type);
    });
    connect(m_webView, &platform::WebView::loadFinished, this, &GrowthLevelViewController::finished);
    m_activeView = new LoadingSpinner(QColor(120, 120, 120), this);
    keepFrameInParent(
        m_activeView, [](const QSize &size) { return QRect(size.width() / 2 - 10, 150, 20, 20); });
    m_activeView->show();
    m_activeView->startAnimating();
    getServerData();
}

QUrl GrowthLevelViewController::firstPageUrl()
{
    auto *user = UserInfoManager::sharedInstance();
    QUrl url(webBaseUrl() + QLatin1String(kPagePath));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("userid"), user->getLoginUserId());
    query.addQueryItem(QStringLiteral("token"), user->getLoginToken());
    query.addQueryItem(QStringLiteral("version"), platform::DeviceIdentity::bundleVersion());
    query.addQueryItem(QStringLiteral("platform"), QStringLiteral("iphone"));
    query.addQueryItem(QStringLiteral("linkid"), QString());
    url.setQuery(query);
    return url;
}

void GrowthLevelViewController::getServerData()
{
    // Without a network no load starts, so finished() will not come to remove the spinner and it
    // is hidden here instead.
    if (!platform::NetworkMonitor::instance()->isReachable()) {
        QvProgressHUD::shareInstance()->showFailInView(this, QStringLiteral("网络错误"));
        m_activeView->hide();
        return;
    }
    loadPage(firstPageUrl());
}

void GrowthLevelViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // A resize can arrive before viewDidLoad() has created the web view.
    if (m_webView)
        m_webView->setGeometry(rect());
}

void GrowthLevelViewController::loadPage(const QUrl &url)
{
    m_webView->load(url, kTimeoutMs);
}

bool GrowthLevelViewController::allowNavigation(const QUrl &url, platform::WebView::NavigationType type)
{
    // Only the service's own pages open here; anything else goes to the desktop browser.
    if (!sameSite(url, QUrl(webBaseUrl()))) {
        // Only a tapped link is handed to the desktop browser. Other navigations off the site,
        // such as a redirect, are refused without opening anything.
        if (type == platform::WebView::NavigationType::LinkClicked)
            platform::openDesktopUrl(url);
        return false;
    }
    if (type == platform::WebView::NavigationType::LinkClicked) {
        qInfo().noquote() << QStringLiteral("strUrl:%1").arg(platform::WebView::loggableUrl(url));
        // Runs before the navigation is let through, so a subclass has the address in its history
        // by the time the page loads.
        linkRequested(url);
    }
    return true;
}

void GrowthLevelViewController::finished(bool ok)
{
    // The spinner goes first, ahead of the early returns, so that a refused or failed load does
    // not leave it turning.
    m_activeView->stopAnimating();
    m_activeView->hide();
    // A navigation the page's filter refused is no failure of the page.
    if (!ok && m_webView->errorCode() == platform::WebView::kErrorInterrupted)
        return;
    if (!ok) {
        NavigationController::showNoDataTips(this, QStringLiteral("加载失败,请重试"));
        return;
    }
    // No long-press menu on the page.
    m_webView->runJavaScript(QStringLiteral("document.body.style.webkitTouchCallout='none';"));
    // Removes the notice an earlier failed load may have left over the page.
    NavigationController::hideNoDataTips(this);
}

void GrowthLevelViewController::goBack()
{
    if (navigationController())
        navigationController()->popViewController(true);
}

MyMessageViewController::MyMessageViewController(QWidget *parent)
    : GrowthLevelViewController(QStringLiteral("MyMessageViewController"), parent)
{
    m_pageStack.reserve(80);
}

void MyMessageViewController::viewDidLoad()
{
    // The first page goes in before the base class starts loading, because linkRequested() ignores
    // taps while the history is empty.
    m_pageStack.prepend(firstPageUrl().toString());
    GrowthLevelViewController::viewDidLoad();
}

void MyMessageViewController::linkRequested(const QUrl &url)
{
    const QString address = url.toString();
    // Pages are compared by the text before "php?". From "/a.php?x=1", a tap on "/a.php?x=2" has
    // the same prefix "/a." and adds nothing, while "/b.php?x=1" is added. Addresses without
    // "php?" never enter the history, so back skips them.
    const qsizetype mark = address.indexOf(QLatin1String("php?"), 0, Qt::CaseInsensitive);
    if (mark < 0 || m_pageStack.isEmpty())
        return;
    // A new page (not the current one with other parameters) goes on top of the history.
    const QString prefix = address.left(mark);
    if (m_pageStack.first().left(mark) != prefix)
        m_pageStack.prepend(address);
}

void MyMessageViewController::goBack()
{
    // With one entry left the user is on the first page, and back closes the screen.
    if (m_pageStack.size() < 2) {
        GrowthLevelViewController::goBack();
        return;
    }
    const QString current = m_pageStack.takeFirst();
    if (isWeiboSharePage(current)) {
        // Its two redirect pages go too; with nothing left to show, the screen closes.
        for (int i = 0; i < 2 && !m_pageStack.isEmpty(); ++i)
            m_pageStack.removeFirst();
        if (m_pageStack.isEmpty()) {
            GrowthLevelViewController::goBack();
            return;
        }
    }
    // The page being left was taken off above, so the front entry is the one before it and stays
    // as the current page. A history of c, b, a loads b and keeps b, a.
    loadPage(QUrl(m_pageStack.first()));
}
