// The friend list screen: filing under initials, the pull-down fetch against the local service, the
// rebuilds swapped in on the UI thread, and the new marks cleared when the screen goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include <QCoreApplication>
#include <QDate>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "PeopleFixture.h"
#include "contacts/ContactsList.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "friends/screens/FriendContactServices.h"
#include "friends/screens/FriendListViewController.h"
#include "models/ContactInfo.h"
#include "models/UserBaseInfo.h"
#include "platform/gui/ImageCache.h"
#include "platform/NotificationCenter.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/AlertView.h"
#include "ui/ElidingLabel.h"
#include "ui/RefreshListView.h"

namespace {

// Ids and phones are plain ASCII, but the name goes through fromUtf8 because tests pass Chinese
// text. The default phone suits cases that look at the name alone; the friend with an empty name
// is listed by it.
FriendInfoPtr named(const char *id, const char *name, const char *phone = "13900000009")
{
    FriendInfoPtr f = makeFriend(QString::fromLatin1(id), QString::fromLatin1(phone));
    f->setShowContactName(QString::fromUtf8(name));
    return f;
}

// Calls the static buildSections on a hand-made roster, so neither a screen nor the shared roster
// takes part and the filing rules are checked by themselves.
TEST(FriendListSections, InitialsAndOrder)
{
    // The roster keeps descending display names; each section lists ascending.
    const QList<FriendInfoPtr> roster = { named("1", "张三"), named("2", "bob"), named("3", "alice"),
        named("4", "Alan"), named("6", ""), named("5", "123") };
    const auto s = FriendListViewController::buildSections(roster, {});
    // Turns one section into the names its rows would show. value() gives an empty list for a
    // letter that has no section, so a missing section shows up as a failed comparison, not a
    // crash.
    auto names = [&](QChar c) {
        QStringList out;
        for (const auto &f : s.letters.value(c))
            out.append(FriendListViewController::nameRuleA(f));
        return out;
    };
    // A Chinese name is filed under the first letter of its pinyin: 张 is read zhang, so it goes
    // under Z.
    EXPECT_EQ(names(u'Z'), QStringList { "张三" });
    // The roster passes alice before Alan and the section returns Alan first, which shows that the
    // rows were put in order and not just copied.
    EXPECT_EQ(names(u'A'), (QStringList { "Alan", "alice" }));
    EXPECT_EQ(names(u'B'), QStringList { "bob" });
    // Names that do not start with a letter go under '#'. The friend with the empty name comes
    // first in the roster, yet sorts second, because its fallback 13900000009 comes after 123.
    EXPECT_EQ(names(u'#'), (QStringList { "123", "13900000009" }))
        << "an empty name falls back to the number";
    // First characters keep their case, so "a" and "A" are two entries. They stand in the roster's
    // order, alice before Alan, unlike the sorted rows above.
    EXPECT_EQ(s.firstCharacters.value(u'A'), (QStringList { "a", "A" }));
    EXPECT_EQ(s.friendCount, 6);
}

// Connects the process-wide hooks to the birthday rules of ContactsList and to a list of opened
// friends, so tests can check what a tap opened without a detail screen.
class FriendListScreen : public PeopleFixture
{
protected:
    void SetUp() override
    {
        PeopleFixture::SetUp();
        auto &book = RosterAddressBook::instance();
        // isBirthday gives one result per date, and the two hooks each compare it with a different
        // value. A date therefore counts as today or as soon, not as both.
        book.isBirthdayToday
            = [](const QString &b) { return ContactsList::isBirthday(b) == ContactsList::BirthdayToday; };
        book.isBirthdaySoon
            = [](const QString &b) { return ContactsList::isBirthday(b) == ContactsList::BirthdaySoon; };
        // The text is parsed to a date and written out again, so the card receives the format of
        // dateToString whatever form the birthday was stored in.
        FriendContactServices::instance().cardBirthday
            = [](const QString &b) { return ContactsList::dateToString(ContactsList::stringToDate(b)); };
        // The hook captures this fixture, so it may be called only while the fixture lives. It
        // records the id where the app would open a screen.
        FriendListHooks::instance().showFriendDetail
            = [this](ViewController *, const FriendInfoPtr &f) { opened.append(f->voxlinId()); };
    }
    void TearDown() override
    {
        // Work still on the roster's queues could run while the base fixture is being taken down,
        // so the queues are drained first.
        ASSERT_TRUE(FriendList::sharedInstance()->waitForQueues(10000));
        PeopleFixture::TearDown();
    }
    // Both flags have to be clear: while a fetch or a rebuild is under way, the sections a test
    // reads may still be replaced.
    static bool idle(FriendListViewController &s) { return !s.isFetching() && !s.isRebuilding(); }
    QStringList opened;
};

// Runs one fetch with an empty roster, then adds two relations on the service and pulls down, so
// the second result can be told from the first.
TEST_F(FriendListScreen, PullDownFetchesTheRosterAndAnEmptyListOpensNothing)
{
    signInToService();
    FriendListViewController screen;
    screen.resize(320, 504);
    screen.loadViewIfNeeded();
    screen.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return idle(screen); }));
    screen.gotoFirstFriendInfoView();
    EXPECT_TRUE(opened.isEmpty()) << "no row: nothing opens";
    // Shown with an empty roster, the list fetches once with its header loading.
    RefreshListView *list = screen.refreshList();
    YmrRefreshTableHeaderView *header = list->refreshHeader();
    screen.viewDidAppear(false);
    // Checked right after the call, before the event loop runs again, so a reply cannot have
    // closed the header yet.
    EXPECT_EQ(header->state(), YmrRefreshTableHeaderView::StateLoading);
    EXPECT_TRUE(renderWidget(&screen, QStringLiteral("friend_list_first_load")));
    // Being idle is not enough for the picture: the header closes on its own, and gap() reaches 0
    // only when the list is back at its place.
    ASSERT_TRUE(testutil::waitUntil([&] { return idle(screen) && list->gap() == 0; }, 60000));
    EXPECT_TRUE(renderWidget(&screen, QStringLiteral("friend_list_empty")));

    // Pulled past the threshold and released, the list fetches the roster again.
    server.database().addFriendRelation("100001", "100002");
    server.database().addFriendRelation("100001", "100003");
    // The gesture has to run in this order: begin, drag past the threshold, release. The 5 extra
    // points put the pull clearly beyond the limit.
    list->beginDragging();
    list->dragBy(YmrRefreshTableHeaderView::kPullThreshold + 5);
    list->endDragging();
    EXPECT_EQ(header->state(), YmrRefreshTableHeaderView::StateLoading);
    // The count is part of the condition because an idle screen alone would not show that the new
    // relations have arrived.
    ASSERT_TRUE(
        testutil::waitUntil([&] { return idle(screen) && screen.sections().friendCount == 2; }, 60000));
    ASSERT_TRUE(testutil::waitUntil([&] { return list->gap() == 0; }, 60000)) << "the header closes";
    // The trail of requests proves that the rows came from a call to the service and not from data
    // already held.
    EXPECT_TRUE(trail().contains(QStringLiteral("main /contacts/getfriends.php")));
    EXPECT_FALSE(UserInfoManager::sharedInstance()->getLastmodified().toString().isEmpty());
    EXPECT_EQ(screen.searchBar()->placeholderText(), QStringLiteral("共2个好友"));
    EXPECT_TRUE(renderWidget(&screen, QStringLiteral("friend_list")));
    screen.gotoFirstFriendInfoView();
    EXPECT_EQ(opened.size(), 1);

    screen.searchBar()->setText(QStringLiteral("1380000000"));
    // The text is ten digits, one short of a full mobile number, so both friends are found by a
    // part of their number. search() is called directly, without the search bar's events.
    EXPECT_EQ(screen.search(screen.searchBar()->text()).size(), 2);
}

