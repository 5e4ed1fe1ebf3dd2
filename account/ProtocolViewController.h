#pragma once

#include <QPointer>

#include "account/LoginBaseViewController.h"
#include "ui/NetWrongView.h"

class LoadingSpinner;
namespace platform {
class WebView;
}

// The service's terms of use, shown inside the signed-out screens. Only web pages (http, https) load in
// it; the page gets no long-press menu. When the page cannot load, the offline overlay covers the
// screen and a tap on it loads again. GUI thread only.
class ProtocolViewController : public LoginBaseViewController, public ReloadsWebPage
{
    Q_OBJECT
public:
    ProtocolViewController();

    void viewDidLoad() override;
    void reloadWebViewData() override;

    platform::WebView *webView() const { return m_webView; }
    LoadingSpinner *activeView() const { return _activeView; }
    NetWrongView *netWrongView() const { return _netWrongView; }

private:
    void webViewDidFinishLoad();
    void didFailLoad();

    platform::WebView *m_webView;
    LoadingSpinner *_activeView;
    NetWrongView *_netWrongView = nullptr;
};
