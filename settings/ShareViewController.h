#pragma once

#include <QStringList>

#include "ui/ActionSheet.h"
#include "ui/NetWrongView.h"
#include "ui/ViewController.h"

class LoadingSpinner;
namespace platform {
class WebView;
}

// The web share page: a share page of the service (Sina or Tencent Weibo). It signs the user in to the
// service's web pages through the signed web-login address and turns the page's links into native
// shares (WeChat, QQ, SMS), further pages ("webview://", stacked "php?" pages) and the system browser
// ("goto://"). Its back button walks back the stacked pages. GUI thread only.
class ShareViewController : public ViewController, public ActionSheetDelegate, public ReloadsWebPage
{
    Q_OBJECT
public:
    explicit ShareViewController(const QString &loadUrl = QString());
    ~ShareViewController() override;

    void viewDidLoad() override;
    void getServerData();
    void reloadWebViewData() override;
    void onThemePackChange();
    void ShowShareSetting();
    void showFriendRecommendView();
    void goBack();

    // The decision on each load; true lets it load.
    bool shouldStartLoad(const QString &address, bool linkClicked);
    void reloadUrl(const QString &address);
    void sendWeixinShare(int scene);
    int getWxShareScene() const { return _wxShareScene; }

    void actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex) override;

    platform::WebView *webView() const { return _webView; }
    NetWrongView *netWrongView() const { return _netWrongView; }
    LoadingSpinner *activeView() const { return _activeView; }
    const QStringList &pageStack() const { return _pageStack; }

    static constexpr int kSignedLoadTimeoutMs = 200000;
    static constexpr int kLoadTimeoutMs = 20000;
    static constexpr int kPlainLoadTimeoutMs = 60000;

private:
    void shareWeixinLink(const QString &address);
    void shareSmsLink(const QString &address);
    void shareQQLink(const QString &address);
    void webViewDidFinishLoad();
    void didFailLoadWithError();

    platform::WebView *_webView;
    LoadingSpinner *_activeView;
    NetWrongView *_netWrongView = nullptr;
    QStringList _pageStack;
    QString _loadUrl;
    int _wxShareScene = 0;
};