TEST_F(FriendListScreen, RebuildsFoldAndNewMarksClearOnLeaving)
{
    FriendList *roster = FriendList::sharedInstance();
    FriendInfoPtr a = makeFriend("7", "13900000007", {}, {}, QStringLiteral("新甲"), {}, true);
    FriendInfoPtr b = makeFriend("8", "13900000008", {}, {}, QStringLiteral("新乙"), {}, true);
    // Birthdays are computed from this clock's date rather than written as constants, so "today"
    // holds on whatever day the test runs.
    const testutil::NoonClock clock;
    a->userBaseInfo()->setBirthday(clock.today().toString(QStringLiteral("yyyy-MM-dd")));
    roster->addOrUpdatePartFriendInfo(a);
    roster->addOrUpdatePartFriendInfo(b);
    {
        // The screen lives in an inner block so that its destructor runs before the last two
        // checks. Those checks are about what leaving the screen does to the marks.
        FriendListViewController screen;
        screen.resize(320, 504);
        screen.loadViewIfNeeded();
        screen.show();
        EXPECT_EQ(screen.newFriends().size(), 2);
        EXPECT_EQ(screen.newFriends().first()->voxlinId(), QStringLiteral("8")) << "largest id first";
        // The five requests come in a row with no event loop between them, so they meet a rebuild
        // already under way and have to be merged.
        for (int i = 0; i < 5; ++i)
            screen.updateFriendListView();
        ASSERT_TRUE(testutil::waitUntil([&] { return idle(screen); }));
        // The bound is 2: one rebuild that is running and one more that stands for the requests
        // made meanwhile. Fewer is fine, hence "at most".
        EXPECT_LE(screen.rebuildCount(), 2) << "requests during a rebuild fold into one more";
        EXPECT_EQ(screen.sections().friendCount, 2);
        EXPECT_EQ(screen.sections().birthdays.size(), 1);
        EXPECT_TRUE(renderWidget(&screen, QStringLiteral("friend_list_strip_birthdays")));
        // Guards the checks after the block: showing the new friends must not clear the mark while
        // the screen is still there.
        EXPECT_TRUE(a->isNew());
    }
    EXPECT_FALSE(a->isNew());
    EXPECT_FALSE(b->isNew());
}

