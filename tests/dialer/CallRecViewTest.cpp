// The call-record detail screen over a real history store: its texts, its two layouts and their
// heights, the long-press and edit sheets, the deletion of a whole group, the money-saved overlay and
// where the header photo comes from.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>

#include "contacts/ContactHeadView.h"
#include "contacts/ContactInfoHooks.h"
#include "contacts/ContactTelCell.h"
#include "contacts/ContactsList.h"
#include "shell/NavigationController.h"
#include "dialer/CallRecDB.h"
#include "dialer/CallRecViewController.h"
#include "dialer/KeypadController.h"
#include "friends/FriendContactMapObj.h"
#include "models/ContactInfo.h"
#include "platform/gui/CurlImageCache.h"
#include "platform/gui/FakeAddressBookStore.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "tests/dialer/DialerFixture.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/AspectImageView.h"
#include "ui/Image.h"

namespace {

// The default number for addGroup, open and linkNumber. They must agree, or the screen would not
// find the person linked to the record's number.
const QString kNumber = QStringLiteral("13911112222");

// Tests store a group with addGroup, then open pushes a detail screen for the returned record onto
// the host's navigation stack. People and friends have to be linked before open when the test
// checks what the screen shows of them. host owns the hosted window, and nav and root are plain
// pointers for use while it stands.
class CallRecView : public DialerFixture
{
protected:
    void SetUp() override
    {
        DialerFixture::SetUp();
        // Call details open over the phone tab.
        host = std::make_unique<HostedScreen>(root = new ViewController, 0, HostedScreen::As::TabRoot);
        nav = host->stack();
    }
    void TearDown() override
    {
        // Alerts and the hosted window go before the base tear-down, so no screen is left over a
        // store that is being taken down. The network override and the number links are
        // process-wide and would otherwise reach the next test.
        for (AlertView *alert : AlertView::visibleAlerts())
            delete alert;
        host.reset();
        platform::NetworkMonitor::instance()->setOverride(std::nullopt);
        FriendContactMapObj::instance()->clearMemoryData();
        DialerFixture::TearDown();
    }

    // `count` calls of one group, one a minute back from now, alternating in and out.
    static CallRecord addGroup(int groupId, int count, int callType = 6205, const QString &number = kNumber)
    {
        CallRecord last;
        for (int i = 0; i < count; ++i) {
            CallRecord row;
            row.phone = number;
            row.name = number;
            // Stamps rise with i: for four calls they lie 240, 180, 120 and 60 seconds back. The
            // row written last is therefore also the newest.
            row.tick = kNow - 60 * (count - i);
            row.seconds = 30 * i;
            // Even rows take callType - 1, the incoming twin of the outgoing type. A group of one
            // call thus holds just the incoming type, such as 6204 for the default 6205.
            row.callType = i % 2 ? callType : callType - 1;
            row.groupID = groupId;
            CallRecDB().addCallRecord(row);
            last = row;
        }
        // The newest row, the one the tests open the screen with. Its groupID leads the screen to
        // the other rows.
        return last;
    }
    CallRecViewController *open(const CallRecord &record, const QString &number = kNumber,
        const QString &name = QStringLiteral("张三"))
    {
        auto *detail = new CallRecViewController;
        // The record is handed over before the push, so the screen has its data by the time it is
        // shown.
        detail->showCallRecView(record, number, name);
        nav->pushViewController(withBottomBarHidden(detail), false);
        return detail;
    }
    static QStringList entries(ActionSheet *sheet)
    {
        QStringList titles;
        // Stops at the first index without a button. A null sheet gives an empty list, so a
        // missing sheet fails the comparison instead of crashing.
        for (int i = 0; sheet && sheet->buttonAtIndex(i); ++i)
            titles << sheet->buttonAtIndex(i)->text();
        return titles;
    }
    static void linkNumber(const ContactInfoPtr &person, const FriendInfoPtr &friendInfo)
    {
        // Either side may be null. A second call for the same number replaces the first link,
        // which the photo test uses to drop the friend.
        auto link = std::make_shared<PhoneNumber2FriendInfoContactInfo>();
        link->setContact(person);
        link->setFriendInfo(friendInfo);
        FriendContactMapObj::instance()->setData(link, kNumber);
    }

