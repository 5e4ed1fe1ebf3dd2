// The person detail screen end to end: a book in memory at the platform edge, the in-memory book and the
// roster over it, the local service on loopback, and a recording SMS composer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include "OutsideBook.h"
#include "contacts/ContactHeadView.h"
#include "contacts/ContactHooks.h"
#include "contacts/ContactInfoHooks.h"
#include "contacts/ContactInfoView.h"
#include "contacts/ContactTelCell.h"
#include "contacts/ContactUpload.h"
#include "contacts/ContactsList.h"
#include "contacts/MultiSelectNumView.h"
#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "shell/ShellScreens.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "friends/PeopleFixture.h"
#include "friends/RankInfoManager.h"
#include "platform/Dispatch.h"
#include "platform/gui/FakeAddressBookStore.h"
#include "platform/gui/FakeSmsComposer.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/RosterSeesTheBook.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/ContactCell.h"
#include "ui/ElidingLabel.h"
#include "ui/QvProgressHUD.h"
#include "ui/SystemSmsOperate.h"

namespace {


// Counts notices by name.
class NoticeCount
{
public:
    // The lambda holds this and writes count and last, so a counter has to stay where it was built
    // for as long as notices of its name can arrive. The tests keep it as a local. Only notices
    // posted after it is built are counted.
    explicit NoticeCount(const QString &name)
    {
        platform::NotificationCenter::defaultCenter()->addObserver(
            &m_context, name, [this](const platform::Notification &n) {
                ++count;
                // Keeps the object of the latest notice only. The deletion test reads it as text,
                // to see that the notice named friend 100002.
                last = n.object;
            });
    }
    int count = 0;
    QVariant last;

private:
    QObject m_context;
};

// The newest one on screen (answered ones linger until deleted).
template<typename T>
T *newest(QWidget *root)
{
    // findChildren searches the whole tree below root but not root itself. Siblings come in
    // stacking order, normally the order they were made, so walking backwards meets the newest one
    // first.
    const auto all = root->findChildren<T *>();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if ((*it)->isVisible())
            return *it;
    }
    // Null means that none is on screen. The tests rely on this to show that no sheet opened.
    return nullptr;
}

// Gives each test its own book, list, composer and hosted navigation stack. The hooks installed in
// SetUp put what the screen asks for into calls, cellularCalls and cards, and the tests compare
// those lists with what they expect.
class ContactInfoViewTest : public PeopleFixture
{
protected:
    void SetUp() override
    {
        PeopleFixture::SetUp();
        list = std::make_unique<ContactsList>(book);
        // The list loads in the background, and the roster is shown the book only after that. If
        // the wait runs out, the ASSERT ends SetUp, googletest skips the test body, and TearDown
        // still runs with host unset.
        ASSERT_TRUE(list->waitForLoadAllDone(testutil::kWaitMs));
        letTheRosterSeeTheBook();
        auto &hooks = ContactHooks::instance();
        hooks.upOneContact = [](const QString &id) { ContactUpload::upOneContact(id); };
        platform::SmsComposer::setInstance(&composer);
        // Looks host up at the time of the call, not now: host is made further down in SetUp and
        // is reset first in TearDown, and the provider gives null before and after.
        SystemSmsOperate::sharedInstance()->setHostProvider([this] { return host ? host->window() : nullptr; });
        ShellScreens::instance().startCall = [this](const QString &number) { calls.append(number); };
        ContactInfoHooks::instance().systemCalling = [this](const QString &n) { cellularCalls.append(n); };
        // Records a shared card as "mode|number|name", for example "2|13911112222|张 三", and
        // returns an empty controller in place of the picker. The number and name go into one
        // arg() call, so a percent sign in the number cannot be taken as the place for the name.
        ContactInfoHooks::instance().makeSelectContactsView
            = [this](int mode, const QString &n, const QString &name) {
                  cards.append(QStringLiteral("%1|%2|%3").arg(mode).arg(n, name));
                  return new ViewController(QStringLiteral("SelectContactsView"));
              };
        // The details open over the contacts tab.
        root = new ViewController(QStringLiteral("Root"));
        // The screen is hosted last, once the list, composer and hooks it may use are in place.
        // window is the stack taken from host, so the two are dropped together in TearDown.
        host = std::make_unique<HostedScreen>(root, 1, HostedScreen::As::TabRoot);
        window = host->stack();
    }

    void TearDown() override
    {
        // The screen goes before the waits, so the uploads and friend queues finish with no detail
        // view left to react. The list and the base fixture's data go last, when that work has
        // ended.
        host.reset();
        window = nullptr;
        // EXPECT, not ASSERT: after a timeout the rest of the cleanup must still run, or the
        // global instances below would keep pointing into this fixture.
        EXPECT_TRUE(ContactUpload::waitForUploads(testutil::kWaitMs));
        EXPECT_TRUE(FriendList::sharedInstance()->waitForQueues(testutil::kWaitMs));
        SystemSmsOperate::sharedInstance()->setHostProvider({});
        // composer is a member of the fixture and dies with it, so the global pointer to it is
        // cleared here.
        platform::SmsComposer::setInstance(nullptr);
        // The long-press test overrides the network state and can leave early through an ASSERT.
        // Clearing the override here keeps it out of the tests that follow.
        platform::NetworkMonitor::instance()->setOverride(std::nullopt);
        list.reset();
        PeopleFixture::TearDown();
    }

    ContactInfoPtr addContact(const QStringList &numbers, const QString &first = QStringLiteral("三"),
        const QString &last = QStringLiteral("张"))
    {
        // The person goes into the book first, because the list is told only the id and the
        // contact is then fetched from the list by that id. The default names give a contact
        // called "张 三".
        const int id = book->addPerson(contactstest::mobilePerson(first, last, numbers));
        list->addOneContactToTheDic(id);
        return list->getContactInfoByRcdId(id);
    }

