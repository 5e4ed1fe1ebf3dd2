// The keypad's call start, IP-dial rules, one-key dial and the cellular call's record and prompts, with
// the desktop's phone replaced by a recorder (the machine has none).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QUrl>

#include <vector>

#include "contacts/ContactsList.h"
#include "core/CallGroupingSource.h"
#include "dialer/CallAlertBL.h"
#include "dialer/CallNumHome.h"
#include "dialer/CallRecDB.h"
#include "dialer/ExceptionNumBL.h"
#include "dialer/KeypadController.h"
#include "friends/FriendList.h"
#include "friends/RankInfoManager.h"
#include "friends/StrangerBL.h"
#include "models/FriendInfo.h"
#include "models/UserBaseInfo.h"
#include "platform/gui/DesktopLinks.h"
#include "platform/gui/FakeAddressBookStore.h"
#include "platform/Dispatch.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/gui/Telephony.h"
#include "support/TestUtil.h"
#include "tests/dialer/DialerFixture.h"
#include "ui/AlertView.h"

namespace {

// Drives KeypadController from a dialled number to its effect, with the phone, the desktop and the
// network replaced. SetUp sends opened links and free calls into one list and phone prompts into
// another, and stores a friend and a member; the tests then start calls and read those lists, the
// visible alerts, the dial counter file or the call rows. The end of a cellular call is played by
// posting nfCallStateDialing003 after the call was started. The replacements are set on shared
// objects, so TearDown has to undo them before the next test.
const QString kKeypadFriendNumber = QStringLiteral("13911110001");
const QString kFriendId = QStringLiteral("200001");
// Stored through StrangerBL with an id but never put on the roster, so it can be called free
// without being a friend.
const QString kMemberNumber = QStringLiteral("13911110002");
const QString kMemberId = QStringLiteral("200002");
// Stored nowhere by SetUp, so a call to it can only go out over the phone.
const QString kStranger = QStringLiteral("13911110003");

// The hooks installed here capture this, so they must not outlive the test object; TearDown clears
// each of them.
class KeypadCall : public DialerFixture
{
protected:
    void SetUp() override
    {
        // Comes first because the roster and stranger entries below need the signed-in user, the
        // test clock and the user's database.
        DialerFixture::SetUp();
        CallGroupingSource::setInstance(std::make_shared<CallRecGroupingSource>());
        // Returning true reports the link as opened, and nothing reaches the real desktop.
        platform::setDesktopUrlOpener([this](const QUrl &url) {
            opened.append(url.toString());
            return true;
        });
        // Answers yes at once, inside the call, so a prompted number goes on to be dialled before
        // startCall() returns.
        phone()->setPromptConfirmer([this](const QString &number, std::function<void(bool)> answer) {
            prompted.append(number);
            answer(true);
        });
        // Free calls go into the same list as links, so a single comparison shows which route was
        // taken and that the other was not.
        KeypadController::setFreeCallStarterForTesting([this](const QString &id, const QString &number) {
            opened.append(QStringLiteral("free ") + id + u' ' + number);
        });
        addRosterFriend(kFriendId, kKeypadFriendNumber);
        StrangerBL().saveOrUpdateStrangerWithId(kMemberId, kMemberNumber);
        // The member's number is stored in the background; the cases ask for it at once.
        ASSERT_TRUE(platform::waitForGlobalQueue(testutil::kWaitMs));
    }
    void TearDown() override
    {
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->deleteLater();
        // The controller is a singleton that keeps the remembered number and the pending alert, so
        // it is reset between tests.
        KeypadController::resetForTesting();
        KeypadController::setFreeCallStarterForTesting(nullptr);
        phone()->setPromptConfirmer(nullptr);
        phone()->setCanDialForTesting(std::nullopt);
        platform::setDesktopUrlOpener(nullptr);
        platform::NetworkMonitor::instance()->setOverride(std::nullopt);
        CallGroupingSource::setInstance(nullptr);
        // Runs last, so the controller and the alerts are dealt with while the database and the
        // clock still exist.
        DialerFixture::TearDown();
    }

    static platform::Telephony *phone() { return platform::Telephony::instance(); }
    static KeypadController *keypad() { return KeypadController::sharedInstance(); }
    static void setIpConfig(const QVariantMap &config)
    {
        UserInfoManager::sharedInstance()->setIpConfig(config);
    }
    static QStringList alertMessages()
    {
        QStringList texts;
        for (AlertView *alert : AlertView::visibleAlerts())
            texts.append(alert->message());
        return texts;
    }
    // The raw bytes are enough: the cases only ask whether a call changed the file, so they do not
    // depend on its format.
    QByteArray dialCounter() const { return testutil::readFile(RankInfoManager::counterFilePath()); }

