/*
 * Shows the recommend page and turns its links into shares by WeChat, SMS or QQ. The navigation
 * filter feeds shouldStartLoad, which first signs web-login addresses, then sorts tapped links:
 * share links go to a handler and are cancelled, while others load here or open outside. A WeChat
 * share runs in two steps, with its texts parked in UserInfoManager until the action sheet is
 * answered; a QQ share is sent at once. _pageStack, newest entry first, is what goBack walks.
 */
#include "settings/ShareViewController.h"

#include <QUrl>

#include "core/CommonHelpers.h"
#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/Analytics.h"
#include "platform/NotificationCenter.h"
#include "platform/ShareService.h"
#include "platform/gui/WebView.h"
#include "settings/FriendRecommendView.h"
#include "settings/ShareClients.h"
#include "settings/ShareLinks.h"
#include "settings/ShareSettingController.h"
#include "settings/WebPageStates.h"
#include "ui/AlertView.h"
#include "ui/LoadingSpinner.h"
#include "ui/NetWrongView.h"
#include "ui/ParentFrame.h"

using Slot = CurrentInstanceSlots::Slot;
using Client = platform::ShareService::Client;

namespace {

const QString kTitle = QStringLiteral("推荐Voxlin");

// The value of one query key, decoded; "" when absent. The key must start a query item: "body" is not
// found inside "sns_body", which the link carries before it.
QString queryValue(const QString &address, const char *name)
{
    const QString key = QLatin1String(name) + u'=';
    const int mark = address.indexOf(u'?');
    if (mark >= 0) {
        // Split before decoding, so an encoded "%26" inside a value does not cut it short. The
        // first item with the key wins, and the key must match in case.
        for (const QString &item : address.mid(mark + 1).split(u'&')) {
            if (item.startsWith(key)) {
                const QString value = percent_unescape_twice(item.mid(key.size()));
                return value.isNull() ? QStringLiteral("") : value;
            }
        }
    }
    return QStringLiteral("");
}

void analytics(const char *event)
{
    platform::Analytics::instance()->event(QLatin1String(event));
}

} // namespace

ShareViewController::ShareViewController(const QString &loadUrl)
    : ViewController(QStringLiteral("ShareViewController"))
    , _webView(platform::WebView::create(this))
    , _activeView(new LoadingSpinner(Qt::gray, this))
    , _loadUrl(loadUrl)
{
    CurrentInstanceSlots::set(Slot::ShareViewController, this);
    keepFillingParent(_webView);
    _webView->setContextMenuPolicy(Qt::NoContextMenu);
    _webView->setScalesPageToFit(true);
    _activeView->setGeometry(145, 200, 30, 30);
    _webView->setNavigationFilter([this](const QUrl &url, platform::WebView::NavigationType type) {
        return shouldStartLoad(url.toString(), type == platform::WebView::NavigationType::LinkClicked);
    });
    connect(_webView, &platform::WebView::loadStarted, this, [this] {
        _activeView->show();
        _activeView->startAnimating();
    });
    connect(_webView, &platform::WebView::loadFinished, this, [this](bool ok) {
        if (ok)
            webViewDidFinishLoad();
        else
            didFailLoadWithError();
    });
}

ShareViewController::~ShareViewController()
{
    // Pairs with the set in the constructor; without it the slot would go on pointing at a
    // destroyed screen.
    CurrentInstanceSlots::clear(Slot::ShareViewController, this);
}

void ShareViewController::viewDidLoad()
{
    analytics("Share_UmShare");
    // The theme change sets the settings button again through the same method that viewDidLoad
    // calls directly below.
    platform::NotificationCenter::defaultCenter()->addObserver(this, QStringLiteral("nfThemePackChange004"),
        [this](const platform::Notification &) { onThemePackChange(); });
    setTitle(kTitle);
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    // The settings button shows from the start, not only after a theme change.
    onThemePackChange();
    _netWrongView = new NetWrongView(rect(), this, this);
    _netWrongView->hide();
    _netWrongView->raise();
    getServerData();
}

void ShareViewController::onThemePackChange()
{
    NavigationController::setNavigationRightButton(
        this, QStringLiteral("设置"), [this] { ShowShareSetting(); });
}

void ShareViewController::ShowShareSetting()
{
    if (auto *nav = navigationController())
        nav->pushViewController(withBottomBarHidden(new ShareSettingController), true);
}

void ShareViewController::showFriendRecommendView()
{
    if (auto *nav = navigationController())
        nav->pushViewController(withBottomBarHidden(new FriendRecommendView), true);
}