    // A roster friend with a profile.
    static FriendInfoPtr rosterFriend(const QString &id, const QString &phone, const QString &nickname)
    {
        // The profile is filled in before the roster is given the info, so what the roster takes
        // from it is already complete. Tests that need someone outside the roster call makeFriend
        // alone.
        FriendInfoPtr info = makeFriend(id, phone, QString(), QString(), nickname);
        info->userBaseInfo()->setProvince(QStringLiteral("广东"));
        info->userBaseInfo()->setCity(QStringLiteral("深圳"));
        info->userBaseInfo()->setSignature(QStringLiteral("今天也要好好打电话"));
        info->userBaseInfo()->setFriendSex(2);
        FriendList::sharedInstance()->addOrUpdatePartFriendInfo(info);
        return info;
    }

    // configure runs before the push, so the view already knows its person and settings when its
    // rows are built. The push is not animated, and the view is loaded and settled before it is
    // returned, so a test can read rows and press buttons straight away.
    ContactInfoView *open(const std::function<void(ContactInfoView *)> &configure)
    {
        auto *view = new ContactInfoView();
        configure(view);
        window->pushViewController(withBottomBarHidden(view), false);
        view->loadViewIfNeeded();
        HostedScreen::settle();
        return view;
    }

    // Reads the titles of section 0, which holds the numbers followed by the message and card
    // rows. A contact with no number therefore gives just "发送信息" and "分享名片", not an empty list.
    QStringList phoneRows(ContactInfoView *view) const
    {
        QStringList titles;
        for (int r = 0; r < view->contactInfoArray().value(0).rowCount; ++r)
            titles << view->rowTitle(0, r);
        return titles;
    }

    static QStringList sectionTypes(ContactInfoView *view)
    {
        QStringList types;
        for (const auto &section : view->contactInfoArray())
            types << section.cellType;
        return types;
    }

    // Settles the uploads and the notices they queue to the GUI thread.
    static void settle()
    {
        // A failed ASSERT leaves only settle(), not the test that called it, so that test goes on
        // to its own checks and can report more failures after this one.
        ASSERT_TRUE(ContactUpload::waitForUploads(testutil::kWaitMs));
        ASSERT_TRUE(FriendList::sharedInstance()->waitForQueues(testutil::kWaitMs));
        bool turned = false;
        // This marker is queued behind whatever the finished uploads had already queued for the
        // GUI thread, so once it has run, those blocks have run too. Queued before the two waits,
        // it would prove nothing.
        platform::dispatch_main_async([&] { turned = true; });
        ASSERT_TRUE(testutil::waitUntil([&] { return turned; }));
    }

    ActionSheet *sheet() const { return newest<ActionSheet>(host->window()); }
    // Collects the titles up to the first index without a button, "取消" included. A null sheet
    // gives an empty list, so a missing sheet shows as a failed comparison and not as a crash.
    static QStringList sheetButtons(ActionSheet *sheet)
    {
        QStringList titles;
        for (int i = 0; sheet && sheet->buttonAtIndex(i); ++i)
            titles << sheet->buttonAtIndex(i)->text();
        return titles;
    }
    // Takes the last of the visible alerts, or null when there is none, which the tests use to
    // show that no question was asked.
    static AlertView *alert()
    {
        const auto alerts = AlertView::visibleAlerts();
        return alerts.isEmpty() ? nullptr : alerts.constLast();
    }

    std::shared_ptr<platform::FakeAddressBookStore> book = std::make_shared<platform::FakeAddressBookStore>();
    std::unique_ptr<ContactsList> list;
    platform::FakeSmsComposer composer;
    std::unique_ptr<HostedScreen> host;
    NavigationController *window = nullptr;
    ViewController *root = nullptr;
    // calls holds the numbers given to the app's own call screen, cellularCalls those handed to
    // the phone, and cards the shared cards as "mode|number|name".
    QStringList calls, cellularCalls, cards;
};

// Pushed in the real window, the detail shows each number's home location on its first display, inside
// the window: its rows were built before the screen had the window's size.
TEST_F(ContactInfoViewTest, HomeLocationsShowOnTheFirstDisplay)
{
    // Answers by the first digit alone: 13800000001 gives the mobile text and 075588881234 the
    // landline one, so the two rows must show different homes in the order of the numbers.
    ContactHooks::instance().phoneNumberAttributionTo = [](const QString &number) {
        return number.startsWith(u'0') ? QStringLiteral("广东深圳固话") : QStringLiteral("广东深圳移动");
    };
    const ContactInfoPtr person = addContact({ QStringLiteral("13800000001"), QStringLiteral("075588881234") });
    auto *view = new ContactInfoView();
    view->showContact(person, person->name());
    // The view is hosted directly and not through open(), which would load and settle it again
    // after the push. The checks are meant for the first display.
    HostedScreen hosted(view, 1);
    const QStringList homes { QStringLiteral("广东深圳移动"), QStringLiteral("广东深圳固话") };
    for (int r = 0; r < homes.size(); ++r) {
        SCOPED_TRACE(r);
        auto *tel = qobject_cast<ContactTelCell *>(view->rowAt(0, r));
        ASSERT_TRUE(tel);
        QLabel *home = tel->lblHome();
        EXPECT_EQ(home->text(), homes.at(r));
        EXPECT_TRUE(home->isVisibleTo(hosted.window()));
        // The label's rectangle is moved into window coordinates, and contains() wants all of it
        // inside. The width check after it is still needed, because a label can lie inside the
        // window and be too narrow for its text.
        const QRect shown(home->mapTo(hosted.window(), QPoint()), home->size());
        EXPECT_TRUE(hosted.window()->rect().contains(shown)) << shown.x() << "," << shown.width();
        EXPECT_GE(home->width(), home->fontMetrics().horizontalAdvance(homes.at(r))) << "the text is not cut";
    }
}