    // Entries read "tel:<number>" for the phone and "free <id> <number>" for a free call.
    QStringList opened;
    QStringList prompted;
};

} // namespace

// Rows for one number differ in network, setting or device, so each outcome can be traced to its
// cause. A friend on 2g or 3g gets a free call only with the cellular setting on; with it off both
// fall back to the phone, but only the 2g call is counted. A member is called free even while
// offline. A stranger has only the phone, and an alert replaces the call when the device has none.
TEST_F(KeypadCall, CallStartDecisionTable)
{
    const struct
    {
        const char *why;
        QString number;
        const char *network;
        // Despite the setter's 3G name, this setting decides the 2g rows as well.
        bool cellularFree;
        bool canPhone;
        QString expected; // what was opened; "" for nothing
        // Whether the call changes the dial counter file, which is checked apart from whether
        // anything was opened.
        bool counted;
        bool alert;
    } cases[] = {
        { "friend on wifi", kKeypadFriendNumber, "wifi", false, true, "free 200001 13911110001", true, false },
        { "friend offline", kKeypadFriendNumber, "none", false, true, "tel:13911110001", true, false },
        { "friend on 2g, cellular off", kKeypadFriendNumber, "2g", false, true, "tel:13911110001", true, false },
        { "friend on 2g, cellular on", kKeypadFriendNumber, "2g", true, true, "free 200001 13911110001", true,
            false },
        { "friend on 3g, cellular off", kKeypadFriendNumber, "3g", false, true, "tel:13911110001", false, false },
        { "friend on 3g, cellular on", kKeypadFriendNumber, "3g", true, true, "free 200001 13911110001", true,
            false },
        { "member while offline", kMemberNumber, "none", false, true, "free 200002 13911110002", true,
            false },
        { "member on a device without phone", kMemberNumber, "wifi", false, false, "free 200002 13911110002",
            true, false },
        { "stranger", kStranger, "wifi", false, true, "tel:13911110003", true, false },
        { "stranger without phone", kStranger, "wifi", false, false, "", false, true },
        { "not a dial string", QStringLiteral("139a"), "wifi", false, true, "", false, false },
        { "two characters", QStringLiteral("12"), "wifi", false, true, "", false, false },
    };
    auto *settings = UserInfoManager::sharedInstance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        opened.clear();
        clock.advance(301 * 1000); // past the dial counter's five minutes
        platform::NetworkMonitor::instance()->setOverride(
            platform::NetworkMonitor::stateForName(QLatin1String(c.network)));
        settings->setCallOf3GStatusSetting(c.cellularFree);
        phone()->setCanDialForTesting(c.canPhone);
        // Read right before the call, so that only this call can account for a difference.
        const QByteArray before = dialCounter();
        keypad()->startCall(c.number);
        EXPECT_EQ(opened, c.expected.isEmpty() ? QStringList() : QStringList { c.expected });
        EXPECT_EQ(dialCounter() != before, c.counted);
        EXPECT_EQ(alertMessages().contains(QStringLiteral("您的设备不支持打电话功能")), c.alert);
        // Checked only when something was opened; otherwise the remembered number may still be
        // that of an earlier row.
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(keypad()->rememberedNumber(), c.number);
        }
        // An alert left open would still be found by the next row's check.
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0);
    }
}

TEST_F(KeypadCall, DialSettingAsksFirst)
{
    UserInfoManager::sharedInstance()->saveDialSetting(true);
    keypad()->startCall(kStranger);
    // The prompt gets the bare number; the tel: scheme is added only when the link is opened.
    EXPECT_EQ(prompted, QStringList { kStranger });
    EXPECT_EQ(opened, QStringList { QStringLiteral("tel:") + kStranger });
    UserInfoManager::sharedInstance()->saveDialSetting(false);
    keypad()->startCall(kStranger);
    // Still 1 after the second call: with the setting off the number is dialled without asking.
    EXPECT_EQ(prompted.size(), 1);
}