void ShareViewController::getServerData()
{
    reloadWebViewData();
}

void ShareViewController::reloadWebViewData()
{
    _webView->setEnabled(true);
    // Added at the oldest end, while tapped pages go in at the front, so on the first load this is
    // the page goBack reaches last.
    _pageStack.append(_loadUrl);
    _webView->load(QUrl(_loadUrl), kPlainLoadTimeoutMs);
    if (_netWrongView)
        _netWrongView->hide();
    _activeView->show();
    _activeView->startAnimating();
    _activeView->raise();
}

bool ShareViewController::shouldStartLoad(const QString &address, bool linkClicked)
{
    using ShareLinks::Link;
    // Each signing adds one "&userid=", and this count is what ends the signing. An address with
    // none or one is signed, and one with two goes on to the checks below. If a signed address
    // with one comes back through this filter, it is signed once more, then has two and passes.
    if (ShareLinks::isWebLoginAddress(address) && address.count(QStringLiteral("&userid=")) <= 1) {
        reloadUrl(address);
        return false;
    }
    // From here on only taps matter; redirects and loads started by this class pass unchanged.
    if (!linkClicked)
        return true;
    switch (ShareLinks::linkKind(address)) {
    case Link::ShareWeixin:
        shareWeixinLink(address);
        return false;
    case Link::ShareSms:
        shareSmsLink(address);
        return false;
    case Link::ShareQQ:
        shareQQLink(address);
        return false;
    case Link::WebView: {
        // Only a web page opens inside; another scheme would reach the engine's own handlers.
        const QString target = ShareLinks::linkTarget(address, QStringLiteral("webview://"));
        const QString scheme = QUrl(target).scheme().toLower();
        if (scheme != u"http" && scheme != u"https")
            return false;
        // Stacked here by hand because the tapped link itself is cancelled and replaced by the
        // load below. Unlike stackPhpPage, this does not compare the target with the newest entry.
        if (!_pageStack.isEmpty())
            _pageStack.prepend(target);
        _webView->load(QUrl(target), kLoadTimeoutMs);
        return false;
    }
    case Link::GoTo:
        VoxlAppDelegate::openExternalLink(ShareLinks::linkTarget(address, QStringLiteral("goto://")));
        return false;
    case Link::PhpPage:
        // The two tests are independent and look at the whole address, so a link containing both
        // "sina" and "qq" sends both events.
        if (!_pageStack.isEmpty()) {
            if (address.contains(u"sina"))
                analytics("Share_SWShare");
            if (address.contains(u"qq"))
                analytics("Share_QWShare");
            ShareLinks::stackPhpPage(_pageStack, address);
        }
        // The page is recorded before it loads, and the web view then follows the link itself.
        return true;
    case Link::Other:
        return true;
    }
    return true;
}

void ShareViewController::reloadUrl(const QString &address)
{
    const QString signedUrl = ShareLinks::signedWebLoginUrl(address, true);
    // Empty means the address was not the web-login page. The signed query's own first item is
    // "?udid=", so the count covers only "&udid=" items from the intercepted query: one is
    // accepted, two stop the load.
    if (signedUrl.isEmpty() || signedUrl.count(QStringLiteral("&udid=")) > 1)
        return;
    _webView->load(QUrl(signedUrl), kSignedLoadTimeoutMs);
}

void ShareViewController::shareWeixinLink(const QString &address)
{
    if (!platform::ShareService::instance()->isInstalled(Client::WeChat)) {
        ShareClients::showInstallOffer(Client::WeChat);
        return;
    }
    const QString title = queryValue(address, "title");
    const QString snsBody = queryValue(address, "sns_body");
    const QString body = queryValue(address, "body");
    const QString url = queryValue(address, "url");
    // The send happens later, in sendWeixinShare, which reads these texts back from the store.
    // They are replaced only as a full set; if one is missing, the earlier four stay and the sheet
    // still opens on them.
    if (!title.isEmpty() && !snsBody.isEmpty() && !body.isEmpty() && !url.isEmpty()) {
        auto *store = UserInfoManager::sharedInstance();
        store->setWeiXinShareMsg(body);
        store->setWeiXinSharedUrl(url);
        store->setWeiXinShareFriendTitle(title);
        store->setWeiXinShareFriendQuanTitle(snsBody);
    }
    // Sent when the sheet is offered, so a choice that is then cancelled has been counted as well.
    analytics("Share_WxShare");
    // The order of the two choices is part of the logic: their index, 0 for a friend and 1 for the
    // timeline, is passed on as the scene.
    auto *sheet = new ActionSheet(QStringLiteral("选择分享将打开微信客户端"), this, QStringLiteral("取消"),
        { QStringLiteral("分享给微信好友"), QStringLiteral("分享到微信朋友圈") });
    sheet->showInView(window());
}