// Long numbers and home locations on the number rows: each label shows its text whole or ends it in "…"
// within its width, so that no glyph is cut; a home keeps its start (江苏, not a cut 工苏) and stays in the
// window.
TEST_F(ContactInfoViewTest, LongNumbersAndHomesEndInAnEllipsisNeverCutAtTheirStart)
{
    struct Case
    {
        const char *number;
        const char *home;
        bool numberElided;
        bool homeElided;
    };
    // The four rows cover each mix of short and long: both fit, only the number is cut, only the
    // home is cut, both are cut. A long number must not cost a short home its text, nor the other
    // way round.
    const Case cases[] = {
        { "13800000001", "北京移动", false, false },
        { "+861055550040;ext=12", "北京", true, false },
        { "13017051234", "四川阿坝藏族羌族自治州联通", false, true },
        { "+86105555004012345678", "江苏常州移动江苏常州移动江苏常州移动", true, true },
    };
    QHash<QString, QString> homes;
    QStringList numbers;
    for (const Case &c : cases) {
        numbers << QString::fromUtf8(c.number);
        homes.insert(QString::fromUtf8(c.number), QString::fromUtf8(c.home));
    }
    // homes is copied into the lambda because the hook is global and stays set when this test's
    // locals are gone. A number that is not in the table gets an empty home.
    ContactHooks::instance().phoneNumberAttributionTo = [homes](const QString &number) { return homes.value(number); };
    const ContactInfoPtr person = addContact(numbers);
    auto *view = new ContactInfoView();
    view->showContact(person, person->name());
    HostedScreen hosted(view, 1);
    // Returns an empty string when the label is right and otherwise the reason, so that EXPECT_EQ
    // against "" prints what went wrong. The width is checked first, for whole and shortened texts
    // alike.
    const auto fits = [](const QLabel *label, const QString &whole, bool elided) {
        const QString shown = label->text();
        if (label->fontMetrics().horizontalAdvance(shown) > label->contentsRect().width())
            return "cut by the label's edge: " + shown.toStdString();
        if (!elided)
            return shown == whole ? std::string() : "not whole: " + shown.toStdString();
        // A shortened text must end in "…" and the rest must be the start of the whole text: "江苏…"
        // without its last character is "江苏", which begins the home. A text shown in full fails
        // here too, as it has no ellipsis.
        if (!shown.endsWith(QChar(0x2026)) || !whole.startsWith(shown.chopped(1)))
            return "not its start and \"…\": " + shown.toStdString();
        return std::string();
    };
    for (int r = 0; r < int(std::size(cases)); ++r) {
        const Case &c = cases[r];
        SCOPED_TRACE(c.number);
        auto *tel = qobject_cast<ContactTelCell *>(view->rowAt(0, r));
        ASSERT_TRUE(tel);
        // The expected text is the row's title and not the number from the table, because the view
        // may regroup the digits for display, as it does when 13911112222 becomes 139-1111-2222.
        const QString number = view->rowTitle(0, r);
        EXPECT_EQ(fits(tel->lblValueMask(), number, c.numberElided), "");
        EXPECT_EQ(fits(tel->lblHome(), QString::fromUtf8(c.home), c.homeElided), "");
        const QRect home(tel->lblHome()->mapTo(hosted.window(), QPoint()), tel->lblHome()->size());
        EXPECT_TRUE(hosted.window()->rect().contains(home));
        // right() is the last column inside the number label, so a greater x means that the two
        // labels do not share a single column.
        EXPECT_GT(tel->lblHome()->x(), tel->lblValueMask()->geometry().right()) << "the home stands after the number";
    }
}