    std::unique_ptr<HostedScreen> host;
    NavigationController *nav = nullptr;
    ViewController *root = nullptr;
};

TEST_F(CallRecView, Texts)
{
    // Zero means not connected, below 60 the seconds are shown, and from 60 on minutes are rounded
    // up: 61 gives 2 and 125 gives 3. The four spaces after the seconds text are part of the
    // result.
    const struct
    {
        int seconds;
        const char *text;
    } durations[]
        = { { 0, "未接通" }, { 59, "59秒    " }, { 60, "1分钟" }, { 61, "2分钟" }, { 125, "3分钟" } };
    for (const auto &c : durations)
        EXPECT_EQ(CallRecViewController::ConvertSecondsAndDirToStr(c.seconds), QString::fromUtf8(c.text))
            << c.seconds;

    // A mobile number is split 3-4-4. The last case also has eleven digits and starts with 1, yet
    // stays whole, so length and first digit alone don't decide. A country code also keeps the
    // number whole.
    const struct
    {
        const char *number;
        const char *shown;
    } numbers[] = {
        { "13800138000", "138-0013-8000" },
        { "+8613800138000", "+8613800138000" },
        { "01062345678", "01062345678" },
        { "12800138000", "12800138000" },
    };
    for (const auto &c : numbers)
        EXPECT_EQ(CallRecViewController::separatephoneNumber(c.number), QString::fromUtf8(c.shown))
            << c.number;

    // Types 0 and 9999 share the general free-call text, so an unknown type still gets a label.
    // The two group-talk types have the same text whatever the direction.
    const struct
    {
        int type;
        const char *text;
    } kinds[] = { { 0, "免费通话" }, { 4, "呼入" }, { 8, "呼入" }, { 5, "呼出" }, { 5204, "呼入" },
        { 5205, "呼出" }, { 6204, "免费通话(呼入)" }, { 6205, "免费通话(呼出)" }, { 7204, "免费多人聊天" },
        { 7205, "免费多人聊天" }, { 9999, "免费通话" } };
    for (const auto &c : kinds)
        EXPECT_EQ(CallRecViewController::getCallType(c.type), QString::fromUtf8(c.text)) << c.type;

    // QDateTime is built in local time and the text is expected in local time too, so the result
    // doesn't depend on the machine's zone. The hour keeps its leading zero.
    const QDateTime morning(QDate(2024, 6, 1), QTime(7, 5));
    EXPECT_EQ(CallRecViewController::ConvertDateToHour(morning.toSecsSinceEpoch()), QStringLiteral("07:05"));
}

TEST_F(CallRecView, RecordListHeights)
{
    auto *four = open(addGroup(1, 4));
    ASSERT_EQ(four->dataArray().size(), 4u);
    // A record takes 23 and the rest of the row 47: 4 * 23 + 47 = 139, with 92 for the list
    // itself.
    EXPECT_EQ(four->recordRow()->height(), 139);
    EXPECT_EQ(four->recordScroll()->height(), 92);
    // Newest first.
    EXPECT_GT(four->dataArray().front().tick, four->dataArray().back().tick);
    renderWidget(nav, QStringLiteral("CallRecView_four_records"));

    auto *seven = open(addGroup(2, 7));
    // Seven records don't follow that sum in the ordinary layout. The row is 240 and its scroll
    // area 190, taller than the 7 * 23 = 161 of its content.
    EXPECT_EQ(seven->recordRow()->height(), 240);
    EXPECT_EQ(seven->recordScroll()->height(), 190);
    EXPECT_EQ(seven->recordScroll()->widget()->height(), 161);

    // With true, the group-talk layout, the plain sum holds for seven records too: 161 + 47 = 208.
    // One record gives 23 + 47 = 70.
    EXPECT_EQ(CallRecViewController::recordRowHeight(7, true), 208);
    EXPECT_EQ(CallRecViewController::recordRowHeight(1, false), 70);
}

// A group talk shows one section (the list alone), whose rows neither call nor offer a sheet.
TEST_F(CallRecView, GroupTalkLayoutHasNoNumberRowAndNoTaps)
{
    QStringList started;
    // The starter records numbers instead of calling. It holds a reference to a local list, so it
    // has to be removed before the test returns.
    KeypadController::setFreeCallStarterForTesting(
        [&](const QString &, const QString &number) { started << number; });
    auto *detail = open(addGroup(3, 7, 7205));
    EXPECT_TRUE(detail->isGroupTalk());
    EXPECT_EQ(detail->numberRow(), nullptr);
    EXPECT_EQ(detail->recordRow()->height(), 208);
    // Both handlers are called directly, since this layout has no number row to tap or press. They
    // must return without a call or a sheet.
    detail->didSelectNumberRow();
    detail->contactCellLongPress();
    EXPECT_EQ(detail->sheet(), nullptr);
    EXPECT_TRUE(started.isEmpty());
    KeypadController::setFreeCallStarterForTesting(nullptr);
    renderWidget(nav, QStringLiteral("CallRecView_group_talk"));
}

TEST_F(CallRecView, LongPressOffersTheFreeCallOnlyToAFriendOnAFastNetwork)
{
    // The number belongs to a friend in every case below, so the network alone decides whether the
    // free call is offered.
    addRosterFriend(QStringLiteral("300001"), kNumber);
    const struct
    {
        const char *network;
        bool free;
    } cases[] = { { "wifi", true }, { "2g", false }, { "none", false } };
    // One screen serves all three cases, which shows that the network is looked at on each long
    // press and not once on opening.
    auto *detail = open(addGroup(4, 2));
    for (const auto &c : cases) {
        platform::NetworkMonitor::instance()->setOverride(platform::NetworkMonitor::stateForName(c.network));
        detail->contactCellLongPress();
        QStringList expected { QStringLiteral("复制号码") };
        // The free call stands between copying and the phone call, so the indexes of the entries
        // after it shift by one when it is offered.
        if (c.free)
            expected << QStringLiteral("Voxlin呼出");
        expected << QStringLiteral("手机呼出") << QStringLiteral("取消");
        EXPECT_EQ(entries(detail->sheet()), expected) << c.network;
        EXPECT_EQ(detail->phoneNum(), kNumber);
        if (c.free)
            renderWidget(nav, QStringLiteral("CallRecView_long_press"));
        // The sheet is closed through cancel before the next round, so each case reads a sheet of
        // its own.
        detail->sheet()->dismissWithClickedButtonIndex(detail->sheet()->cancelButtonIndex());
    }
}

TEST_F(CallRecView, DeletingRemovesTheWholeGroupAndReloadsTheHistory)
{
    int reloads = 0;
    KeypadHooks::instance().updateCallRecord = [&] { ++reloads; };
    // A second group under another number, which must survive the deletion.
    addGroup(5, 2, 6205, QStringLiteral("13911113333"));
    auto *detail = open(addGroup(6, 3));
    // Opening the screen already reloads the history, at least once. The deletion is measured
    // against this count, not against zero.
    const int opened = reloads;
    EXPECT_GE(opened, 1);
    detail->onEditContact();
    EXPECT_EQ(entries(detail->sheet()),
        (QStringList { QStringLiteral("呼叫"), QStringLiteral("添加联系人"), QStringLiteral("删除通话记录"),
            QStringLiteral("取消") }));
    // Index 2 is the delete entry. It leads to a question first, and button 1 of that alert
    // confirms.
    detail->sheet()->dismissWithClickedButtonIndex(2);
    const auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first()->message(), QStringLiteral("是否确定删除?"));
    alerts.first()->dismissWithClickedButtonIndex(1);

