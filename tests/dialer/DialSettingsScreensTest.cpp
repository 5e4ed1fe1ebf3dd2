// The IP-dial settings, the exception list and the one-key dial settings, driven as a user drives them
// in a navigation stack, with the stored dictionaries and the exception table read back; and the three
// screens as the app's window shows them.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <optional>

#include "app/DialSettingsWiring.h"
#include "contacts/ContactHooks.h"
#include "core/CurrentInstanceSlots.h"
#include "shell/NavigationController.h"
#include "dialer/CallNumHome.h"
#include "dialer/ConfigCustomIpNumController.h"
#include "dialer/ConfigNotUsePhoneNumController.h"
#include "dialer/ExceptionNumBL.h"
#include "dialer/IpDialConfigController.h"
#include "dialer/IpDialNumController.h"
#include "dialer/KeypadController.h"
#include "dialer/OneKeyDialConfigController.h"
#include "platform/gui/DesktopLinks.h"
#include "platform/gui/Telephony.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "tests/dialer/DialerFixture.h"
#include "ui/ActionSheet.h"
#include "ui/Image.h"
#include "ui/IpDialNumCell.h"
#include "ui/KfAlertPrompt2.h"
#include "ui/PickerView.h"
#include "ui/UIPlaceHolderTextView.h"

namespace {

// Clicks through the dial settings inside a hosted navigation stack and checks both what the
// screens show and what UserInfoManager and the exception table then hold. The fixture takes over
// the two ends of a call: the confirmation prompt answers yes at once and the URL opener records
// into dialled, so the calls made can be read as a list of tel: URLs. Tests put a screen on the
// stack with push(), answer action sheets with choose() and alerts with answer() or takeMessage(),
// and read the stored map with ipConfig(). The platform hooks outlive a single test, so SetUp
// installs them and TearDown takes them away again.
class DialSettings : public DialerFixture
{
protected:
    // The base fixture comes first and the hosted window last, so the hooks are in place before a
    // settings screen exists.
    void SetUp() override
    {
        DialerFixture::SetUp();
        installDialSettings();
        // Returning true reports the URL as opened. Nothing is really dialled; the URL text lands
        // in dialled in call order.
        platform::setDesktopUrlOpener([this](const QUrl &url) {
            dialled.append(url.toString());
            return true;
        });
        platform::Telephony::instance()->setPromptConfirmer(
            [](const QString &, std::function<void(bool)> answer) { answer(true); });
        // The settings open over the phone tab, whose root stands in for the dial screen.
        host = std::make_unique<HostedScreen>(new ViewController, 0, HostedScreen::As::TabRoot);
        nav = host->stack();
    }
    // Undoes SetUp roughly in reverse. The screens go while the hooks still stand, and the base
    // fixture is torn down last.
    void TearDown() override
    {
        // An alert left open by a test would still be listed by visibleAlerts() in the next one,
        // where topAlert() could take it for its own.
        for (AlertView *alert : AlertView::visibleAlerts())
            delete alert;
        host.reset();
        platform::Telephony::instance()->setPromptConfirmer(nullptr);
        // The opener's lambda captures this, so it must not stay installed once the fixture object
        // is destroyed.
        platform::setDesktopUrlOpener(nullptr);
        DialerFixture::TearDown();
    }

    // Returns the screen with its own type so that a test can go on calling it. The pointer is for
    // use only: no test deletes the screen it gets back.
    template<typename T>
    T *push(T *screen)
    {
        nav->pushViewController(withBottomBarHidden(screen), false);
        return screen;
    }
    // Folds "no settings stored" and "empty settings" into one empty map. A test that cares about
    // the difference has to ask getIpConfig() itself.
    static QVariantMap ipConfig()
    {
        return UserInfoManager::sharedInstance()->getIpConfig().value_or(QVariantMap {});
    }
    // Walks the button indexes until buttonAtIndex() gives null, so a title's place in the list is
    // also its button index, which choose() relies on. A null sheet gives an empty list.
    static QStringList entries(ActionSheet *sheet)
    {
        QStringList titles;
        for (int i = 0; sheet && sheet->buttonAtIndex(i); ++i)
            titles << sheet->buttonAtIndex(i)->text();
        return titles;
    }
    // Finds the entry by its text because the index shifts with the entries on offer. The ASSERT
    // macros return only from this helper: after a failure here the calling test still runs on.
    static void choose(ActionSheet *sheet, const QString &entry)
    {
        ASSERT_TRUE(sheet);
        const int at = int(entries(sheet).indexOf(entry));
        // indexOf() gives -1 for an entry that is not on the sheet, and the failure then names the
        // missing entry.
        ASSERT_GE(at, 0) << entry.toStdString();
        sheet->buttonAtIndex(at)->click();
    }
    // The one sheet a picker left over the stack (answered ones are gone first).
    ActionSheet *openSheet() const
    {
        // An object released with deleteLater() stays a child of the window until its deferred
        // delete is delivered, so without this findChild() could return a sheet that was already
        // answered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return nav->window()->findChild<ActionSheet *>();
    }
    // The text of the one-button notice on top, which is then closed; "" without one.
    static QString takeMessage()
    {
        AlertView *alert = topAlert();
        if (!alert)
            return QString();
        // The text is copied out before the alert is dismissed, since the alert need not outlive
        // its dismissal.
        const QString text = alert->message();
        alert->dismissWithClickedButtonIndex(0);
        return text;
    }
    // Takes the last of the visible alerts as the one in front, or null when none is open.
    static AlertView *topAlert()
    {
        const auto alerts = AlertView::visibleAlerts();
        return alerts.isEmpty() ? nullptr : alerts.last();
    }
    // Fills a two-field prompt, name in field 0 and number in field 1, and confirms with button 1.
    // Button 0 is the one that cancels.
    static void answer(AlertView *alert, const QString &name, const QString &number)
    {
        alert->textFieldAtIndex(0)->setText(name);
        alert->textFieldAtIndex(1)->setText(number);
        alert->dismissWithClickedButtonIndex(1);
    }
    // A missing row gives the text "<no row>" instead of a null dereference, so a failed
    // comparison shows that the section or row was absent.
    static QString rowValue(IpDialConfigController *list, int section, int row)
    {
        IpDialConfigCell *cell = list->cellAt(section, row);
        return cell ? cell->uiLabel->text() : QStringLiteral("<no row>");
    }

