#pragma once

#include "ui/NetWrongView.h"
#include "ui/ViewController.h"

class LoadingSpinner;
namespace platform {
class WebView;
}

// "用户帮助": the service's help page. Its links do not open; a failed load shows the offline overlay,
// whose tap loads the page again, and the overlay stays until a load finishes. GUI thread only.
class HelpForSoftware : public ViewController, public ReloadsWebPage
{
    Q_OBJECT
public:
    HelpForSoftware();

    void viewDidLoad() override;
    void getServerData();
    void reloadWebViewData() override;
    void goBack();

    static QString helpUrl();

    platform::WebView *webView() const { return _webView; }
    LoadingSpinner *activeView() const { return _activeView; }
    NetWrongView *netWrongView() const { return _netWrongView; }

private:
    void webViewDidFinishLoad();
    void didFailLoadWithError();

    platform::WebView *_webView;
    LoadingSpinner *_activeView;
    NetWrongView *_netWrongView = nullptr;
};
