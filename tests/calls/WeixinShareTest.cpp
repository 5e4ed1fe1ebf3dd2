// Sharing the invitation to moments: only through an installed client, only while the server's switch
// allows it and the user has not shared before; the share screen otherwise.
#include <gtest/gtest.h>

#include "calls/CallingUIHooks.h"
#include "calls/WeixinShare.h"
#include "core/UserInfoManager.h"
#include "platform/Analytics.h"
#include "platform/ShareService.h"

namespace {

// Stands in for a chat client on the machine: a test decides whether it is installed and
// afterwards reads which pages were handed over. A send reports success every time, so the rows
// differ only in the conditions checked before sending.
class InstalledClient : public platform::ShareService
{
public:
    bool isClientInstalled() const override { return installed; }
    bool sendWebPage(const WebPage &page) override
    {
        record(page);
        sent.push_back(page);
        return true;
    }
    bool installed = true;
    std::vector<WebPage> sent;
};

} // namespace

TEST(WeixinShare, MomentsShareOrShareScreenBySwitchClientAndHistory)
{
    const struct
    {
        bool installed;
        // Only 1 lets the share go out. With the client installed and nothing shared before, 0 and
        // 2 still lead to the share screen, while 3 does neither, which is why its row expects no
        // share and no screen.
        int circleSwitch;
        bool sharedBefore;
        bool shared;
        int shareScreens;
    } cases[] = {
        { true, 1, false, true, 0 },
        { true, 1, true, false, 1 },
        { true, 0, false, false, 1 },
        { true, 2, false, false, 1 },
        { true, 3, false, false, 0 },
        { false, 1, false, false, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.installed << ' ' << c.circleSwitch << ' ' << c.sharedBefore);
        InstalledClient client;
        client.installed = c.installed;
        // The service keeps pointing at a client local to this iteration, so the reset at the end
        // of the loop body has to run before the client goes out of scope. The hook, which
        // captures the local counter by reference, needs the same.
        platform::ShareService::setInstance(&client);
        int shareScreens = 0;
        CallingUIHooks::instance().pushShareScreen = [&] { ++shareScreens; };
        auto *settings = UserInfoManager::sharedInstance();
        settings->setShowWeiXinFriendsCircle(c.circleSwitch);
        // The settings are a singleton that outlives the row. The first row ends with this flag
        // set by the share itself, so each row has to write it again.
        settings->setClickedSharedFriendCircle(c.sharedBefore);
        settings->setShareWeiXinFriendCircleId(QStringLiteral("wx-moments"));
        settings->setWeiXinShareFriendQuanTitle(QStringLiteral("免费电话"));
        settings->setWeiXinShareFriendQuanBody(QStringLiteral("一起用"));
        settings->setWeiXinShareFriendQuanUrl(QStringLiteral("https://example.invalid/share"));

        WeixinShare::sendWeixinShare();

        EXPECT_EQ(shareScreens, c.shareScreens);
        // Has to be an ASSERT: front() below is undefined on an empty vector.
        ASSERT_EQ(client.sent.size(), c.shared ? 1u : 0u);
        if (c.shared) {
            const auto &page = client.sent.front();
            EXPECT_EQ(page.appId, QStringLiteral("wx-moments"));
            EXPECT_EQ(page.scene, platform::ShareService::Scene::Timeline);
            EXPECT_EQ(page.title, QStringLiteral("免费电话"));
            EXPECT_EQ(page.description, QStringLiteral("一起用"));
            EXPECT_EQ(page.thumbnail, QStringLiteral("public_share_icon_friend.jpg"));
            EXPECT_EQ(page.url, QStringLiteral("https://example.invalid/share"));
            EXPECT_TRUE(settings->haveClickedSharedFriendCircle());
            EXPECT_TRUE(platform::Analytics::instance()->recorded().contains(
                QStringLiteral("event:Share_WxShareFriendCircle")));
        }
        platform::ShareService::setInstance(nullptr);
        CallingUIHooks::instance().pushShareScreen = nullptr;
    }
}

// The desktop reaches no chat client: the share screen opens and nothing counts as shared.
TEST(WeixinShare, TheDesktopServiceOpensTheShareScreen)
{
    int shareScreens = 0;
    CallingUIHooks::instance().pushShareScreen = [&] { ++shareScreens; };
    // The query is not a plain getter: answering false also opens the share screen, once, as the
    // counter shows.
    EXPECT_FALSE(WeixinShare::isWeiXinAvalable());
    EXPECT_EQ(shareScreens, 1);
    CallingUIHooks::instance().pushShareScreen = nullptr;
}