    std::unique_ptr<HostedScreen> host;
    // Borrowed from host and dangling once host is reset; it must not be used after that point in
    // TearDown.
    NavigationController *nav = nullptr;
    // Starts empty for each test, because GoogleTest builds a new fixture object every time.
    QStringList dialled;
};

// --- IP-dial settings ------------------------------------------------------------------------------

TEST_F(DialSettings, FirstVisitShowsTheSwitchAndTipAndCreatesTheSettings)
{
    // Guards the last check of this test: only if nothing is stored beforehand does a stored map
    // prove that opening the screen created it.
    ASSERT_FALSE(UserInfoManager::sharedInstance()->getIpConfig());
    auto *list = push(new IpDialConfigController);
    EXPECT_EQ(list->sections(), QList<QStringList> { { QStringLiteral("自动IP拨号") } });
    ASSERT_TRUE(list->tipLabel());
    EXPECT_EQ(list->tipLabel()->text(), IpDialConfigController::kTip);
    EXPECT_FALSE(list->cellAt(0, 0)->uiSwitch->isChecked());
    // Asked through has_value() rather than ipConfig(), which would give an empty map in either
    // case.
    EXPECT_TRUE(UserInfoManager::sharedInstance()->getIpConfig().has_value());
    renderWidget(nav, QStringLiteral("IpDialConfig_first_visit"));
}

TEST_F(DialSettings, SwitchingOnAsksTheRegionAndConfirmingTurnsLongDistanceOn)
{
    auto *list = push(new IpDialConfigController);
    list->cellAt(0, 0)->uiSwitch->click();
    PickerView *region = list->pickerBind().locPicker();
    ASSERT_TRUE(region);
    // The picker opens on a ready choice, so confirming it untouched stores "北京-东城", the value
    // expected below.
    EXPECT_EQ(region->titleAt(region->selectedRowInComponent(0), 0), QStringLiteral("北京"));
    EXPECT_EQ(region->titleAt(region->selectedRowInComponent(1), 1), QStringLiteral("东城"));
    // Before the choice the prefix is set and every section shows; the region row waits for the region.
    EXPECT_EQ(ipConfig().value("IPNUM_Custom_IP_DIAL"), QStringLiteral("17951"));
    // The four sections are, by index, the switch, the prefix, long distance and the exception
    // numbers. rowValue(), cellAt() and didSelectRow() address them by these positions.
    EXPECT_EQ(list->sections().size(), 4);
    renderWidget(nav, QStringLiteral("IpDialConfig_region_picker"));
    // Button 0 confirms the picker. The region and the long-distance flag are expected in the
    // settings only after this click.
    openSheet()->buttonAtIndex(0)->click();

    const QVariantMap stored = ipConfig();
    // A switch that is on is stored as the string "YES". One that is off has no key at all, which
    // is why the checks for off use contains().
    EXPECT_EQ(stored.value("AUTOMATIC_IP_DIAL"), QStringLiteral("YES"));
    EXPECT_EQ(stored.value("CITY_IP_DIAL"), QStringLiteral("北京-东城"));
    EXPECT_EQ(stored.value("LONGTRIP_IP_DIAL"), QStringLiteral("YES"));
    EXPECT_EQ(list->sections().at(2),
        (QStringList { QStringLiteral("仅长途呼叫使用IP拨号"), QStringLiteral("本机号码归属地") }));
    EXPECT_EQ(rowValue(list, 1, 0), QStringLiteral("17951"));
    EXPECT_EQ(rowValue(list, 2, 1), QStringLiteral("北京-东城"));
    EXPECT_TRUE(list->cellAt(2, 0)->uiSwitch->isChecked());
    EXPECT_EQ(list->tipLabel(), nullptr);
    renderWidget(nav, QStringLiteral("IpDialConfig_all_sections"));

    // Long distance off keeps the region but hides its row; on again shows it without asking.
    list->cellAt(2, 0)->uiSwitch->click();
    EXPECT_FALSE(ipConfig().contains("LONGTRIP_IP_DIAL"));
    EXPECT_EQ(list->sections().at(2).size(), 1);
    list->cellAt(2, 0)->uiSwitch->click();
    EXPECT_EQ(list->sections().at(2).size(), 2);
    EXPECT_EQ(openSheet(), nullptr);
}

TEST_F(DialSettings, LongDistanceWithoutRegionWaitsForThePicker)
{
    // Automatic dialling is on and a prefix is set, but CITY_IP_DIAL is absent, so long distance
    // has no home region to compare with.
    UserInfoManager::sharedInstance()->setIpConfig(
        QVariantMap { { "AUTOMATIC_IP_DIAL", "YES" }, { "IPNUM_Custom_IP_DIAL", "17951" } });
    auto *list = push(new IpDialConfigController);
    list->cellAt(2, 0)->uiSwitch->click();
    // While the picker is open the switch must read as off and nothing may be stored. Otherwise
    // the screen would claim a setting that still lacks its region.
    EXPECT_FALSE(ipConfig().contains("LONGTRIP_IP_DIAL"));
    EXPECT_FALSE(list->cellAt(2, 0)->uiSwitch->isChecked());
    ASSERT_TRUE(openSheet());
    // Confirming the region also completes the pending switch, without a second click on it.
    openSheet()->buttonAtIndex(0)->click();
    EXPECT_EQ(ipConfig().value("LONGTRIP_IP_DIAL"), QStringLiteral("YES"));
    EXPECT_TRUE(list->cellAt(2, 0)->uiSwitch->isChecked());
}

TEST_F(DialSettings, ChosenPrefixSurvivesTurningOffAndOn)
{
    // The stored region matters here: it lets the switch go on again later without the picker
    // coming up.
    UserInfoManager::sharedInstance()->setIpConfig(QVariantMap { { "AUTOMATIC_IP_DIAL", "YES" },
        { "IPNUM_Custom_IP_DIAL", "17951" }, { "CITY_IP_DIAL", "上海-徐汇" } });
    auto *list = push(new IpDialConfigController);
    list->didSelectRow(1, 0);
    auto *prefixes = IpDialNumController::current();
    ASSERT_TRUE(prefixes);
    // Five ready-made prefixes and, as the last row, the custom one. Row 1 is 12593 and row 4 is
    // 17900.
    ASSERT_EQ(prefixes->rows().size(), 6);
    prefixes->didSelectRow(1);
    // The mark has to move: exactly the chosen row shows it and the other five do not.
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(prefixes->rows().at(row)->imageIcon()->isVisibleTo(prefixes), row == 1) << row;
    EXPECT_EQ(rowValue(list, 1, 0), QStringLiteral("12593"));
    renderWidget(nav, QStringLiteral("IpDialNum_list"));
    nav->popViewController(false);

    list->cellAt(0, 0)->uiSwitch->click();
    // Turning off removes the flag but must leave the prefix alone. Turning on again then finds
    // 12593 and does not fall back to the default 17951.
    EXPECT_FALSE(ipConfig().contains("AUTOMATIC_IP_DIAL"));
    EXPECT_EQ(list->sections().size(), 1);
    list->cellAt(0, 0)->uiSwitch->click();
    EXPECT_EQ(ipConfig().value("IPNUM_Custom_IP_DIAL"), QStringLiteral("12593"));
    EXPECT_EQ(rowValue(list, 1, 0), QStringLiteral("12593"));
    // A stored region is not asked again.
    EXPECT_EQ(openSheet(), nullptr);
}

TEST_F(DialSettings, CustomPrefixShowsBesideItsRowAndPresetsTheEntry)
{
    // 96688 is none of the ready-made prefixes, so it can only belong to the custom row.
    UserInfoManager::sharedInstance()->setIpConfig(QVariantMap { { "IPNUM_Custom_IP_DIAL", "96688" } });
    auto *prefixes = push(new IpDialNumController);
    // The loop includes the custom row: its value is shown as text beside the label, not by the
    // mark the ready-made rows use.
    for (IpDialNumCell *row : prefixes->rows())
        EXPECT_FALSE(row->imageIcon()->isVisibleTo(prefixes)) << row->labelText()->text().toStdString();
    IpDialNumCell *custom = prefixes->rows().last();
    EXPECT_EQ(custom->labelText()->text(), QStringLiteral("自定义"));
    EXPECT_TRUE(custom->labelTextValue()->isVisibleTo(prefixes));
    EXPECT_EQ(custom->labelTextValue()->text(), QStringLiteral("96688"));
    EXPECT_TRUE(custom->icon()->isVisibleTo(prefixes));
    EXPECT_FALSE(prefixes->rows().first()->icon()->isVisibleTo(prefixes));

    // Row 5, the custom one, opens the entry screen instead of choosing a prefix directly.
    prefixes->didSelectRow(5);
    auto *entry = qobject_cast<ConfigCustomIpNumController *>(nav->topViewController());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->entry()->toPlainText(), QStringLiteral("96688"));
    renderWidget(nav, QStringLiteral("ConfigCustomIpNum_entry"));
}

