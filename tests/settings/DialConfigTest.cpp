// The general settings page: what its rows read from the settings store, what the switches store, the
// account text, the rows that open other screens, the matching screen refreshing the page, and the
// log-out with its confirmation.
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "shell/AppServices.h"
#include "shell/NavigationController.h"
#include "friends/screens/FriendContactServices.h"
#include "friends/screens/MatchAddressbookView.h"
#include "platform/UserDefaults.h"
#include "settings/DialConfigView.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "ui/AlertView.h"
#include "ui/NavigationStack.h"

namespace {

class DialConfig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings()->saveName(QStringLiteral("13800000001"), QStringLiteral("demo1234"));
        stack = new NavigationStack(new ViewController(QStringLiteral("root")));
        page = new DialConfigView;
        stack->pushViewController(page, false);
        page->loadViewIfNeeded();
    }
    void TearDown() override
    {
        for (AlertView *alert : AlertView::visibleAlerts())
            delete alert;
        delete stack;
    }
    static UserInfoManager *settings() { return UserInfoManager::sharedInstance(); }
    DialCfgCell *cell(int row) const { return page->cells().at(row); }

    NavigationStack *stack = nullptr;
    DialConfigView *page = nullptr;
};

// The store seeds the three settings on at first run, and other features count on that (matching on
// from the start, free calls over cellular data); the page only shows what is stored, so with the values
// absent the switches are off and matching reads "未启用".
TEST_F(DialConfig, RowsShowTheStoredOrSeededValuesAndOffWhenAbsent)
{
    EXPECT_EQ(page->title(), "通用设置");
    const struct
    {
        const char *name;
        bool absent;
        bool on;
        const char *matching;
    } cases[] = { { "seeded at first run", false, true, "已启用" }, { "absent", true, false, "未启用" } };
    for (const auto &c : cases) {
        if (c.absent) {
            for (const char *key : { "callOf3GStatus", "dialSetting", "uploadAddressBook" })
                platform::UserDefaults::standard()->remove(QLatin1String(key));
        }
        page->refreshDialconfigView();
        EXPECT_EQ(cell(3)->uiSwitch1->isChecked(), c.on) << c.name;
        EXPECT_EQ(cell(4)->uiSwitch2->isChecked(), c.on) << c.name;
        EXPECT_EQ(cell(2)->_uiLabel->text(), QString::fromUtf8(c.matching)) << c.name;
    }
    // Each row shows only its own parts.
    EXPECT_FALSE(cell(3)->uiSwitch1->isHidden());
    EXPECT_TRUE(cell(3)->imageIcon->isHidden());
    EXPECT_TRUE(cell(0)->uiSwitch1->isHidden());
    EXPECT_FALSE(cell(0)->imageIcon->isHidden());
    EXPECT_FALSE(cell(5)->accountLabel->isHidden());

    cell(3)->uiSwitch1->click();
    EXPECT_TRUE(settings()->getCallOf3GStatusSetting());
    cell(4)->uiSwitch2->click();
    EXPECT_TRUE(settings()->getDialSetting());
    cell(4)->uiSwitch2->click();
    EXPECT_FALSE(settings()->getDialSetting());
}

TEST_F(DialConfig, TheAccountTextCarriesTheCountryCodeWhenThereIsOne)
{
    const struct
    {
        const char *code;
        const char *expected;
    } cases[] = { { "0086", "+8613800000001" }, { "", "13800000001" } };
    for (const auto &c : cases) {
        settings()->saveCountryCode(QLatin1String(c.code));
        page->refreshDialconfigView();
        EXPECT_EQ(cell(5)->accountLabel->text(), QLatin1String(c.expected)) << c.code;
    }
}