// Which rows each kind of person gets, looked at in a render each.
TEST_F(ContactInfoViewTest, EachKindOfPersonGetsItsRows)
{
    // Makes 100001 the signed-in user before any screen opens. The self case below depends on it:
    // that person is the only one in the table without the "more" button.
    UserInfoManager::sharedInstance()->setLoginUserId(QStringLiteral("100001"));
    const FriendInfoPtr inBook
        = rosterFriend(QStringLiteral("100002"), QStringLiteral("13800000002"), QStringLiteral("演示二号"));
    const FriendInfoPtr notInBook
        = rosterFriend(QStringLiteral("100003"), QStringLiteral("13800000003"), QStringLiteral("演示三号"));
    const ContactInfoPtr linked = addContact({ "13800000002" }, QStringLiteral("二"), QStringLiteral("演"));
    // Ties the book contact and the friend together under their common number. Both the contact
    // route and the friend route to this person then give type 2, without asking the service.
    FriendContactMapObj::instance()->setData(
        [&] {
            auto entry = std::make_shared<PhoneNumber2FriendInfoContactInfo>();
            entry->setContact(linked);
            entry->setFriendInfo(inBook);
            return entry;
        }(),
        QStringLiteral("13800000002"));
    const ContactInfoPtr three = addContact({ "13911112222", "010-12345678", "13911113333" });
    const ContactInfoPtr none = addContact({}, QStringLiteral("无号"), QString());
    FriendInfoPtr me = makeFriend(
        QStringLiteral("100001"), QStringLiteral("13800000001"), {}, {}, QStringLiteral("演示一号"));
    // Made but not added to the roster, and without a number. This is the one person whose first
    // section has the card row alone.
    FriendInfoPtr stranger = makeFriend(QStringLiteral("100009"), QString(), {}, {}, QStringLiteral("路人"));

    const QString message = QStringLiteral("发送信息"), card = QStringLiteral("分享名片");
    struct Case
    {
        const char *render;
        std::function<void(ContactInfoView *)> configure;
        int infoType;
        QStringList phone;
        QStringList sections;
        bool more;
    };
    // Opened as a contact, a mobile number is grouped and a landline loses its dash: 010-12345678
    // becomes 01012345678. Opened as a friend, the digits stay as they are. In these cases
    // FRIENDINFO comes with types 1 and 2, GROUPINFO with types 0 and 2.
    const Case cases[] = {
        { "detail-contact", [&](ContactInfoView *v) { v->showContact(three, three->name()); }, 0,
            { "139-1111-2222", "01012345678", "139-1111-3333", message, card },
            { "HAVEPHONENUM", "GROUPINFO" }, true },
        { "detail-contact-none", [&](ContactInfoView *v) { v->showContact(none, none->name()); }, 0,
            { message, card }, { "HAVEPHONENUM", "GROUPINFO" }, true },
        { "detail-contact-friend", [&](ContactInfoView *v) { v->showContact(linked, linked->name()); }, 2,
            { "138-0000-0002", message, card }, { "HAVEPHONENUM", "FRIENDINFO", "GROUPINFO" }, true },
        { "detail-friend-in-book", [&](ContactInfoView *v) { v->showFriend(inBook, "演示二号", QString()); },
            2, { "13800000002", message, card }, { "HAVEPHONENUM", "FRIENDINFO", "GROUPINFO" }, true },
        { "detail-friend", [&](ContactInfoView *v) { v->showFriend(notInBook, "演示三号", QString()); }, 1,
            { "13800000003", message, card }, { "HAVEPHONENUM", "FRIENDINFO" }, true },
        { "detail-self", [&](ContactInfoView *v) { v->showFriend(me, "演示一号", QString()); }, 1,
            { "13800000001", message, card }, { "HAVEPHONENUM", "FRIENDINFO" }, false },
        { "detail-stranger",
            [&](ContactInfoView *v) {
                // The title comes from the caller here. The same stranger opened without it, after
                // the loop, is titled "好友详情".
                v->setTitle(QStringLiteral("成员详情"));
                v->showFriend(stranger, "路人", QString());
            },
            1, { card }, { "HAVEPHONENUM", "FRIENDINFO" }, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.render);
        ContactInfoView *view = open(c.configure);
        EXPECT_EQ(view->infoType(), c.infoType);
        EXPECT_EQ(phoneRows(view), c.phone);
        EXPECT_EQ(sectionTypes(view), c.sections);
        EXPECT_EQ(view->hasMoreButton(), c.more);
        // The sex shows only for a friend who is also a contact (the roster friends here are female).
        QLabel *sex = view->headView()->sexicon();
        // sexicon() can be null when the header has no profile, so the pointer is tested first and
        // a missing icon counts as not shown.
        EXPECT_EQ(sex && sex->isVisibleTo(view->headView()), c.infoType == ContactInfoView::ContactAndFriend);
        EXPECT_TRUE(renderWidget(host->window(), QString::fromLatin1(c.render)));
        window->popViewController(false);
    }
    // A stranger's card has no number to send.
    ContactInfoView *view = open([&](ContactInfoView *v) { v->showFriend(stranger, "路人", QString()); });
    EXPECT_EQ(view->title(), QStringLiteral("好友详情"));
    // With no number and no message row, row 0 is the card row, so this tap asks to share a card
    // and must not reach the picker.
    view->didSelectRow(0, 0);
    EXPECT_TRUE(cards.isEmpty());
}

// The birthday line, its star sign and the cake; a profile's "0000-00-00" falls back to the contact's
// birthday for the text but never shows the cake.
TEST(ContactHeadViewTest, BirthdayTextStarSignAndCake)
{
    struct Sign
    {
        const char *date;
        const char *text;
    };
    // Most of these dates are the first day of a sign, where an error of one day would show: 20
    // January is already 水瓶座 and 22 December already 魔羯座. 25 December and 1 January check that 魔羯座
    // runs across the turn of the year. Month and day lose their leading zeros, so "03-21" reads
    // 3月21日.
    for (const Sign &s :
        { Sign { "1990-03-21", "3月21日   白羊座" }, Sign { "1985-12-25", "12月25日   魔羯座" },
            Sign { "2000-01-01", "1月1日   魔羯座" }, Sign { "2000-01-20", "1月20日   水瓶座" },
            Sign { "2000-02-19", "2月19日   双鱼座" }, Sign { "2000-12-22", "12月22日   魔羯座" } }) {
        EXPECT_EQ(ContactHeadView::birthdayText(QString::fromLatin1(s.date)), QString::fromUtf8(s.text))
            << s.date;
    }
    EXPECT_EQ(ContactHeadView::birthdayText(QString()), QString());

    const testutil::NoonClock clock;
    // Read once, so that each birthday below is counted from the same day.
    const QDate today = clock.today();
    auto profileBorn = [](const QDate &day) {
        auto profile = std::make_shared<UserBaseInfo>();
        profile->setBirthday(day.toString(QStringLiteral("yyyy-MM-dd")));
        profile->setFriendSex(1);
        return profile;
    };
    struct Cake
    {
        const char *render;
        QDate birthday;
        bool shown;
        bool animated;
    };
    // Only the month and day matter, so the year is moved back by 30. A birthday today shows a
    // moving cake, one tomorrow a still cake, and one six days ahead none.
    for (const Cake &c : { Cake { "header-cake-today", today.addYears(-30), true, true },
             Cake { "header-cake-tomorrow", today.addYears(-30).addDays(1), true, false },
             Cake { "header-no-cake", today.addYears(-30).addDays(6), false, false } }) {
        SCOPED_TRACE(c.render);
        ContactHeadView head(QRect(0, 0, 320, 79));
        head.setHeadInfo(profileBorn(c.birthday), nullptr);
        head.setName(QStringLiteral("演示二号"), QString());
        EXPECT_EQ(head.birthdayCake()->isVisibleTo(&head), c.shown);
        EXPECT_EQ(head.cakeAnimating(), c.animated);
        // A visible cake pushes the birthday text 18 pixels to the right, from 87 to 105. Without
        // it the text takes up the free place.
        EXPECT_EQ(head.labBirthday()->x(), c.shown ? 105 : 87);
        EXPECT_EQ(head.nameLabel()->y(), 14);
        ASSERT_NE(head.sexicon(), nullptr);
        EXPECT_TRUE(renderWidget(&head, QString::fromLatin1(c.render)));
    }

    // A cached profile, then the fetched one: one favourite button, the cake follows the second fill.
    auto contact = std::make_shared<ContactInfo>();
    // The contact's birthday is today as well, on purpose. If the header took the cake from the
    // contact, the cake would show after the second fill, and the check further down would fail.
    contact->setBirthday(today.addYears(-20).toString(QStringLiteral("yyyy-MM-dd")));
    contact->setIsFriend(true);
    auto zeroes = std::make_shared<UserBaseInfo>();
    zeroes->setBirthday(QStringLiteral("0000-00-00"));
    ContactHeadView head(QRect(0, 0, 320, 79));
    head.setHeadInfo(profileBorn(today.addYears(-30)), contact);
    // The first fill shows the cake and this one has to take it away again. It must also reuse the
    // favourite button, which the count by object name checks.
    head.setHeadInfo(zeroes, contact);
    head.setName(QStringLiteral("一个非常非常非常长的名字用来看看截断是否正确"), QStringLiteral("老张"));
    EXPECT_EQ(head.findChildren<QPushButton *>(QStringLiteral("_collectionButton")).size(), 1);
    EXPECT_FALSE(head.birthdayCake()->isVisibleTo(&head));
    EXPECT_EQ(head.labBirthday()->text(), ContactHeadView::birthdayText(contact->birthday()));
    EXPECT_EQ(head.labGroupName()->text(), QStringLiteral("群昵称:  老张"));
    EXPECT_EQ(head.labBirthday()->y(), 56);
    EXPECT_EQ(head.nameLabel()->width(), ContactHeadView::kNameMaxWidth);
    EXPECT_TRUE(head.nameLabel()->text().endsWith(QChar(0x2026))) << head.nameLabel()->text().toStdString();
    EXPECT_TRUE(renderWidget(&head, QStringLiteral("header-zero-birthday")));

    // Without a profile there is no birthday text, even when the contact has one.
    ContactHeadView plain(QRect(0, 0, 320, 141));
    plain.setHeadInfo(nullptr, contact);
    plain.setName(QStringLiteral("张三"), QString());
    plain.setInviteBtn();
    EXPECT_TRUE(plain.labBirthday()->text().isEmpty());
    // The header makes its sex icon only with a profile, so it is null here, while the headers
    // above, given a profile, have one.
    EXPECT_EQ(plain.sexicon(), nullptr);
    EXPECT_TRUE(renderWidget(&plain, QStringLiteral("header-invite")));
}