// The custom prefix goes in front of dialled numbers: the entry keeps digits only, and an empty or
// blank entry is refused and keeps the screen.
TEST_F(DialSettings, CustomPrefixEntryTakesDigitsOnly)
{
    push(new IpDialNumController);
    // The last two cases tell digits from look-alikes: "12a3;rm" keeps 1, 2 and 3, while "٣٤5"
    // keeps only the 5, because the Arabic-Indic digits are digits to Unicode but cannot go into a
    // dialled prefix.
    const struct
    {
        const char *typed;
        const char *shown;
        // Null means that the entry is accepted and stored.
        const char *message;
    } cases[] = {
        { "", "", "填写不能为空" },
        { "   ", "", "填写不能为空" },
        { "12a3;rm", "123", nullptr },
        { "٣٤5", "5", nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        auto *entry = push(new ConfigCustomIpNumController(QString()));
        entry->entry()->setFocus();
        entry->entry()->insertPlainText(QString::fromUtf8(c.typed));
        // The text is compared before the button is pressed, so the filtering must happen on input
        // and not only on saving. Three blanks already leave an empty field here.
        EXPECT_EQ(entry->entry()->toPlainText(), QString::fromUtf8(c.shown));
        entry->onSureButtonClick();
        if (c.message) {
            EXPECT_EQ(takeMessage(), QString::fromUtf8(c.message));
            EXPECT_EQ(nav->topViewController(), entry);
            // A refused entry stays on the stack and has to be popped by hand; an accepted one
            // leaves by itself. Either way the next case starts without the old entry on top.
            nav->popViewController(false);
        } else {
            // An accepted prefix goes to two places: the settings, as the prefix in use, and the
            // list of custom prefixes.
            EXPECT_EQ(ipConfig().value("IPNUM_Custom_IP_DIAL"), QString::fromUtf8(c.shown));
            EXPECT_TRUE(
                UserInfoManager::sharedInstance()->getAllCustomIp().contains(QString::fromUtf8(c.shown)));
            EXPECT_NE(nav->topViewController(), entry);
        }
    }
    // A prefix stored with other characters (an older file) starts as its digits.
    auto *entry = push(new ConfigCustomIpNumController(QStringLiteral("12*3")));
    EXPECT_EQ(entry->entry()->toPlainText(), QStringLiteral("123"));
}

// Reached without the settings list (so without any "IpConfig"), the prefix list and the custom entry
// still keep what is chosen.
TEST_F(DialSettings, WithoutStoredSettingsTheChoiceIsKept)
{
    auto *prefixes = push(new IpDialNumController);
    prefixes->didSelectRow(4);
    // The whole map is compared, so choosing a prefix must not switch on automatic dialling or add
    // another key on the side.
    EXPECT_EQ(ipConfig(), (QVariantMap { { "IPNUM_Custom_IP_DIAL", "17900" } }));

    // Takes away the settings the first half has just created, so that the custom entry also
    // starts with none.
    UserInfoManager::sharedInstance()->setIpConfig(std::nullopt);
    auto *entry = push(new ConfigCustomIpNumController(QString()));
    entry->entry()->insertPlainText(QStringLiteral("10086"));
    entry->onSureButtonClick();
    EXPECT_EQ(ipConfig().value("IPNUM_Custom_IP_DIAL"), QStringLiteral("10086"));
    EXPECT_EQ(UserInfoManager::sharedInstance()->getAllCustomIp(), QStringList { QStringLiteral("10086") });
}

TEST_F(DialSettings, PrefixRecognition)
{
    // The ready-made 17951 is recognised whatever the custom prefix is. A custom prefix counts
    // only with includeCustom and only when the number starts with it: "1234" fits "12345", but
    // "123456" is longer than the number and does not. An empty custom prefix must not match,
    // although every string starts with the empty string.
    const struct
    {
        const char *custom;
        const char *text;
        bool includeCustom;
        bool answer;
        const char *prefix;
    } cases[] = {
        { "", "17951", false, true, "17951" },
        { "", "17951", true, true, "17951" },
        { "123456", "17951", true, true, "17951" },
        { "123456", "12345", true, false, "" },
        { "1234", "12345", true, true, "1234" },
        { "1234", "12345", false, false, "" },
        { "", "13800", true, false, "" },
    };
    for (const auto &c : cases) {
        UserInfoManager::sharedInstance()->setIpConfig(QVariantMap { { "IPNUM_Custom_IP_DIAL", c.custom } });
        // Declared inside the loop so that a prefix found for one case cannot pass for the result
        // of the next. Without a match it is expected to be empty.
        QString prefix;
        EXPECT_EQ(IpDialNumController::numberIsIpNumber(c.text, &prefix, c.includeCustom), c.answer)
            << c.custom << " " << c.text;
        EXPECT_EQ(prefix, QString::fromUtf8(c.prefix));
    }
}

// --- Exception numbers -----------------------------------------------------------------------------

int exceptionRows(ConfigNotUsePhoneNumController *list)
{
    return list->listView()->model()->rowCount();
}

// Qt gives an invalid QVariant for an index outside the model, so a row that does not exist reads
// as an empty string.
QString exceptionRow(ConfigNotUsePhoneNumController *list, int row, int role)
{
    return list->listView()->model()->index(row, 0).data(role).toString();
}

// A tap at `at` of the row (from its top left), through the list's viewport as a user's tap arrives; or
// on the row's delete button.
void tapExceptionRow(ConfigNotUsePhoneNumController *list, int row, std::optional<QPoint> at = std::nullopt)
{
    QListView *view = list->listView();
    // visualRect() is in viewport coordinates, the same ones mouseClick() needs for the viewport.
    // The button's rectangle is worked out from this row rectangle too.
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
        at ? rect.topLeft() + *at : ConfigNotUsePhoneNumCell::deleteButtonRect(rect).center());
}