TEST_F(DialConfig, RowsOpenTheirScreensAndMissingOnesDoNothing)
{
    QStringList titles;
    for (DialCfgCell *c : page->cells())
        titles << c->labelText->text();
    EXPECT_EQ(titles,
        (QStringList { "一键拨号设置", "IP拨号设置", "匹配通讯录好友", "2G/3G/4G下使用免费电话",
            "拨打后返回Voxlin", "修改密码" }));
    DialConfigView::Openers::instance().modifyPassword = [] { return new ViewController("ModifyPWD"); };
    // A maker that is there but has no screen to give counts as missing too.
    DialConfigView::Openers::instance().oneKeyDialConfig = [] { return nullptr; };
    page->selectRow(0);
    page->selectRow(1);
    EXPECT_EQ(stack->topViewController(), page) << "no dial settings screens yet";
    page->selectRow(5);
    EXPECT_EQ(stack->topViewController()->nibName(), "ModifyPWD");
    page->selectRow(2);
    EXPECT_EQ(settings()->getRecordNewIcon(), 1);
}

TEST_F(DialConfig, LogOutOnlyAfterConfirmingResetsTheThemeAndLogsOut)
{
    int logouts = 0;
    AppServices::instance().logoutCurrentCount = [&] { ++logouts; };
    settings()->saveThemePackID(QStringLiteral("1_1"));
    settings()->saveKeypadBgID(12);
    page->logoutButton()->click();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
    AlertView *alert = AlertView::visibleAlerts().first();
    EXPECT_EQ(alert->title(), "提醒");
    alert->dismissWithClickedButtonIndex(0);
    EXPECT_EQ(logouts, 0);
    EXPECT_EQ(settings()->getThemePackID(), "1_1");

    page->logoutButton()->click();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
    AlertView::visibleAlerts().first()->dismissWithClickedButtonIndex(1);
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(settings()->getThemePackID(), "0");
    EXPECT_EQ(settings()->getKeypadBgID(), 0);
}

// The matching screen opened from the page, switching against the local service: the page below reads
// the new state at once, before the user comes back.
class DialConfigMatching : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        storeAccount("13800000001");
        ASSERT_TRUE(webLogin());
        DialConfigView::Openers::instance().matchAddressbook = [] { return new MatchAddressbookView; };
        // The matching screen tells the page below as the app wires it.
        FriendContactServices::instance().matchingStateChanged = [] {
            if (auto *settings = CurrentInstanceSlots::current<DialConfigView>(CurrentInstanceSlots::Slot::DialConfigView))
                settings->refreshDialconfigView();
        };
        // Pushed on the More tab, as the More screen opens it.
        host = std::make_unique<HostedScreen>(new DialConfigView, 3);
        page = host->screen<DialConfigView>();
        nav = host->stack();
    }
    void TearDown() override
    {
        host.reset();
        WebServiceFixture::TearDown();
    }

    std::unique_ptr<HostedScreen> host;
    NavigationController *nav = nullptr;
    DialConfigView *page = nullptr;
};

// In the app's window every row and button of the page takes a click at its centre, no text is cut
// and nothing reaches past the window.
TEST_F(DialConfigMatching, EveryControlTakesItsClickInTheRealWindow)
{
    const auto faults = host->faults();
    EXPECT_TRUE(faults.empty()) << describeFaults(faults);
    for (QWidget *cell : page->cells())
        EXPECT_TRUE(host->window()->rect().contains(host->inWindow(cell))) << cell->metaObject()->className();
}

TEST_F(DialConfigMatching, TheMatchingScreenRefreshesThePageBelowIt)
{
    QLabel *status = page->cells().at(2)->_uiLabel;
    ASSERT_EQ(status->text(), "已启用");
    EXPECT_TRUE(renderWidget(nav, QStringLiteral("DialConfigView")));
    page->selectRow(2);
    auto *match = qobject_cast<MatchAddressbookView *>(nav->topViewController());
    ASSERT_NE(match, nullptr);
    match->button()->click();
    ASSERT_TRUE(testutil::waitUntil([match] { return !match->requestInFlight(); }));
    EXPECT_FALSE(UserInfoManager::sharedInstance()->getUploadAddressBookStatus());
    EXPECT_EQ(status->text(), "未启用") << "refreshed while the matching screen is on top";
    nav->popViewController(false);
    EXPECT_EQ(status->text(), "未启用");
}

} // namespace