TEST_F(FriendListScreen, SearchStatesAndTheLetterPopUp)
{
    FriendList *roster = FriendList::sharedInstance();
    const QList<FriendInfoPtr> friends = { makeFriend("11", "13900000011", {}, {}, QStringLiteral("王一")),
        makeFriend("12", "13900000012", {}, {}, QStringLiteral("王二")),
        makeFriend("13", "13900000013", {}, {}, QStringLiteral("吴三")),
        makeFriend("14", "13900000014", {}, {}, QStringLiteral("alice")) };
    // A birthday today files 王一 among the birthdays too: the search finds it twice.
    const testutil::NoonClock clock;
    friends.first()->userBaseInfo()->setBirthday(clock.today().toString(QStringLiteral("yyyy-MM-dd")));
    // Two days ahead counts as a coming birthday, which gives the cake check a row of the other
    // kind to compare with today's.
    friends.at(2)->userBaseInfo()->setBirthday(clock.today().addDays(2).toString(QStringLiteral("yyyy-MM-dd")));
    for (const FriendInfoPtr &f : friends)
        roster->addOrUpdatePartFriendInfo(f);
    FriendListViewController screen;
    screen.resize(320, 504);
    screen.loadViewIfNeeded();
    screen.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return idle(screen) && screen.sections().friendCount == 4; }));
    SearchLetterIndex *search = screen.searchIndex();
    EXPECT_EQ(screen.indexBar()->titles(), FriendListViewController::sectionKeys());
    // Only the two birthday rows show a cake; today's runs through its frames, a coming birthday's is a
    // still.
    auto cakes = [&] {
        // Keyed by friend id, so the keys come out sorted and two snapshots can be compared friend
        // by friend. The pixmap is turned into an image to keep the look of that moment.
        QMap<QString, QImage> shown;
        for (int i = 0; i < screen.rows()->rowCount(); ++i) {
            const auto row = screen.paintedRow(i);
            if (row && row->cake.shown())
                shown.insert(screen.rows()->row(i).friendInfo->voxlinId(), row->cake.pixmap.toImage());
        }
        return shown;
    };
    const auto before = cakes();
    ASSERT_EQ(before.keys(), (QStringList { QStringLiteral("11"), QStringLiteral("13") }));
    // The frame is advanced by hand, so the test need not wait for the animation's own pace.
    screen.nextCakeFrame();
    const auto after = cakes();
    EXPECT_NE(before.value(QStringLiteral("11")), after.value(QStringLiteral("11"))) << "today's cake moves";
    EXPECT_EQ(before.value(QStringLiteral("13")), after.value(QStringLiteral("13"))) << "a coming one stands";

    // Each step: the bar's event, then what the bar, the mask, the label and the list show.
    struct Step
    {
        // The name of the step appears in failure messages and also selects the steps that are
        // rendered to a picture.
        const char *what;
        std::function<void()> event;
        QString placeholder;
        bool maskShown;
        // An empty label means that the "no result" label is hidden.
        QString label;
        bool results;
        // Compared only when results is true; for the other steps the 0 is a filler.
        int rows;
        bool indexShown;
    };
    // Returns an event for the step table. The text is captured by value because the returned
    // function outlives this call, while the screen and the search are locals that outlive the
    // table. The bar gets its text first, then the search is told, as with real typing.
    auto type = [&](const QString &t) {
        return [&, t] {
            screen.searchBar()->setText(t);
            search->searchBarTextDidChange(t);
        };
    };
    const QString count = QStringLiteral("共4个好友");
    // The steps build on each other, so their order matters. 王 gives 3 rows: 王一 from the birthdays
    // and from W, and 王二 from W. The digits 900000014 end 13900000014 alone, so 1 row. Clearing
    // the text brings the mask back but stays in search mode; cancel alone restores the count and
    // the letter index.
    const QList<Step> steps = {
        { "begin", [&] { search->searchBarTextDidBeginEditing(); }, QStringLiteral("查找联系人"), true, {},
            false, 0, false },
        { "type 王", type(QStringLiteral("王")), QStringLiteral("查找联系人"), false, {}, true, 3, false },
        { "type a number", type(QStringLiteral("900000014")), QStringLiteral("查找联系人"), false, {}, true,
            1, false },
        { "type no match", type(QStringLiteral("zz")), QStringLiteral("查找联系人"), true,
            QStringLiteral("无结果"), true, 0, false },
        { "clear", type(QString()), QStringLiteral("查找好友"), true, {}, false, 0, false },
        { "cancel", [&] { search->searchBarCancelButtonClicked(); }, count, false, {}, false, 0, true },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.event();
        EXPECT_EQ(screen.searchBar()->placeholderText(), step.placeholder);
        // isHidden() reads the widget's own flag, so the result does not depend on whether its
        // parents are on screen.
        EXPECT_EQ(!search->maskView()->isHidden(), step.maskShown);
        // A hidden label is read as an empty text, so one comparison covers both its visibility
        // and its words.
        EXPECT_EQ(
            search->noResultLabel()->isHidden() ? QString() : search->noResultLabel()->text(), step.label);
        EXPECT_EQ(search->showSearch(), step.results);
        if (step.results) {
            EXPECT_EQ(screen.searchResults().size(), step.rows);
        }
        // During a search the letter index is emptied of its titles, so an empty title list stands
        // for a hidden index.
        EXPECT_EQ(!screen.indexBar()->titles().isEmpty(), step.indexShown);
        // The QByteArray makes this a comparison of the characters; two bare char pointers would
        // be compared by address.
        if (QByteArray(step.what) == "type 王")
            renderWidget(&screen, QStringLiteral("friend_list_search_results"));
        if (QByteArray(step.what) == "type no match")
            renderWidget(&screen, QStringLiteral("friend_list_search_no_result"));
    }

    // The search key without a match: the alert names the text; the list is unchanged.
    type(QStringLiteral("qq"))();
    search->searchBarSearchButtonClicked();
    const QList<AlertView *> alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first()->message(), QStringLiteral("未找到于\"qq\"相关的记录"));
    // The alert is dismissed before the search is cancelled, so that it does not stay up over the
    // steps that follow.
    alerts.first()->dismissWithClickedButtonIndex(0);
    search->searchBarCancelButtonClicked();
    EXPECT_EQ(screen.searchBar()->placeholderText(), count);

    // The letter pop-up: W offers 王 and 吴; a character scrolls to its first row of the section.
    const QStringList keys = FriendListViewController::sectionKeys();
    const int w = int(keys.indexOf(QStringLiteral("W")));
    // Asking for the section does two things: it returns the index for the list to jump to, and it
    // fills the pop-up with the letter and its characters, which the next lines read.
    ASSERT_EQ(search->sectionForSectionIndexTitle(keys, w), w);
    EXPECT_EQ(search->headerButton()->text(), QStringLiteral("W"));
    QStringList offered;
    for (QPushButton *b : search->characterButtons())
        offered.append(b->text());
    // Both lists are sorted because the test is about which characters are offered, not about the
    // order of the buttons.
    offered.sort();
    QStringList expected { QStringLiteral("王"), QStringLiteral("吴") };
    expected.sort();
    EXPECT_EQ(offered, expected);
    renderWidget(&screen, QStringLiteral("friend_list_letter_popup"));
    EXPECT_TRUE(screen.searchScrollToFirstCharacter(QStringLiteral("W"), w, QStringLiteral("吴")));
    // 马 is read ma and belongs under M, so the W section has no row for it and the call reports
    // failure.
    EXPECT_FALSE(screen.searchScrollToFirstCharacter(QStringLiteral("W"), w, QStringLiteral("马")));
    EXPECT_FALSE(screen.searchScrollToFirstCharacter(QStringLiteral("Q"), int(keys.indexOf("Q")), "q"))
        << "an empty letter scrolls nowhere";
}

