#pragma once

#include "ui/NetWrongView.h"
#include "ui/ViewController.h"

class LoadingSpinner;
namespace platform {
class WebView;
}

// "分享设置": the service's share settings page, opened with the user's token address and signed in
// once through the signed web-login address; its "ui://close" link, when tapped, closes it. GUI thread only.
class ShareSettingController : public ViewController, public ReloadsWebPage
{
    Q_OBJECT
public:
    ShareSettingController();

    void viewDidLoad() override;
    void getServerData();
    void reloadWebViewData() override;
    void goBack();
    bool shouldStartLoad(const QString &address, bool linkClicked);
    void reloadUrl(const QString &address);

    static QString pageUrl();

    platform::WebView *webView() const { return _webView; }
    NetWrongView *netWrongView() const { return _netWrongView; }
    bool authenticated() const { return _authenticated; }

    static constexpr int kLoadTimeoutMs = 20000;

private:
    void webViewDidFinishLoad();
    void didFailLoadWithError();

    platform::WebView *_webView;
    LoadingSpinner *_activeView;
    NetWrongView *_netWrongView = nullptr;
    bool _authenticated = false;
};