    std::vector<CallRecord> left;
    CallRecDB().getCallRecords(left, 6);
    EXPECT_TRUE(left.empty());
    // left is still empty from the query before, so the size checked next is that of group 5
    // alone.
    CallRecDB().getCallRecords(left, 5);
    EXPECT_EQ(left.size(), 2u);
    EXPECT_EQ(reloads, opened + 1);
    // After the deletion the screen closes itself, as the group it showed is gone.
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(CallRecView, TheMoneySavedOverlayPlaysOverTheScreen)
{
    QWidget *over = nullptr;
    int minutes = 0;
    double money = 0;
    // The hook stands in for the animation and keeps what it was given: the widget to play over,
    // the minutes and the money.
    ContactInfoHooks::instance().playSaveMoneyAnima = [&](QWidget *view, int m, double saved) {
        over = view;
        minutes = m;
        money = saved;
    };
    auto *detail = open(addGroup(7, 1));
    // The notification's time and money must reach the hook unchanged, with the detail screen
    // itself as the widget.
    platform::NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("nfPlaySaveMoneyAnimationForCallRecViewController"),
        QVariantMap { { "time", 3 }, { "money", 0.6 } });
    EXPECT_EQ(over, detail);
    EXPECT_EQ(minutes, 3);
    EXPECT_DOUBLE_EQ(money, 0.6);
}