TEST_F(DialSettings, EmptyExceptionListShowsTheTipAndNoDelete)
{
    auto *list = push(new ConfigNotUsePhoneNumController);
    EXPECT_TRUE(list->tipView()->isVisibleTo(list));
    EXPECT_FALSE(list->separatorsShown());
    renderWidget(nav, QStringLiteral("ConfigNotUsePhoneNum_empty"));
    list->onEditUsePhoneNum();
    // With no numbers stored the sheet leaves out "删除号码". Its cancel button is therefore index 2
    // here.
    EXPECT_EQ(entries(list->sheet()),
        (QStringList {
            QStringLiteral("从联系人中选取"), QStringLiteral("手动输入"), QStringLiteral("取消") }));
    list->sheet()->dismissWithClickedButtonIndex(2);
}

TEST_F(DialSettings, PickedContactsWithOneNumberGiveOneEntryAndTheLastDeleteBringsTheTip)
{
    auto *list = push(new ConfigNotUsePhoneNumController);
    // The second contact repeats the first one's number and is dropped, so the first name stays.
    // "+8613800138000" counts as a different number, because the country code is not stripped for
    // the comparison: three contacts give two rows.
    ContactHooks::instance().exceptionNumbersChosen(
        { { QStringLiteral("张三"), QStringLiteral("13800138000") },
            { QStringLiteral("张三(公司)"), QStringLiteral("13800138000") },
            { QStringLiteral("李四"), QStringLiteral("+8613800138000") } });
    ASSERT_EQ(exceptionRows(list), 2);
    EXPECT_EQ(exceptionRow(list, 0, Qt::DisplayRole), QStringLiteral("张三"));
    EXPECT_EQ(exceptionRow(list, 1, ConfigNotUsePhoneNumModel::NumberRole), QStringLiteral("+8613800138000"));
    // A fresh ExceptionNumBL reads the stored table, so this checks the saving and not just the
    // rows on the screen.
    EXPECT_EQ(ExceptionNumBL().getConfigNotUsePhoneNumCount(), 2);
    EXPECT_FALSE(list->tipView()->isVisibleTo(list));

    list->onEditUsePhoneNum();
    // This entry deletes nothing itself. It turns on editing, in which each row has its own delete
    // button.
    choose(list->sheet(), QStringLiteral("删除号码"));
    ASSERT_TRUE(list->isEditing());
    renderWidget(nav, QStringLiteral("ConfigNotUsePhoneNum_editing"));
    // A tap beside the button deletes nothing.
    tapExceptionRow(list, 0, QPoint(40, 23));
    EXPECT_EQ(exceptionRows(list), 2);
    // Row 0 is tapped twice because the second entry moves up once the first is gone.
    tapExceptionRow(list, 0);
    tapExceptionRow(list, 0);
    EXPECT_EQ(exceptionRows(list), 0);
    EXPECT_EQ(ExceptionNumBL().getConfigNotUsePhoneNumCount(), 0);
    EXPECT_TRUE(list->tipView()->isVisibleTo(list));
    list->onEdit();
    EXPECT_FALSE(list->isEditing());
}