// The list is painted rows: a tap on a friend's row opens that friend, on the footer's button the
// invite, on an avatar of the strip that new friend (who leaves the strip); a letter of the index
// scrolls its header to the top.
TEST_F(FriendListScreen, TapsOnPaintedRowsReachTheirControls)
{
    FriendList *roster = FriendList::sharedInstance();
    roster->addOrUpdatePartFriendInfo(makeFriend("31", "13900000031", {}, {}, QStringLiteral("新朋友"), {}, true));
    // Makes ids 40 to 79 with names that run through the alphabet and start again at A. For i = 2
    // this gives id 42, phone 13900000102 and name C友2; padding i to two digits keeps the phones
    // at eleven.
    for (int i = 0; i < 40; ++i)
        roster->addOrUpdatePartFriendInfo(makeFriend(QString::number(40 + i),
            QStringLiteral("139000001%1").arg(i, 2, 10, QLatin1Char('0')), {}, {},
            QStringLiteral("%1友%2").arg(QChar(u'A' + i % 26)).arg(i)));
    int invites = 0;
    FriendListHooks::instance().openInvite = [&](ViewController *) { ++invites; };
    FriendListViewController screen;
    screen.resize(320, 504);
    screen.loadViewIfNeeded();
    screen.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return idle(screen) && screen.sections().friendCount == 41; }));
    QWidget *viewport = screen.refreshList()->viewport();
    // Finds the first row of a kind, with an empty text matching any row of that kind. It returns
    // -1 when there is none, which the strip check below relies on.
    auto rowOf = [&](FriendRowsModel::Kind kind, const QString &text = {}) {
        for (int i = 0; i < screen.rows()->rowCount(); ++i)
            if (screen.rows()->row(i).kind == kind && (text.isEmpty() || screen.rows()->row(i).text == text))
                return i;
        return -1;
    };
    // The row is scrolled into view before its rectangle is read, since scrolling moves it. A
    // given point counts from the row's top left corner; a null point means the centre, so the
    // corner itself cannot be asked for.
    auto tapRow = [&](int row, QPoint at = {}) {
        screen.refreshList()->scrollTo(screen.rows()->index(row));
        const QRect rect = screen.rowRect(row);
        ASSERT_TRUE(viewport->rect().contains(rect.center())) << row;
        // The click goes to the viewport because the rows are painted and have no widgets of their
        // own; the list has to work out the row and control from the position.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at.isNull() ? rect.center() : rect.topLeft() + at);
    };

    tapRow(rowOf(FriendRowsModel::Kind::Letter, QStringLiteral("C友2")));
    EXPECT_EQ(opened, QStringList { QStringLiteral("42") });
    // x = 160 is the middle of the 320-point width, where the button lies; the second tap uses the
    // same row but lands near its left edge.
    tapRow(rowOf(FriendRowsModel::Kind::Footer), { 160, 37 });
    EXPECT_EQ(invites, 1);
    tapRow(rowOf(FriendRowsModel::Kind::Footer), { 5, 80 });
    EXPECT_EQ(invites, 1) << "beside the button nothing opens";

    screen.refreshList()->scrollToTop();
    ASSERT_TRUE(screen.newFriendStrip());
    // There is one new friend, 31, so the first button found in the strip is that friend's avatar.
    auto *avatar = screen.newFriendStrip()->findChild<QPushButton *>();
    ASSERT_TRUE(avatar);
    QTest::mouseClick(avatar, Qt::LeftButton);
    EXPECT_EQ(opened.last(), QStringLiteral("31"));
    EXPECT_TRUE(screen.newFriends().isEmpty());
    EXPECT_EQ(rowOf(FriendRowsModel::Kind::Strip), -1) << "the emptied strip leaves the list";

    const QStringList keys = FriendListViewController::sectionKeys();
    emit screen.indexBar()->titleTouched(int(keys.indexOf(QStringLiteral("M"))));
    const int header = rowOf(FriendRowsModel::Kind::Header, QStringLiteral("M"));
    // A list cannot scroll past its end, so a header close to the bottom stops short of the top.
    // The expected position is the smaller of the header's top and the scroll limit.
    EXPECT_EQ(screen.refreshList()->verticalScrollBar()->value(),
        qMin(screen.rows()->rowTop(header), screen.refreshList()->verticalScrollBar()->maximum()));
    // The hook refers to the local counter and would outlive it, so it is removed before the test
    // returns.
    FriendListHooks::instance().openInvite = nullptr;
}