// The header photo: the friend's picture first, then the person's, then the placeholder.
TEST_F(CallRecView, PhotoPrecedence)
{
    platform::CurlImageCache cache;
    // The global cache points at a local object, so it is taken out again on the last line of the
    // test, before that object dies.
    platform::ImageCache::setInstance(&cache);
    // The three pictures differ in size, 8, 16 and 12, so the size alone tells which one is shown.
    // The friend's two are put in the cache beforehand under the addresses the profile names.
    QImage face(8, 8, QImage::Format_ARGB32);
    face.fill(Qt::green);
    QImage large(16, 16, QImage::Format_ARGB32);
    large.fill(Qt::blue);
    cache.storeImage(face, QStringLiteral("http://127.0.0.1:1/face.png"));
    cache.storeImage(large, QStringLiteral("http://127.0.0.1:1/large.png"));
    QImage own(12, 12, QImage::Format_ARGB32);
    own.fill(Qt::red);
    auto person = std::make_shared<ContactInfo>();
    person->setName(QStringLiteral("张三"));
    person->setImage(own);
    auto profile = std::make_shared<UserBaseInfo>();
    profile->setFaceUrl(QStringLiteral("http://127.0.0.1:1/face.png"));
    profile->setLarge(QStringLiteral("http://127.0.0.1:1/large.png"));
    auto friendInfo = std::make_shared<FriendInfo>();
    friendInfo->setUserBaseInfo(profile);
    const CallRecord record = addGroup(8, 1);

    linkNumber(person, friendInfo);
    auto *withFriend = open(record);
    // The friend's pictures arrive through the event loop, so the test waits for the large one
    // before it compares sizes.
    ASSERT_TRUE(testutil::waitUntil([&] { return withFriend->bigImageHaveDownloaded(); }));
    EXPECT_TRUE(testutil::waitUntil(
        [&] { return withFriend->headView()->ivHead()->pixmap().size() == QSize(8, 8); }));
    // The small face goes into the header and the large picture into the full-screen view.
    EXPECT_EQ(withFriend->userHeadImageView()->pixmap().size(), QSize(16, 16));

    // The same person without the friend: the person's own 12 by 12 picture takes over. It is in
    // memory, so nothing has to be waited for and the large picture counts as loaded at once.
    linkNumber(person, nullptr);
    auto *withPerson = open(record);
    EXPECT_EQ(withPerson->headView()->ivHead()->pixmap().size(), own.size());
    EXPECT_EQ(withPerson->headView()->ivHead()->pixmap().toImage().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(withPerson->bigImageHaveDownloaded());
    withPerson->onEditContact();
    EXPECT_EQ(entries(withPerson->sheet()).value(1), QStringLiteral("编辑联系人"));
    // Index 3 is cancel in the edit sheet, so closing it here changes nothing.
    withPerson->sheet()->dismissWithClickedButtonIndex(3);

    FriendContactMapObj::instance()->clearMemoryData();
    auto *nobody = open(record);
    // Equal cache keys mean the very same pixmap contents, which is a stronger check than equal
    // sizes.
    EXPECT_EQ(nobody->headView()->ivHead()->pixmap().cacheKey(),
        Image::imageNamed(QStringLiteral("contact_user_head.png")).cacheKey());
    // Nothing to lift: the full-screen photo does not open.
    nobody->onTouchUsrHead();
    EXPECT_FALSE(nobody->userHeadImageView()->isVisible());
    renderWidget(nav, QStringLiteral("CallRecView_no_person"));
    platform::ImageCache::setInstance(nullptr);
}

// A record without a number shows "未显示号码", and calling or adding it does nothing.
TEST_F(CallRecView, AnUnknownNumberIsShownAndNotCalled)
{
    // The stored row still has a number. The number and name handed to open are empty, and the
    // screen goes by those.
    CallRecord record = addGroup(9, 1);
    auto *detail = open(record, QString(), QString());
    EXPECT_EQ(detail->contactNum(), QStringLiteral("未显示号码"));
    detail->onEditContact();
    // Index 0 is the call entry. The keypad would remember a dialled number, so an empty one shows
    // that no call went out.
    detail->sheet()->dismissWithClickedButtonIndex(0);
    EXPECT_TRUE(KeypadController::sharedInstance()->rememberedNumber().isEmpty());
}

// A person of the address book who is no friend is still the number's person: the sheet offers to edit
// the contact, not to add the number again.
TEST_F(CallRecView, ABookPersonWhoIsNoFriendIsEdited)
{
    auto book = std::make_shared<platform::FakeAddressBookStore>();
    ContactsList list(book);
    platform::AddressBookPerson person;
    person.firstName = QStringLiteral("王五");
    person.phones.append({ QStringLiteral("_$!<Mobile>!$_"), kNumber });
    // No link is set by hand here: the person reaches the screen through the contacts list, which
    // must hold the contact before the screen opens.
    list.addOneContactToTheDic(book->addPerson(person));
    auto *detail = open(addGroup(10, 1));
    detail->onEditContact();
    EXPECT_EQ(entries(detail->sheet()).value(1), QStringLiteral("编辑联系人"));
    detail->sheet()->dismissWithClickedButtonIndex(3);
    // The list is a local and dies before TearDown runs, so the screen is taken down first. nav
    // pointed into the host and is cleared with it, and the reset in TearDown then finds nothing
    // to do.
    host.reset();
    nav = nullptr;
}

} // namespace
