// The general settings page: what its rows read from the settings store, what the switches store, the
// account text, the rows that open other screens, and the log-out with its confirmation.
#include <QPushButton>

#include <gtest/gtest.h>

#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "core/shell/AppServices.h"
#include "settings/DialConfigView.h"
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
        DialConfigView::Openers::instance() = {};
        AppServices::instance().logoutCurrentCount = nullptr;
    }
    static UserInfoManager *settings() { return UserInfoManager::sharedInstance(); }
    DialCfgCell *cell(int row) const { return page->cells().at(row); }

    NavigationStack *stack = nullptr;
    DialConfigView *page = nullptr;
};

// The store's first-run values turn all three on; the rows show whatever is stored.
TEST_F(DialConfig, RowsShowTheStoredValuesAndTheSwitchesStoreTheirState)
{
    EXPECT_EQ(page->title(), "通用设置");
    settings()->setCallOf3GStatusSetting(false);
    settings()->saveDialSetting(false);
    settings()->setUploadAddressBookStatus(false);
    page->refreshDialconfigView();
    EXPECT_FALSE(cell(3)->uiSwitch1->isChecked());
    EXPECT_FALSE(cell(4)->uiSwitch2->isChecked());
    EXPECT_EQ(cell(2)->_uiLabel->text(), "未启用");
    EXPECT_FALSE(cell(3)->uiSwitch1->isHidden());
    EXPECT_TRUE(cell(3)->imageIcon->isHidden());
    EXPECT_TRUE(cell(0)->uiSwitch1->isHidden());

    cell(3)->uiSwitch1->click();
    EXPECT_TRUE(settings()->getCallOf3GStatusSetting());
    cell(4)->uiSwitch2->click();
    EXPECT_TRUE(settings()->getDialSetting());
    cell(4)->uiSwitch2->click();
    EXPECT_FALSE(settings()->getDialSetting());

    // A change made elsewhere shows when the live page is refreshed through its slot.
    settings()->setUploadAddressBookStatus(true);
    CurrentInstanceSlots::current<DialConfigView>(CurrentInstanceSlots::Slot::DialConfigView)
        ->refreshDialconfigView();
    EXPECT_EQ(cell(2)->_uiLabel->text(), "已启用");
    if (const QByteArray shot = qgetenv("VOXLIN_DIALCONFIG_SHOT"); !shot.isEmpty()) {
        stack->resize(320, 480);
        stack->show();
        stack->grab().save(QString::fromLocal8Bit(shot));
    }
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
    DialConfigView::Openers::instance().modifyPassword = [] { return new ViewController("ModifyPWD"); };
    page->selectRow(1);
    EXPECT_EQ(stack->topViewController(), page) << "no IP dial screen yet";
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

} // namespace