// The new-friend strip names each friend by the book's name for the friend's number whenever the book
// holds the number (even an empty name), else by the roster's name for the friend; a name longer than its slot under the avatar ends in "…".
TEST_F(FriendListScreen, TheNewFriendStripNamesFriendsByTheBookAndElides)
{
    const QString longName = QStringLiteral("一个名字长到新朋友条里放不下的人");
    struct Case
    {
        // The id also ends the phone number: "33" gives 13900000033. The cases run from the
        // largest id down, so friends.at(i) matches the i-th name in the strip.
        const char *id;
        bool inBook;
        QString bookName;
        QString nickname;
    };
    // Shown largest id first.
    const Case cases[] = {
        { "33", false, {}, QStringLiteral("阿明") },
        // The book's person has no name the user typed: the roster names the friend by the nickname.
        { "32", true, {}, QStringLiteral("昵称二") },
        { "31", true, longName, QStringLiteral("昵称一") },
    };
    QList<FriendInfoPtr> friends;
    for (const Case &c : cases) {
        const QString phone = QStringLiteral("139000000") + QString::fromLatin1(c.id);
        FriendInfoPtr f = makeFriend(QString::fromLatin1(c.id), phone, {}, {}, c.nickname, {}, true);
        friends.append(f);
        FriendList::sharedInstance()->addOrUpdatePartFriendInfo(f);
        if (!c.inBook)
            continue;
        auto contact = std::make_shared<ContactInfo>();
        contact->setName(c.bookName);
        // The flag is false for both people in the book, yet the long name is still expected in
        // the strip: the strip takes the book's name whether or not the user typed it.
        contact->setUserHaveSetUserName(false);
        auto pair = std::make_shared<PhoneNumber2FriendInfoContactInfo>();
        pair->setContact(contact);
        pair->setFriendInfo(f);
        // The book entry is filed under the phone number, the key by which the strip looks a
        // friend up, and it is in place before the screen is built.
        FriendContactMapObj::instance()->setData(pair, phone);
    }
    FriendListViewController screen;
    screen.resize(320, 504);
    screen.loadViewIfNeeded();
    screen.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return idle(screen) && screen.sections().friendCount == 3; }));
    ASSERT_TRUE(screen.newFriendStrip());
    QList<ElidingLabel *> names = screen.newFriendStrip()->findChildren<ElidingLabel *>(QStringLiteral("newFriendName"));
    // findChildren follows the object tree, not the layout, so the labels are sorted by x to read
    // them from left to right.
    std::sort(names.begin(), names.end(), [](const QWidget *a, const QWidget *b) { return a->x() < b->x(); });
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names.at(0)->fullText(), friends.at(0)->showContactName()) << "not in the book: the roster's name";
    // Shows that the roster does have a name for this friend, so the empty label checked next
    // comes from the book and not from missing data.
    EXPECT_EQ(friends.at(1)->showContactName(), QStringLiteral("昵称二"));
    EXPECT_EQ(names.at(1)->fullText(), QString()) << "in the book: its name, even an empty one";
    EXPECT_EQ(names.at(2)->fullText(), longName);
    const ElidingLabel *shortened = names.at(2);
    EXPECT_TRUE(shortened->text().endsWith(QChar(0x2026))) << shortened->text().toStdString();
    // Measures the shortened text in the label's own font: ending in "…" would not be enough if
    // the text still ran past the slot.
    EXPECT_LE(shortened->fontMetrics().horizontalAdvance(shortened->text()), shortened->contentsRect().width());
}

