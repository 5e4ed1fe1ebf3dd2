/*
 * Chooses between sending a web page to the chat app's timeline and opening the share screen,
 * depending on the installed client, a stored switch and a flag that records an earlier share.
 */
#include "calls/WeixinShare.h"

#include "calls/CallingUIHooks.h"
#include "core/UserInfoManager.h"
#include "platform/Analytics.h"
#include "platform/ShareService.h"

namespace WeixinShare {

namespace {

void pushShareScreen()
{
    CallingUIHooks::instance().pushShareScreen();
}

} // namespace

bool isWeiXinAvalable()
{
    if (platform::ShareService::instance()->isClientInstalled())
        return true;
    pushShareScreen();
    return false;
}

void sendWeixinShare()
{
    // isWeiXinAvalable has already opened the share screen when it answers false; pushing it again
    // here would open it twice.
    if (!isWeiXinAvalable())
        return;
    auto *settings = UserInfoManager::sharedInstance();
    const int circle = settings->getShowWeiXinFriendsCircle();
    if (circle == 0 || circle == 2 || settings->haveClickedSharedFriendCircle()) {
        pushShareScreen();
        return;
    }
    // Only 1 shares: 0 and 2 went to the share screen above, and any other value, such as 3, does
    // nothing.
    if (circle != 1)
        return;
    platform::Analytics::instance()->event(QStringLiteral("Share_WxShareFriendCircle"));
    settings->setClickedSharedFriendCircle(true);
    platform::ShareService::WebPage page;
    page.appId = settings->getShareWeiXinFriendCircleId();
    page.scene = platform::ShareService::Scene::Timeline;
    page.title = settings->getWeiXinShareFriendQuanTitle();
    page.description = settings->getWeiXinShareFriendQuanBody();
    page.thumbnail = QStringLiteral("public_share_icon_friend.jpg");
    page.url = settings->getWeiXinShareFriendQuanUrl();
    platform::ShareService::instance()->sendWebPage(page);
}

} // namespace WeixinShare