// Records what the chooser hands over.
struct ChoiceLog : MultiSelectNumDelegate
{
    // Keeps the numbers in the order they are handed over. An empty list means that the chooser
    // has given no answer yet, or that "取消" was pressed.
    void GiveSelectedNum(const QString &number) override { chosen << number; }
    void GiveSelectedNumName(const QString &, const QString &) override { }
    QStringList chosen;
};

TEST(MultiSelectNumViewTest, AsksOnlyWhenThereIsAChoiceAndOffersEveryNumber)
{
    HostedScreen host(new ViewController, 1);
    auto *chooser = MultiSelectNumView::sharedInstance();
    ChoiceLog log;
    chooser->setDelegate(&log);
    struct Case
    {
        QStringList numbers;
        QStringList answeredAtOnce;
    };
    // Empty entries do not count as numbers: { "", "13800000002" } leaves one number, which is
    // handed over inside showSelectView itself, with no sheet. The list is compared right after
    // the call for that reason.
    for (const Case &c :
        { Case { { "13800000001" }, { "13800000001" } }, Case { { "", "13800000002" }, { "13800000002" } },
            Case { { "13800000003", "" }, { "13800000003" } } }) {
        log.chosen.clear();
        chooser->showSelectView(c.numbers);
        EXPECT_EQ(log.chosen, c.answeredAtOnce);
        EXPECT_EQ(chooser->sheet(), nullptr);
    }

    // Seven numbers: all seven offered, then "取消"; the seventh can be chosen.
    QStringList seven;
    for (int i = 1; i <= 7; ++i)
        seven << QStringLiteral("1390000000%1").arg(i);
    log.chosen.clear();
    chooser->showSelectView(seven);
    ActionSheet *sheet = chooser->sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), QStringLiteral("请选择号码\n"));
    // Button i stands for number i, and "取消" follows directly after them, so its index equals the
    // count of numbers: 7 here, and 3 for the shorter list below. Index 6 is thus the seventh
    // number, 13900000007.
    EXPECT_EQ(sheet->cancelButtonIndex(), 7);
    EXPECT_EQ(sheet->buttonAtIndex(7)->text(), QStringLiteral("取消"));
    EXPECT_TRUE(log.chosen.isEmpty());
    EXPECT_TRUE(renderWidget(host.window(), QStringLiteral("number-chooser")));
    sheet->dismissWithClickedButtonIndex(6);
    EXPECT_EQ(log.chosen, QStringList { "13900000007" });

    chooser->showSelectView(seven.mid(0, 3));
    ASSERT_NE(chooser->sheet(), nullptr);
    chooser->sheet()->dismissWithClickedButtonIndex(3);
    EXPECT_EQ(log.chosen, QStringList { "13900000007" }) << "取消 chooses nothing";
    // The chooser is shared by the whole program and log is a local, so the chooser must let go of
    // it before the test returns.
    chooser->setDelegate(nullptr);
}

