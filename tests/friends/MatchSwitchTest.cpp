// The matching switch against the local service: the value sent is the opposite of the stored setting
// and becomes the setting on success; a failure changes nothing; taps are refused for 5 s after an
// accepted one and while an answer is awaited; switching on starts the uploads, switching off makes the
// service forget the uploaded book.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/StringCipher.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "core/WebApiEndpoints.h"
#include "friends/screens/FriendContactServices.h"
#include "friends/screens/MatchAddressbookView.h"
#include "platform/TimerSource.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "ui/QvProgressHUD.h"

namespace {

class MatchSwitch : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        platform::TimerSource::setInstance(&clock);
        storeAccount("13800000001");
        ASSERT_TRUE(webLogin());
        QString body = matchFriendsBody({ { cipher_encrypt_string("13800000002"), QStringLiteral("li") },
            { cipher_encrypt_string("13911112222"), QString() } });
        ASSERT_TRUE(matchFriends(&body));
        auto &book = FriendContactServices::instance();
        book.threadDiffContacts = [this] { uploadsStarted.append(QStringLiteral("diff")); };
        book.threadUploadAddContact = [this] { uploadsStarted.append(QStringLiteral("add")); };
        // Pushed on the More tab in the app's window, as the general settings page opens it.
        host = std::make_unique<HostedScreen>(new MatchAddressbookView, 3);
        screen = host->screen<MatchAddressbookView>();
    }
    void TearDown() override
    {
        host.reset();
        platform::TimerSource::setInstance(nullptr);
        WebServiceFixture::TearDown();
    }

    // Taps and waits for the answer to be shown.
    void tapAndWait()
    {
        screen->button()->click();
        ASSERT_TRUE(testutil::waitUntil([this] { return !screen->requestInFlight(); }));
    }
    static bool stored() { return UserInfoManager::sharedInstance()->getUploadAddressBookStatus(); }
    int uploaded() { return server.database().uploadedContactCount(QStringLiteral("100001")); }
    int matchRequests() { return int(trail().filter(QStringLiteral("/contacts/matchallowed.php")).size()); }

    platform::ManualTimerSource clock;
    std::unique_ptr<HostedScreen> host;
    MatchAddressbookView *screen = nullptr;
    // The uploads "on" started, in order.
    QStringList uploadsStarted;
};

TEST_F(MatchSwitch, OffThenOnAgainstTheService)
{
    ASSERT_TRUE(stored());
    EXPECT_EQ(screen->button()->text(), QStringLiteral("停用"));
    EXPECT_TRUE(renderWidget(screen, QStringLiteral("match_switch_on")));
    ASSERT_EQ(uploaded(), 2);

    tapAndWait();
    EXPECT_FALSE(stored());
    EXPECT_EQ(screen->button()->text(), QStringLiteral("启用"));
    EXPECT_TRUE(screen->label()->text().startsWith(QStringLiteral("Voxlin将使用您的通讯录")));
    EXPECT_EQ(uploaded(), 0) << "switching off forgets the uploaded book";
    EXPECT_TRUE(uploadsStarted.isEmpty());
    EXPECT_TRUE(renderWidget(screen, QStringLiteral("match_switch_off")));

    // Within the guard: refused, no request.
    clock.advance(3000);
    screen->button()->click();
    EXPECT_EQ(QvProgressHUD::shareInstance()->labelText(), QStringLiteral("请5秒后再点击"));
    EXPECT_FALSE(screen->requestInFlight());
    EXPECT_EQ(matchRequests(), 1);

    clock.advance(3000);
    tapAndWait();
    EXPECT_EQ(matchRequests(), 2);
    EXPECT_TRUE(stored());
    EXPECT_EQ(screen->button()->text(), QStringLiteral("停用"));
    EXPECT_EQ(uploadsStarted, (QStringList { "diff", "add" }))
        << "on brings the server's copy up to date: the changed numbers, then the new persons";
}

TEST_F(MatchSwitch, AnUnansweredRequestHoldsTapsPastTheGuard)
{
    screen->button()->click();
    ASSERT_TRUE(screen->requestInFlight());
    // The answer is not taken in yet (it comes through the event loop); the guard re-arms meanwhile.
    clock.advance(MatchAddressbookView::kGuardMs);
    screen->button()->click();
    ASSERT_TRUE(testutil::waitUntil([this] { return !screen->requestInFlight(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(matchRequests(), 1);
    EXPECT_FALSE(stored()) << "one answer, one change: the setting is the value sent";
}

TEST_F(MatchSwitch, AFailureKeepsTheState)
{
    server.stop();
    tapAndWait();
    EXPECT_EQ(QvProgressHUD::shareInstance()->labelText(), QStringLiteral("修改失败"));
    EXPECT_TRUE(stored());
    EXPECT_EQ(screen->button()->text(), QStringLiteral("停用"));
    EXPECT_TRUE(uploadsStarted.isEmpty());
}

} // namespace