TEST_F(DialSettings, HandEnteredExceptionIsCheckedAndTheEmptyPromptReturns)
{
    auto *list = push(new ConfigNotUsePhoneNumController);
    // Each refusal runs the whole round: the prompt is answered, the message comes up over it, and
    // closing the message brings back a prompt with both fields empty.
    const struct
    {
        const char *number;
        const char *message;
    } refused[] = { { "12", "请输入正确电话号码" }, { "", "电话号码不可为空" } };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.number);
        list->onEditUsePhoneNum();
        choose(list->sheet(), QStringLiteral("手动输入"));
        ASSERT_TRUE(list->prompt());
        EXPECT_EQ(list->prompt()->title(), QStringLiteral("请输入电话号码"));
        answer(list->prompt(), QStringLiteral("王五"), QString::fromUtf8(c.number));
        AlertView *message = topAlert();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->title(), QStringLiteral("Voxlin提示您"));
        EXPECT_EQ(message->message(), QString::fromUtf8(c.message));
        message->dismissWithClickedButtonIndex(0);
        // The prompt is fetched again instead of reusing the pointer from before the answer, as
        // the returning one may be a new object.
        KfAlertPrompt2 *again = list->prompt();
        ASSERT_TRUE(again);
        EXPECT_EQ(topAlert(), again);
        EXPECT_TRUE(again->plainTextField()->text().isEmpty());
        EXPECT_TRUE(again->secretTextField()->text().isEmpty());
        // Cancels the returned prompt, so the next case opens its own from the sheet.
        again->dismissWithClickedButtonIndex(0);
    }
    // None of the refused numbers may have reached the list.
    EXPECT_TRUE(list->dataArray().empty());

    list->onEditUsePhoneNum();
    choose(list->sheet(), QStringLiteral("手动输入"));
    answer(list->prompt(), QStringLiteral("王五"), QStringLiteral("02012345678"));
    ASSERT_EQ(exceptionRows(list), 1);
    EXPECT_EQ(exceptionRow(list, 0, ConfigNotUsePhoneNumModel::NumberRole), QStringLiteral("02012345678"));
    renderWidget(nav, QStringLiteral("ConfigNotUsePhoneNum_list"));
}

