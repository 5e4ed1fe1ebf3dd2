#pragma once

class LoadingSpinner;
class NetWrongView;
class ViewController;
namespace platform {
class WebView;
}

// What the settings area's web pages show when a load ends.
namespace WebPageStates {

// No long-press menu in the page, no empty-list tip, indicator and offline overlay hidden.
void finished(ViewController *page, platform::WebView *web, LoadingSpinner *spinner, NetWrongView *overlay);
// Indicator hidden; unless the page's own filter refused the navigation, the offline overlay (its tap
// loads again) and, when asked, the failure notice.
void failed(ViewController *page, platform::WebView *web, LoadingSpinner *spinner, NetWrongView *overlay,
    bool notice = true);

} // namespace WebPageStates