// addIpConfigNum() either puts the configured prefix in front of a number or returns it untouched.
// Most of the table is reasons to leave it alone: no automatic dialling or no prefix, an exception
// number, a country code, a prefix already there, and, under the long-trip setting, a number in
// the user's own city.
TEST_F(KeypadCall, IpDialRules)
{
    CallNumHome home;
    // The own-city rows compare real locations, so they need the number database unpacked first.
    ASSERT_TRUE(testutil::waitUntil([&] { return home.callNumDB().isReady(); }, 60000));
    auto exception = std::make_shared<ConfigNotUsePhoneNum>();
    // Exceptions match on exact text, which is why the table also tries this number with +86.
    exception->phoneNum = QStringLiteral("13800138111");
    ExceptionNumBL().addConfigNotUsePhoneNum(exception);
    CallRecord earlier;
    // The stored phone already includes the prefix, 17951 + 13911119999, for the row about a
    // number dialled that way before.
    earlier.phone = QStringLiteral("1795113911119999");
    earlier.name = earlier.phone;
    earlier.ipDial = QStringLiteral("17951");
    earlier.tick = kNow;
    CallRecDB().addCallRecord(earlier);

    const QVariantMap on { { "AUTOMATIC_IP_DIAL", "YES" }, { "IPNUM_Custom_IP_DIAL", "17951" } };
    QVariantMap longTrip = on;
    longTrip.insert(QStringLiteral("LONGTRIP_IP_DIAL"), QStringLiteral("YES"));
    // The user's own city. 13800138000 is located at 北京-北京移动 and stays bare, while 18607550000 at
    // 广东-深圳联通 gets the prefix.
    longTrip.insert(QStringLiteral("CITY_IP_DIAL"), QStringLiteral("北京-北京"));
    QVariantMap switchedOff = on;
    // The prefix and the automatic setting are kept from on, so only this switch can account for
    // the bare number.
    switchedOff.insert(QStringLiteral("IPNUM_Custom_UserIP"), QStringLiteral("No"));
    const struct
    {
        const char *why;
        QVariantMap config;
        QString number;
        QString expected;
    } cases[] = {
        { "off", {}, "13911112222", "13911112222" },
        { "mobile", on, "13911112222", "1795113911112222" },
        { "exception", on, "13800138111", "13800138111" },
        { "exception needs exact text", on, "+8613800138111", "+8613800138111" },
        { "0086", on, "008613911112222", "008613911112222" },
        { "+86", on, "+8613911112222", "+8613911112222" },
        { "00", on, "0044123456789", "0044123456789" },
        { "already prefixed", on, "1795113911112222", "1795113911112222" },
        { "other known prefix", on, "1259313911112222", "1259313911112222" },
        { "dialled with a prefix before", on, "1795113911119999", "1795113911119999" },
        { "switch No", switchedOff, "13911112222", "13911112222" },
        { "own city, fixed line", longTrip, "01012345678", "01012345678" },
        // The mobile location carries its carrier ("北京移动"); the city still matches.
        { "own city, mobile", longTrip, "13800138000", "13800138000" },
        { "other city", longTrip, "075512345678", "17951075512345678" },
        { "other city, mobile", longTrip, "18607550000", "1795118607550000" },
        { "local 3 digits", longTrip, "110", "110" },
        { "local 8 digits", longTrip, "62345678", "62345678" },
        { "80000 is not local", longTrip, "80000", "1795180000" },
        { "no prefix configured", QVariantMap { { "AUTOMATIC_IP_DIAL", "YES" } }, "13911112222",
            "13911112222" },
    };
    for (const auto &c : cases) {
        setIpConfig(c.config);
        EXPECT_EQ(KeypadController::addIpConfigNum(c.number), c.expected) << c.why;
    }

    // Four characters: the call start dials them bare, systemCall applies the rules.
    setIpConfig(on);
    // Both calls get the same four characters: systemCalling() hands them back bare, while
    // systemCall() turns them into 17951 + 1234.
    EXPECT_EQ(keypad()->systemCalling(QStringLiteral("1234")), QStringLiteral("1234"));
    KeypadController::systemCall(QStringLiteral("1234"));
    EXPECT_EQ(opened.last(), QStringLiteral("tel:179511234"));
    // What is remembered is the number as dialled, prefix included.
    EXPECT_EQ(keypad()->rememberedNumber(), QStringLiteral("179511234"));
    // Four digits are only the beginning of 17951, so no prefix is found and the result is empty.
    EXPECT_EQ(KeypadController::getCallNumIpNumber(QStringLiteral("1795"), true), QString());
}

TEST_F(KeypadCall, OneKeyDial)
{
    // Each digit maps to a name followed by a number; only the second is dialled.
    UserInfoManager::sharedInstance()->setOneKeyConfig(
        QVariantMap { { "5", QStringList { QStringLiteral("李四"), kStranger } } });
    keypad()->startCall(QStringLiteral("5"));
    EXPECT_EQ(opened, QStringList { QStringLiteral("tel:") + kStranger });
    // No entry exists for 0, so the controller offers to set one up and dials nothing.
    keypad()->startCall(QStringLiteral("0"));
    EXPECT_EQ(alertMessages(), QStringList { QStringLiteral("0键尚未设置一键拨号，现在设置？") });
    keypad()->startCall(QStringLiteral("12"));
    // The two characters of "12" are neither a one-key digit nor long enough to dial, so both
    // counts stay at 1.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(alertMessages().size(), 1);
}