TEST_F(DialSettings, GoingBackUpdatesTheExceptionCount)
{
    // Without automatic dialling the screen has only its switch section, and section 3 with the
    // exception count would not exist.
    UserInfoManager::sharedInstance()->setIpConfig(QVariantMap { { "AUTOMATIC_IP_DIAL", "YES" } });
    auto *settings = push(new IpDialConfigController);
    EXPECT_EQ(rowValue(settings, 3, 0), QStringLiteral("未设置"));
    settings->didSelectRow(3, 0);
    auto *list = ConfigNotUsePhoneNumController::current();
    ASSERT_TRUE(list);
    // Adds the entries directly, past the sheet and the prompt, since only the count shown after
    // going back matters here.
    list->setConfigNotUsePhoneNum(QStringLiteral("甲"), QStringLiteral("13800138001"));
    list->setConfigNotUsePhoneNum(QStringLiteral("乙"), QStringLiteral("13800138002"));
    // Leaving through onGoBack() must also refresh the settings screen underneath, whose row then
    // goes from "未设置" to "2个号码".
    list->onGoBack();
    EXPECT_EQ(nav->topViewController(), settings);
    EXPECT_EQ(rowValue(settings, 3, 0), QStringLiteral("2个号码"));
}

// --- One-key dial ----------------------------------------------------------------------------------

TEST_F(DialSettings, OneKeyHandEntryStoresTheKeyWithAnEmptyName)
{
    auto *keys = push(new OneKeyDialConfigController);
    renderWidget(nav, QStringLiteral("OneKeyDialConfig_empty"));
    keys->button(5)->click();
    // The screen remembers the key that was tapped, and whatever the sheet or the contact picker
    // delivers next goes to that key.
    EXPECT_EQ(keys->clickKey(), 5);
    EXPECT_EQ(entries(keys->sheet()),
        (QStringList { QStringLiteral("从联系人中选取"), QStringLiteral("手动输入"),
            QStringLiteral("清除设置"), QStringLiteral("取消") }));
    choose(keys->sheet(), QStringLiteral("手动输入"));
    ASSERT_TRUE(keys->prompt());
    answer(keys->prompt(), QString(), QStringLiteral("13800138000"));
    const auto stored = UserInfoManager::sharedInstance()->getOneKeyConfig();
    ASSERT_TRUE(stored);
    // The map goes from the key's digit to a list of two strings, name first and then number. An
    // empty name keeps its place, so the number stays at index 1.
    EXPECT_EQ(stored->value("5").toStringList(), (QStringList { QString(), QStringLiteral("13800138000") }));
    // The label is visible although it is empty: what counts is that the key has an entry, not
    // that the entry has a name.
    EXPECT_TRUE(keys->nameLabel(5)->isVisibleTo(keys));
    EXPECT_EQ(keys->nameLabel(5)->text(), QString());
    EXPECT_EQ(keys->phoneNumLabel(5)->text(), QStringLiteral("13800138000"));
    EXPECT_FALSE(keys->emptyImage(5)->isVisibleTo(keys));
    EXPECT_TRUE(keys->emptyImage(4)->isVisibleTo(keys));
    renderWidget(nav, QStringLiteral("OneKeyDialConfig_key5"));

    // The key then dials its number on a long "5".
    KeypadController::sharedInstance()->startCall(QStringLiteral("5"));
    EXPECT_EQ(dialled, QStringList { QStringLiteral("tel:13800138000") });
}