TEST_F(FriendListScreen, PhotosComeByUrlElseThePlaceholder)
{
    // A picture already in the cache stands for a downloaded one.
    const QString url = QStringLiteral("http://127.0.0.1:9/face/21.png");
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The picture is cached under the friend's exact URL before the screen exists, so no download
    // is needed to show it.
    platform::ImageCache::sharedInstance()->storeImage(red, url);
    // This friend is marked new and so appears twice, in the strip and under a letter. Friend 22
    // is not new and has the letter row alone, hence the 2 and 1 colours expected below.
    FriendInfoPtr withUrl = makeFriend("21", "13900000021", {}, {}, QStringLiteral("有图"), {}, true);
    withUrl->userBaseInfo()->setFaceUrl(url);
    FriendList::sharedInstance()->addOrUpdatePartFriendInfo(withUrl);
    FriendList::sharedInstance()->addOrUpdatePartFriendInfo(
        makeFriend("22", "13900000022", {}, {}, QStringLiteral("无图")));
    FriendListViewController screen;
    screen.resize(320, 504);
    screen.loadViewIfNeeded();
    screen.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return idle(screen) && screen.sections().friendCount == 2; }));
    // The strip's avatars are its own labels; the letter rows are read as they are painted.
    auto photoColours = [&](const QString &id) {
        QList<QRgb> out;
        if (QWidget *strip = screen.newFriendStrip()) {
            for (QLabel *head : strip->findChildren<QLabel *>(QStringLiteral("friendHeadImage")))
                if (head->property("voxlinId").toString() == id && !head->pixmap().isNull())
                    out.append(head->pixmap().toImage().pixel(4, 4));
        }
        for (int i = 0; i < screen.rows()->rowCount(); ++i) {
            const FriendInfoPtr f = screen.rows()->row(i).friendInfo;
            const auto row = f && f->voxlinId() == id ? screen.paintedRow(i) : std::nullopt;
            // The painted picture may have another size, so it is scaled to 8 by 8 first, and the
            // point (4, 4) then lies in its middle.
            if (row && row->head.shown())
                out.append(row->head.pixmap.toImage().scaled(8, 8).pixel(4, 4));
        }
        return out;
    };
    // The strip and the letter row both show the picture of the URL.
    ASSERT_TRUE(testutil::waitUntil([&] {
        const auto c = photoColours(QStringLiteral("21"));
        // Both conditions are needed: two pictures are shown, and both are red, so neither place
        // still has the placeholder.
        return c.size() == 2 && c.count(qRgb(255, 0, 0)) == 2;
    }));
    const auto plain = photoColours(QStringLiteral("22"));
    ASSERT_EQ(plain.size(), 1);
    EXPECT_NE(plain.first(), qRgb(255, 0, 0));
    renderWidget(&screen, QStringLiteral("friend_list_photos"));

    // A deletion announced from a worker thread removes the friend and rebuilds on the UI thread.
    std::thread poster([] {
        platform::NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("nfDeleteFriend"), QStringLiteral("22"));
    });
    // The thread has to be joined before its object goes away, or the program would terminate.
    // After the join the notification has been posted, and the wait below lets the UI thread carry
    // out the rebuild.
    poster.join();
    ASSERT_TRUE(testutil::waitUntil([&] { return idle(screen) && screen.sections().friendCount == 1; }));
    EXPECT_TRUE(photoColours(QStringLiteral("22")).isEmpty());
}

} // namespace