// The message, card and invitation actions of a contact with one, three and no numbers.
TEST_F(ContactInfoViewTest, MessageCardAndInvitationReachTheRightNumber)
{
    // Both contacts start with 13911112222, so for the cards it is the name, and for the chosen
    // rows the second or third number, that shows whose entry was used.
    const ContactInfoPtr one = addContact({ "13911112222" });
    const ContactInfoPtr three = addContact(
        { "13911112222", "13911113333", "13911114444" }, QStringLiteral("四"), QStringLiteral("李"));
    const ContactInfoPtr none = addContact({}, QStringLiteral("无号"), QString());
    auto *chooser = MultiSelectNumView::sharedInstance();
    const QString invite = ContactInfoView::inviteSmsBody();

    struct Case
    {
        const char *what;
        ContactInfoPtr contact;
        std::function<void(ContactInfoView *)> act;
        int choose; // index in the chooser, -1 for no chooser
        QStringList sms; // "number|body"
        QStringList cards;
    };
    auto message = [](ContactInfoView *v) { v->leftButtonClick(); };
    auto cardAct = [](ContactInfoView *v) { v->rightButtonClick(); };
    // The invitation's SMS, as an empty match answer leads to.
    auto inviteSms = [&](ContactInfoView *v) {
        v->inviteFriend();
        platform::NotificationCenter::defaultCenter()->postNotification(QStringLiteral("nfAddNewFriendInfo"),
            QVariant::fromValue(QList<FriendInfoPtr>()),
            { { QStringLiteral("rcdId"), QString::number(v->contactInfo()->rcdId()) } });
    };
    // choose is the button pressed in the chooser: 1 takes the second of three numbers,
    // 13911113333. With one number the action goes ahead without a chooser, and with none there is
    // no chooser, SMS or card.
    const Case cases[] = {
        { "message, one number", one, message, -1, { "13911112222|" }, {} },
        { "message, three numbers", three, message, 1, { "13911113333|" }, {} },
        { "message, none", none, message, -1, {}, {} },
        { "card, one number", one, cardAct, -1, {}, { "2|13911112222|张 三" } },
        { "card, three numbers", three, cardAct, 2, {}, { "2|13911114444|李 四" } },
        { "card, none", none, cardAct, -1, {}, {} },
        { "invitation, one number", one, inviteSms, -1, { "13911112222|" + invite }, {} },
        { "invitation, three numbers", three, inviteSms, 0, { "13911112222|" + invite }, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cards.clear();
        // The composer keeps what it presented in earlier cases, so only the entries from this
        // index on belong to the current one.
        const qsizetype before = composer.presentations().size();
        ContactInfoView *view
            = open([&](ContactInfoView *v) { v->showContact(c.contact, c.contact->name()); });
        c.act(view);
        if (c.choose >= 0) {
            ASSERT_NE(chooser->sheet(), nullptr);
            chooser->sheet()->dismissWithClickedButtonIndex(c.choose);
        } else {
            EXPECT_EQ(chooser->sheet(), nullptr);
        }
        QStringList sms;
        for (qsizetype i = before; i < composer.presentations().size(); ++i)
            sms << composer.presentations()[i].recipients.join(',') + '|' + composer.presentations()[i].body;
        EXPECT_EQ(sms, c.sms);
        EXPECT_EQ(cards, c.cards);
        // Ends the SMS screen the case may have opened, so that the next case does not start with
        // one still up. It is also called for the cases that opened none.
        composer.finish(platform::SmsComposer::Result::Cancelled);
        window->popViewController(false);
    }
}

// The invitation asks the service to match the person: a match makes it a friend, no match offers the
// invitation SMS, and a screen left before the answer ignores it. Only the answer for its own person
// counts.
TEST_F(ContactInfoViewTest, InvitationFollowsTheServiceAnswerForItsOwnPerson)
{
    signInToService();
    const ContactInfoPtr member = addContact({ "13800000002" }, QStringLiteral("二"), QStringLiteral("演"));
    const ContactInfoPtr outsider = addContact({ "13911112222" });
    const QString invite = ContactInfoView::inviteSmsBody();

    // No match: the invitation SMS; another person's answer first changes nothing.
    ContactInfoView *view = open([&](ContactInfoView *v) { v->showContact(outsider, outsider->name()); });
    ASSERT_NE(view->headView()->inviteButton(), nullptr);
    view->headView()->inviteButton()->click();
    EXPECT_TRUE(view->isInviteFriend());
    EXPECT_EQ(QvProgressHUD::shareInstance()->labelText(), QStringLiteral("正在添加..."));
    // This answer carries a friend, so it would count as a match if the view did not compare the
    // rcdId. It names the member while the open screen shows the outsider, and the view must go on
    // waiting.
    platform::NotificationCenter::defaultCenter()->postNotification(QStringLiteral("nfAddNewFriendInfo"),
        QVariant::fromValue(QList<FriendInfoPtr> { makeFriend("100005", "13800000005") }),
        { { QStringLiteral("rcdId"), QString::number(member->rcdId()) } });
    EXPECT_TRUE(view->isInviteFriend()) << "an answer for another person";
    // Now the service's own answer arrives. It has no match for 13911112222, so the wait ends and
    // the invitation SMS opens.
    settle();
    EXPECT_FALSE(view->isInviteFriend());
    ASSERT_EQ(composer.presentations().size(), 1);
    EXPECT_EQ(composer.presentations()[0].recipients, QStringList { "13911112222" });
    EXPECT_EQ(composer.presentations()[0].body, invite);
    EXPECT_FALSE(outsider->isFriend());
    composer.finish(platform::SmsComposer::Result::Cancelled);
    // A later answer is ignored.
    platform::NotificationCenter::defaultCenter()->postNotification(QStringLiteral("nfAddNewFriendInfo"),
        QVariant(), { { QStringLiteral("rcdId"), QString::number(outsider->rcdId()) } });
    // Still the one SMS from the service's answer. The notice names the right person, but the view
    // had stopped waiting.
    EXPECT_EQ(composer.presentations().size(), 1);
    window->popViewController(false);

    // A match: the person becomes a friend, no SMS.
    view = open([&](ContactInfoView *v) { v->showContact(member, member->name()); });
    view->inviteFriend();
    settle();
    EXPECT_FALSE(view->isInviteFriend());
    EXPECT_TRUE(member->isFriend());
    EXPECT_EQ(composer.presentations().size(), 1);
    window->popViewController(false);

    // Left before the answer: the overlay goes and the answer changes nothing.
    view = open([&](ContactInfoView *v) { v->showContact(outsider, outsider->name()); });
    view->inviteFriend();
    window->popViewController(false);
    // Leaving the screen ends the wait at once, before the service has answered, which is why
    // settle() comes only after this check.
    EXPECT_FALSE(view->isInviteFriend());
    settle();
    EXPECT_EQ(composer.presentations().size(), 1);
    EXPECT_TRUE(testutil::waitUntil([] { return !QvProgressHUD::shareInstance()->isShowing(); }, testutil::kWaitMs));
}

// Two toggles leave the favourites file without the person and count the events 5 then 6; the contacts
// tab's favourites follow on the GUI thread, in the order of the taps.
TEST_F(ContactInfoViewTest, FavouriteToggledTwice)
{
    QStringList tabChanges;
    // Writes down the thread of each call as well, so the comparison at the end proves order, id
    // and GUI thread together.
    ContactInfoHooks::instance().buildTableContentsCollection = [&](int rcdId, bool remove) {
        tabChanges.append(QStringLiteral("%1 %2 %3")
                .arg(remove ? "remove" : "add")
                .arg(rcdId)
                .arg(QThread::currentThread() == qApp->thread() ? "gui" : "worker"));
    };
    const ContactInfoPtr contact = addContact({ "13911112222" });
    ASSERT_FALSE(UserInfoManager::sharedInstance()->getCollection().has_value());
    ContactInfoView *view = open([&](ContactInfoView *v) { v->showContact(contact, contact->name()); });
    QPushButton *star = view->headView()->collectionButton();
    ASSERT_NE(star, nullptr);
    const QString key = QString::number(contact->rcdId());
    // Reads the counter file afresh on each call and picks out today's entry. A missing file or
    // day gives an empty map, whose values read as 0, so an event that has not happened yet needs
    // no special case.
    auto counters = [] {
        const QVariantMap all
            = platform::PropertyList::read(RankInfoManager::counterFilePath()).value_or(QVariantMap());
        return all.value(RankInfoManager::dayText(QDateTime::currentSecsSinceEpoch())).toMap();
    };
    star->click();
    EXPECT_TRUE(star->isChecked());
    // A favourite is stored under its record id, with the same id as its value.
    EXPECT_EQ(UserInfoManager::sharedInstance()->getCollection().value_or(QVariantMap()),
        (QVariantMap { { key, key } }));
    EXPECT_EQ(counters().value("5").toInt(), 1);
    EXPECT_EQ(counters().value("6").toInt(), 0);
    star->click();
    EXPECT_FALSE(star->isChecked());
    // Accepts both no stored collection and an empty one as "no favourites", since value_or turns
    // the first into the second.
    EXPECT_TRUE(UserInfoManager::sharedInstance()->getCollection().value_or(QVariantMap()).isEmpty());
    EXPECT_EQ(counters().value("6").toInt(), 1);
    EXPECT_EQ(tabChanges, (QStringList { "add " + key + " gui", "remove " + key + " gui" }));

    // A favourite shows as one on the next opening.
    star->click();
    window->popViewController(false);
    view = open([&](ContactInfoView *v) { v->showContact(contact, contact->name()); });
    // The third tap left the person a favourite. This is a new view with a new star, so its state
    // must come from what was stored and not from the button that was tapped.
    EXPECT_TRUE(view->headView()->collectionButton()->isChecked());
}

// Deleting a contact removes it at once; deleting a friend tells the others only once the service agreed.
TEST_F(ContactInfoViewTest, DeleteContactAndFriend)
{
    signInToService();
    const ContactInfoPtr contact = addContact({ "13911112222" });
    NoticeCount deletedContact(QStringLiteral("nfDeleteContact"));
    ContactInfoView *view = open([&](ContactInfoView *v) { v->showContact(contact, contact->name()); });
    view->onEditContact();
    ASSERT_EQ(sheetButtons(sheet()), (QStringList { "编辑联系人", "删除该联系人", "取消" }));
    // Button 1 is the deletion on a contact's sheet. A friend's sheet has no edit button, so there
    // the deletion is button 0.
    sheet()->dismissWithClickedButtonIndex(1);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), QStringLiteral("是否确定删除?"));
    // In these alerts button 1 confirms and button 0 cancels.
    alert()->dismissWithClickedButtonIndex(1);
    // Checked without a wait: the notice, the removal from the list and the return to the root all
    // happen while the alert is being answered. Only the write to the book comes later.
    EXPECT_EQ(deletedContact.count, 1);
    EXPECT_EQ(list->getContactInfoByRcdId(contact->rcdId()), nullptr);
    // The book's own write follows on its queue.
    ASSERT_TRUE(platform::AddressBookStore::waitForWrites(testutil::kWaitMs));
    EXPECT_FALSE(book->personWithId(contact->rcdId()).has_value());
    EXPECT_EQ(window->topViewController(), root);

    // 100002 becomes a friend at the service through a match; 100004 never is one.
    const ContactInfoPtr member = addContact({ "13800000002" }, QStringLiteral("二"), QStringLiteral("演"));
    ContactUpload::upOneContact(QString::number(member->rcdId()));
    settle();
    NoticeCount deletedFriend(QStringLiteral("nfDeleteFriend"));
    struct Case
    {
        const char *id;
        int notices;
    };
    // The order matters. The refused deletion comes first and must leave the count at 0, because
    // both rounds check that no notice came before the answer; after 100002 the count would
    // already be 1.
    for (const Case &c : { Case { "100004", 0 }, Case { "100002", 1 } }) {
        SCOPED_TRACE(c.id);
        const FriendInfoPtr target
            = makeFriend(QString::fromLatin1(c.id), QStringLiteral("1380000000") + QChar(c.id[5]));
        view = open([&](ContactInfoView *v) { v->showFriend(target, QStringLiteral("好友"), QString()); });
        view->onEditFriend();
        ASSERT_EQ(sheetButtons(sheet()), (QStringList { "删除该好友", "取消" }));
        sheet()->dismissWithClickedButtonIndex(0);
        ASSERT_NE(alert(), nullptr);
        alert()->dismissWithClickedButtonIndex(1);
        EXPECT_EQ(window->topViewController(), root) << "back at once";
        EXPECT_EQ(deletedFriend.count, 0) << "not before the service answered";
        // For 100004 this holds at once, as the count is already 0, and so says nothing about the
        // answer. The wait for the error text below is what shows that the service has replied,
        // and the count is looked at again after it.
        EXPECT_TRUE(testutil::waitUntil([&] { return deletedFriend.count == c.notices; }, testutil::kWaitMs));
        if (c.notices) {
            EXPECT_EQ(deletedFriend.last.toString(), QStringLiteral("100002"));
        } else {
            // The failure shows as the error notice, and no friend-deleted notice follows.
            EXPECT_TRUE(testutil::waitUntil(
                [] {
                    return QvProgressHUD::shareInstance()->labelText()
                        == QStringLiteral("该用户不是您的好友");
                },
                testutil::kWaitMs));
            EXPECT_EQ(deletedFriend.count, 0);
        }
    }
}

