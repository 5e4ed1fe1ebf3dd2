/*
 * Puts a settings page into its end-of-load state. Both outcomes stop and hide the spinner;
 * success then hides the offline overlay and failure shows it. The overlay may be null, but web
 * and spinner are used unchecked.
 */
#include "settings/WebPageStates.h"

#include "shell/NavigationController.h"
#include "platform/gui/WebView.h"
#include "ui/LoadingSpinner.h"
#include "ui/NetWrongView.h"
#include "ui/QvProgressHUD.h"

namespace WebPageStates {

void finished(ViewController *page, platform::WebView *web, LoadingSpinner *spinner, NetWrongView *overlay)
{
    web->runJavaScript(QStringLiteral("document.body.style.webkitTouchCallout='none';"
                                      "document.oncontextmenu=function(){return false;};"));
    NavigationController::hideNoDataTips(page);
    spinner->stopAnimating();
    spinner->hide();
    if (overlay)
        overlay->hide();
}

void failed(
    ViewController *page, platform::WebView *web, LoadingSpinner *spinner, NetWrongView *overlay, bool notice)
{
    spinner->stopAnimating();
    spinner->hide();
    // Placed after the spinner is hidden, so an interrupted load still ends the indicator but
    // brings up neither overlay nor notice.
    if (web->errorCode() == platform::WebView::kErrorInterrupted)
        return;
    if (overlay) {
        overlay->show();
        overlay->raise();
    }
    if (notice)
        QvProgressHUD::shareInstance()->showFailInView(page, QStringLiteral("网络异常,请稍后再试!"));
}

} // namespace WebPageStates