TEST_F(DialSettings, ALongNameOrNumberOnAKeyEndsInAnEllipsisInsteadOfBeingCut)
{
    // The tags are part of the name. They must appear as typed, which is why the label's text
    // format is checked below.
    const QString name = QStringLiteral("<b>欧阳</b>司马诸葛慕容皇甫长孙");
    const QString number = QStringLiteral("057106393525");
    UserInfoManager::sharedInstance()->setOneKeyConfig(QVariantMap { { "4", QStringList { name, number } } });
    auto *keys = push(new OneKeyDialConfigController);
    renderWidget(nav, QStringLiteral("OneKeyDialConfig_long"));
    const struct
    {
        QLabel *label;
        QString full;
    } cases[] = { { keys->nameLabel(4), name }, { keys->phoneNumLabel(4), number } };
    for (const auto &c : cases) {
        const QString shown = c.label->text();
        // Measured with the label's own font, so the check holds whatever font the machine running
        // it has.
        EXPECT_LE(c.label->fontMetrics().horizontalAdvance(shown), c.label->width()) << shown.toStdString();
        EXPECT_TRUE(shown.contains(u'…')) << shown.toStdString();
        EXPECT_EQ(c.label->textFormat(), Qt::PlainText);
    }
    // A number keeps both its ends: the area code and the last digits tell numbers apart.
    EXPECT_TRUE(keys->phoneNumLabel(4)->text().startsWith(QStringLiteral("05")));
    // The number has to be shortened in the middle, to something like "05…25". For the name it is
    // enough that an ellipsis is there.
    EXPECT_TRUE(keys->phoneNumLabel(4)->text().endsWith(QStringLiteral("25")));
}

TEST_F(DialSettings, ClearingAKeyThatWasNeverSet)
{
    auto *keys = push(new OneKeyDialConfigController);
    keys->onSetOneKeyClick(3);
    choose(keys->sheet(), QStringLiteral("清除设置"));
    // The expected value is an optional holding an empty map, not an empty optional: clearing
    // creates the one-key settings even if there were none.
    EXPECT_EQ(
        UserInfoManager::sharedInstance()->getOneKeyConfig(), std::optional<QVariantMap>(QVariantMap {}));
    EXPECT_TRUE(keys->emptyImage(3)->isVisibleTo(keys));

    // Another key's entry shows that clearing key 3 removes that key only and leaves the rest of
    // the map as it was.
    const QVariantMap one { { "5", QStringList { QStringLiteral("李四"), QStringLiteral("13800138000") } } };
    UserInfoManager::sharedInstance()->setOneKeyConfig(one);
    keys->onSetOneKeyClick(3);
    choose(keys->sheet(), QStringLiteral("清除设置"));
    const auto kept = UserInfoManager::sharedInstance()->getOneKeyConfig();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->keys(), QStringList { QStringLiteral("5") });
    EXPECT_EQ(kept->value("5").toStringList(), one.value("5").toStringList());
    keys->onSetOneKeyClick(5);
    choose(keys->sheet(), QStringLiteral("清除设置"));
    // Removing the last entry leaves an empty map stored, the same state as after the first
    // clearing above.
    EXPECT_TRUE(UserInfoManager::sharedInstance()->getOneKeyConfig()->isEmpty());
    EXPECT_TRUE(keys->emptyImage(5)->isVisibleTo(keys));
    EXPECT_FALSE(keys->phoneNumLabel(5)->isVisibleTo(keys));
}

TEST_F(DialSettings, OneKeyRefusalsLeaveTheKeyAndAPickSetsIt)
{
    auto *keys = push(new OneKeyDialConfigController);
    keys->onSetOneKeyClick(7);
    // Button 3 is cancel. The sheet closes but key 7 stays the chosen key, so the numbers handed
    // over by the hook below are meant for it.
    keys->sheet()->dismissWithClickedButtonIndex(3);
    // The message tells which check refused the number, so the wording is matched exactly. It
    // differs slightly from that of the exception list.
    const struct
    {
        const char *number;
        const char *message;
    } refused[] = {
        { "", "电话号码不可为空" },
        { "12", "请输入正确的电话号码" },
        { "+8612", "请输入正确号码" },
        { "abc", "请输入正确号码" },
    };
    for (const auto &c : refused) {
        // The picker's numbers pass the same checks as the hand entry.
        ContactHooks::instance().oneKeyDialSetConfig(QStringLiteral("某人"), QString::fromUtf8(c.number));
        EXPECT_EQ(takeMessage(), QString::fromUtf8(c.message)) << c.number;
        // A refusal must not even create an empty map, unlike clearing a key, which does.
        EXPECT_FALSE(UserInfoManager::sharedInstance()->getOneKeyConfig()) << c.number;
    }
    ContactHooks::instance().oneKeyDialSetConfig(QStringLiteral("赵六"), QStringLiteral("13900001111"));
    EXPECT_EQ(UserInfoManager::sharedInstance()->getOneKeyConfig()->value("7").toStringList(),
        (QStringList { QStringLiteral("赵六"), QStringLiteral("13900001111") }));
    EXPECT_EQ(keys->nameLabel(7)->text(), QStringLiteral("赵六"));
}