// A long press offers the free call only for a friend's number on a network that allows one; a tap on a
// number asks first while a group talk runs.
TEST_F(ContactInfoViewTest, LongPressAndTheGroupTalkQuestion)
{
    const FriendInfoPtr buddy
        = rosterFriend(QStringLiteral("100003"), QStringLiteral("13800000003"), QStringLiteral("演示三号"));
    ContactInfoView *view = open([&](ContactInfoView *v) {
        v->showFriend(buddy, QStringLiteral("演示三号"), QString());
        // Puts the screen into the state of a running group talk. A tap on a number then asks
        // before it calls, while a call from the long-press sheet does not.
        v->setForibitCallFriend(true);
    });
    struct Case
    {
        const char *network;
        std::optional<platform::NetworkMonitor::State> state;
        QStringList buttons;
    };
    platform::NetworkMonitor::State twoG;
    twoG.kind = platform::NetworkMonitor::Kind::Cellular2G;
    twoG.dataNetworkType = 1;
    // Without the free call the sheet is one button shorter and "手机呼出" moves from index 2 to index
    // 1, so the same index means another action on 2G.
    const Case cases[] = {
        { "wifi", std::nullopt, { "复制号码", "Voxlin呼出", "手机呼出", "取消" } },
        { "2g", twoG, { "复制号码", "手机呼出", "取消" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.network);
        platform::NetworkMonitor::instance()->setOverride(c.state);
        view->contactCellLongPress(0, 0);
        ASSERT_EQ(sheetButtons(sheet()), c.buttons);
        sheet()->dismissWithClickedButtonIndex(0);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("13800000003"));
    }
    // The calls below press buttons by their index in the four-button sheet, so the 2G state has
    // to be lifted first.
    platform::NetworkMonitor::instance()->setOverride(std::nullopt);
    // The long press's free call does not ask; its cellular call goes to the phone.
    view->contactCellLongPress(0, 0);
    sheet()->dismissWithClickedButtonIndex(1);
    view->contactCellLongPress(0, 0);
    sheet()->dismissWithClickedButtonIndex(2);
    EXPECT_EQ(calls, QStringList { "13800000003" });
    EXPECT_EQ(cellularCalls, QStringList { "13800000003" });
    EXPECT_EQ(alert(), nullptr);
    // The message row holds no number: no long-press sheet.
    view->contactCellLongPress(0, 1);
    EXPECT_EQ(sheet(), nullptr);

    // A tap asks; "取消" places no call, "确定" does.
    calls.clear();
    // Only the second answer may place a call. calls was emptied before the loop, so its single
    // entry at the end comes from "确定" and not from the long press above.
    for (int answer : { 0, 1 }) {
        view->didSelectRow(0, 0);
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->message(), QStringLiteral("继续拨打将会退出当前群聊，确定要这么做吗"));
        alert()->dismissWithClickedButtonIndex(answer);
    }
    EXPECT_EQ(calls, QStringList { "13800000003" });
    // Placing a call also leaves the name of the screen it came from in the user defaults.
    EXPECT_EQ(platform::UserDefaults::standard()->value(QStringLiteral("CURRENTDIALVIEW")).toString(),
        QStringLiteral("ContactInfoView"));
}