void ShareViewController::actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex)
{
    setTitle(kTitle);
    // The cancel index comes from the sheet rather than a fixed number, and any index other than 0
    // or 1 is ignored.
    if (buttonIndex == sheet->cancelButtonIndex())
        return;
    if (buttonIndex == 0 || buttonIndex == 1)
        sendWeixinShare(buttonIndex);
}

void ShareViewController::sendWeixinShare(int scene)
{
    auto *service = platform::ShareService::instance();
    // Asked again although shareWeixinLink did so, because the client may have been removed while
    // the sheet was open.
    if (!service->isInstalled(Client::WeChat)) {
        (new AlertView(QString(), QStringLiteral("请先安装微信"), nullptr, QStringLiteral("确定")))->show();
        return;
    }
    _wxShareScene = scene;
    auto *store = UserInfoManager::sharedInstance();
    platform::ShareService::WebPage page;
    page.scene = scene ? platform::ShareService::Scene::Timeline : platform::ShareService::Scene::Session;
    // The timeline post takes the link's "sns_body" as its title and the friend message takes
    // "title"; description and address are the same for both.
    page.title = scene ? store->getWeiXinShareFriendQuanTitle() : store->getWeiXinShareFriendTitle();
    page.description = store->getWeiXinShareMsg();
    page.thumbnail = QStringLiteral("public_share_icon.jpg");
    page.url = store->getWeiXinSharedUrl();
    // WeChat wants an app id registered before a send: the one of the chosen scene.
    page.appId = scene ? store->getShareWeiXinFriendCircleId() : store->getShareWeiXinId();
    // Must come before sendWebPage and use the same id as the page, which changes with the chosen
    // scene.
    service->registerApp(page.appId);
    service->sendWebPage(page);
}

void ShareViewController::shareSmsLink(const QString &address)
{
    auto *store = UserInfoManager::sharedInstance();
    // Both texts are written even when the link lacks them, so a missing key stores "" over the
    // earlier value. They are in place before the next screen is created.
    store->setSmsSharedMsg(queryValue(address, "smsmsg"));
    store->setSmsSharedUrl(queryValue(address, "shorturl"));
    showFriendRecommendView();
    analytics("Share_SmsShare");
}

void ShareViewController::shareQQLink(const QString &address)
{
    auto *service = platform::ShareService::instance();
    if (!service->isInstalled(Client::QQ)) {
        ShareClients::showInstallOffer(Client::QQ);
        setTitle(kTitle);
        return;
    }
    platform::ShareService::News news;
    news.title = queryValue(address, "title");
    news.description = queryValue(address, "body");
    news.url = queryValue(address, "url");
    // Nothing is sent unless title, text and address are all there; the tap is then swallowed
    // without an alert.
    if (!news.title.isEmpty() && !news.description.isEmpty() && !news.url.isEmpty()) {
        news.preview = ShareClients::imageBytes(QStringLiteral("public_share_icon.jpg"));
        // The result alert appears only for codes that qqResultMessage has a text for. The event
        // after it is sent whatever the result was.
        ShareClients::handleSendResult(service->sendQQNews(news));
        analytics("Share_QQShare");
    }
    setTitle(kTitle);
}

void ShareViewController::webViewDidFinishLoad()
{
    WebPageStates::finished(this, _webView, _activeView, _netWrongView);
}

void ShareViewController::didFailLoadWithError()
{
    WebPageStates::failed(this, _webView, _activeView, _netWrongView);
}

void ShareViewController::goBack()
{
    const int drop = ShareLinks::backDropCount(_pageStack);
    if (drop == 0) {
        if (auto *nav = navigationController())
            nav->popViewController(true);
        return;
    }
    // Worked out before the entries are removed, since it needs the old size. With 2 stacked, one
    // drop leaves the first page; a longer drop, such as 3 of 4 from a QQ page, restores the title
    // as well.
    const bool returnsHome = _pageStack.size() == 2 || drop > 1;
    for (int i = 0; i < drop; ++i)
        _pageStack.removeFirst();
    // backDropCount never returns the whole size, so an entry is left to load.
    _webView->load(QUrl(_pageStack.first()), kLoadTimeoutMs);
    if (returnsHome)
        setTitle(kTitle);
}