// A long press on a key without a number asks, and "确定" opens these settings over the dial tab.
TEST_F(DialSettings, TheNotSetPromptOpensTheOneKeySettings)
{
    ViewController *dial = nav->topViewController();
    // The stack's root screen is registered as the dial controller, so that the prompt has a
    // screen from which to open the settings.
    CurrentInstanceSlots::set(CurrentInstanceSlots::Slot::DialController, dial);
    KeypadController::sharedInstance()->startCall(QStringLiteral("3"));
    AlertView *prompt = topAlert();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->message(), QStringLiteral("3键尚未设置一键拨号，现在设置？"));
    // Button 1 is "确定". The settings screen must be on top straight after it.
    prompt->dismissWithClickedButtonIndex(1);
    EXPECT_TRUE(qobject_cast<OneKeyDialConfigController *>(nav->topViewController()));
    // The slot holds a plain pointer and the root screen goes with the host in TearDown, so the
    // slot is emptied while the screen still exists.
    CurrentInstanceSlots::clear(CurrentInstanceSlots::Slot::DialController, dial);
}

// --- In the app's window ---------------------------------------------------------------------------

// A settings screen of the dial tab, made fresh for each check.
struct ScreenCase
{
    const char *what;
    // A factory and not a ready screen, so that filling the table builds nothing and each check
    // gets a screen of its own.
    std::function<ViewController *()> make;
};

// Pushed over the More tab as the general settings push them: each screen takes the whole height under
// the bar, where the tab strip was, and its background and rows end there, inside the window.
TEST_F(DialSettings, TheScreensFillTheAppWindowWithoutALayoutFault)
{
    const ScreenCase cases[] = {
        { "one-key dial", [] { return new OneKeyDialConfigController; } },
        { "IP dial", [] { return new IpDialConfigController; } },
        { "exception numbers", [] { return new ConfigNotUsePhoneNumController; } },
    };
    for (const ScreenCase &c : cases)
        EXPECT_EQ(HostedScreen::fillingFaults(c.make()), "") << c.what;
}

// Their background is the theme's small tile repeated as a pattern: along a line of pixels under the
// rows and keys the picture recurs every tile, where the tile stretched over the screen would cross it
// once as a diagonal streak.
TEST_F(DialSettings, TheBackgroundPatternRepeatsOverTheScreens)
{
    const ScreenCase cases[] = {
        { "one-key dial", [] { return new OneKeyDialConfigController; } },
        { "IP dial", [] { return new IpDialConfigController; } },
    };
    // The width in logical pixels, so a picture with a higher pixel density counts at the size it
    // is drawn.
    const int tile
        = qRound(Image::imageNamed(QStringLiteral("public_bg.jpg")).deviceIndependentSize().width());
    for (const ScreenCase &c : cases) {
        ViewController *screen = push(c.make());
        HostedScreen::settle();
        const QImage shown = screen->grab().toImage();
        // The line examined lies 10 pixels above the lower edge. The minimum height keeps it clear
        // of the rows and keys, whose pixels would break the repetition.
        ASSERT_GE(shown.height(), 400) << c.what;
        EXPECT_EQ(unrepeatedPattern(shown, shown.height() - 10, tile), "") << c.what;
        nav->popViewController(false);
    }
}

// --- End to end ------------------------------------------------------------------------------------

// Set up through the screens, the next cellular call follows the settings: a long-distance mobile gets
// the prefix, an own-city number and an exception number do not.
TEST_F(DialSettings, CallsFollowTheSettingsMadeOnTheScreens)
{
    CallNumHome home;
    // The number database is not ready at once, and the calls below depend on which city a number
    // belongs to. The wait ends after 60,000 ms at the latest.
    ASSERT_TRUE(testutil::waitUntil([&] { return home.callNumDB().isReady(); }, 60000));
    auto *settings = push(new IpDialConfigController);
    settings->cellAt(0, 0)->uiSwitch->click();
    // Confirming the untouched picker makes 北京-东城 the home region, with 17951 as the prefix and
    // long distance only, the starting point for the four calls.
    openSheet()->buttonAtIndex(0)->click();
    settings->didSelectRow(3, 0);
    auto *exceptions = ConfigNotUsePhoneNumController::current();
    ASSERT_TRUE(exceptions);
    exceptions->onEditUsePhoneNum();
    choose(exceptions->sheet(), QStringLiteral("手动输入"));
    // Differs from the first number called below only in its last digit. If one gets the prefix
    // and the other does not, only the exception list can be the reason.
    answer(exceptions->prompt(), QStringLiteral("深圳同事"), QStringLiteral("18607550001"));
    exceptions->onGoBack();

    auto *keypad = KeypadController::sharedInstance();
    keypad->systemCalling(QStringLiteral("18607550000"));
    keypad->systemCalling(QStringLiteral("13800138000"));
    keypad->systemCalling(QStringLiteral("01012345678"));
    keypad->systemCalling(QStringLiteral("18607550001"));
    // 18607550000 is from another city and becomes 17951 followed by the number. 13800138000 and
    // 01012345678 belong to the home city and stay as they are, as does the excepted 18607550001.
    // Comparing the whole list also proves the order and that each call dialled once.
    EXPECT_EQ(dialled,
        (QStringList { QStringLiteral("tel:1795118607550000"), QStringLiteral("tel:13800138000"),
            QStringLiteral("tel:01012345678"), QStringLiteral("tel:18607550001") }));
}

} // namespace