// A reused row shows nothing of the person before; the member mark is centred in either row height.
TEST(ContactCellTest, ReuseClearsThePartsAndTheMarkIsCentred)
{
    ContactCell cell;
    cell.resize(320, ContactCell::kListRowHeight);
    cell.labelName()->setText(QStringLiteral("演示二号"));
    cell.labelSignature()->setText(QStringLiteral("今天也要好好打电话"));
    cell.showCake(true);
    EXPECT_TRUE(renderWidget(&cell, QStringLiteral("contact-cell-friend")));
    // The cell was filled with a signature and a cake just before, so these checks fail if reuse
    // leaves any of them behind. The name label itself stays, and only its position is checked.
    cell.prepareForReuse();
    EXPECT_FALSE(cell.friendIconImage()->isVisibleTo(&cell));
    EXPECT_FALSE(cell.labelSignature()->isVisibleTo(&cell));
    EXPECT_TRUE(cell.labelSignature()->text().isEmpty());
    EXPECT_FALSE(cell.birthdayImage()->isVisibleTo(&cell));
    // With the signature gone the name moves to the middle of the row. Both sides are whole
    // pixels, so an odd difference in height is rounded down.
    EXPECT_EQ(cell.labelName()->y(), (ContactCell::kListRowHeight - cell.labelName()->height()) / 2);

    // The tops end in a half, so memberMarkTop() must halve in floating point; integer division
    // would give 12 and 17. The tops differ by 5 because a centred mark moves by half the
    // difference in row height.
    for (const auto &[height, top] : { std::pair { ContactCell::kPickerRowHeight, 12.5 },
             std::pair { ContactCell::kListRowHeight, 17.5 } }) {
        ContactCell row;
        row.resize(320, height);
        EXPECT_DOUBLE_EQ(row.memberMarkTop(), top) << height;
    }
}

} // namespace