// The end of a cellular call writes its row; a never-connected call is stamped now with 0 seconds.
TEST_F(KeypadCall, InjectedCallEndWritesTheRow)
{
    auto *center = platform::NotificationCenter::defaultCenter();
    // The call has to start first: the notification carries no number, so the row's number comes
    // from the call the controller started.
    keypad()->startCall(kStranger);
    center->postNotification(QStringLiteral("nfCallStateDialing003"), true,
        QVariantMap { { "callingTick", kNow - 100 }, { "seconds", 42 } });
    // 5000 ms moves the clock to kNow + 5, the stamp expected for the second call.
    clock.advance(5000);
    keypad()->startCall(kStranger);
    // An empty map stands for a call that never connected: with no callingTick to use, the row
    // takes the clock's time.
    center->postNotification(QStringLiteral("nfCallStateDialing003"), true, QVariantMap());

    std::vector<CallRecord> rows;
    CallRecDB().getCallRecords(rows, 1);
    ASSERT_EQ(rows.size(), 2u);
    // The newest row comes first, so the second call is at index 0.
    EXPECT_EQ(rows.at(0).tick, kNow + 5);
    EXPECT_EQ(rows.at(0).seconds, 0);
    EXPECT_EQ(rows.at(0).callType, 5205);
    // A number without a known name is stored under the number itself.
    EXPECT_EQ(rows.at(0).name, kStranger);
    EXPECT_EQ(rows.at(1).tick, kNow - 100);
    EXPECT_EQ(rows.at(1).seconds, 42);

    // A call dialled with a prefix (the dial screen's cellular call) keeps its prefix apart.
    setIpConfig(QVariantMap { { "AUTOMATIC_IP_DIAL", "YES" }, { "IPNUM_Custom_IP_DIAL", "17951" } });
    KeypadController::systemCall(QStringLiteral("13911114444"));
    center->postNotification(QStringLiteral("nfCallStateDialing003"), true, QVariantMap());
    // The row is found by the full dialled text, 17951 + 13911114444, and gives the prefix back
    // separately.
    EXPECT_EQ(CallRecDB().getIpDialFlag(QStringLiteral("1795113911114444")), QStringLiteral("17951"));
}

// After cellular calls: a contact who is no friend is invited from the second row, a number that is
// no contact gets the add-contact prompt from the fifth; each once.
TEST_F(KeypadCall, AfterCallPromptsOnce)
{
    auto book = std::make_shared<platform::FakeAddressBookStore>();
    ContactsList list(book);
    const QString contact = QStringLiteral("13911115555");
    platform::AddressBookPerson person;
    person.firstName = QStringLiteral("王五");
    person.phones.append({ QStringLiteral("_$!<Mobile>!$_"), contact });
    // Added directly to the list, so the contact can be looked up without waiting for the whole
    // book to load.
    list.addOneContactToTheDic(book->addPerson(person));
    ASSERT_TRUE(list.getContactInfoByNumber(contact));

    auto callAndEnd = [&](const QString &number) {
        keypad()->startCall(number);
        platform::NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("nfCallStateDialing003"), true, QVariantMap());
        // Taken after the post but before events run, because the prompt appears only once the
        // event loop turns. An alert already pending is thus not mistaken for a new one. QPointer
        // turns null if that alert is deleted meanwhile, so a new alert at the same address is
        // still seen as new.
        const QPointer<ZuAlertView> before = keypad()->pendingAlert();
        QCoreApplication::processEvents();
        ZuAlertView *shown = keypad()->pendingAlert();
        // No alert, or the same one as before, means this call caused no prompt; the empty string
        // says so.
        if (!shown || shown == before)
            return QString();
        // The message is read after hiding, so hide() must leave the alert alive.
        shown->hide();
        return shown->message();
    };
    EXPECT_EQ(callAndEnd(contact), QString());
    EXPECT_EQ(callAndEnd(contact), QStringLiteral("您刚才呼叫的王五尚未注册Voxlin，邀请他加入"));
    // The third call is silent although the contact still has not registered, because the
    // invitation was already shown.
    EXPECT_EQ(callAndEnd(contact), QString());
    // The invitation leaves an entry under the contact's number.
    EXPECT_TRUE(CallAlertBL().getCallAlertExistsByNum(contact));

    // Calls one to four stay silent, the fifth prompts and the sixth is silent again.
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(callAndEnd(kStranger), QString()) << i;
    EXPECT_EQ(callAndEnd(kStranger), QStringLiteral("他还不是您的联系人，为方便以后联络，把他加入联系人？"));
    EXPECT_EQ(callAndEnd(kStranger), QString());

    // With country code 0086 a number that is no mobile is never prompted.
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(callAndEnd(QStringLiteral("075512345678")), QString()) << i;
}
