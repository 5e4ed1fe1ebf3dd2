#pragma once

#include <QStringList>

#include "ui/ActionSheet.h"
#include "ui/NetWrongView.h"
#include "ui/ViewController.h"

class LoadingSpinner;
class NavigationController;
namespace platform {
class WebView;
}

// The page "分享" for the link of the server's pop-up notice. The notice's address gets the user id and
// token (on the service's own hosts only); the pages' links name their own titles; the app's own link
// "voxlin://shareweixin" offers the WeChat choice. Its back button walks back the stacked pages.
// GUI thread only, like every screen.
class SharePopViewController : public ViewController, public ActionSheetDelegate, public ReloadsWebPage
{
    Q_OBJECT
public:
    explicit SharePopViewController(const QString &url);

    // Pushes the page for a notice's link (the More tab's go button).
    static SharePopViewController *open(NavigationController *nav, const QString &url);

    void viewDidLoad() override;
    void getServerData();
    void reloadWebViewData() override;
    void goBack();

    // The decision on each load; true lets it load.
    bool shouldStartLoad(const QString &address, bool linkClicked);

    void actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex) override;

    platform::WebView *webView() const { return _webView; }
    NetWrongView *netWrongView() const { return _netWrongView; }
    LoadingSpinner *activeView() const { return _activeView; }
    const QStringList &pageStack() const { return _pageStack; }

    static constexpr int kLoadTimeoutMs = 20000;

private:
    void webViewDidFinishLoad();
    void didFailLoadWithError();

    platform::WebView *_webView;
    LoadingSpinner *_activeView;
    NetWrongView *_netWrongView = nullptr;
    QStringList _pageStack;
    QString _url;
};
