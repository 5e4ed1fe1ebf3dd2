// The multi-select picker over a real in-memory book: sections and search, choosing and select-all, the
// scroll position across tabs, and the confirm of each mode (SMS through the composer fake).
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "contacts/ContactHooks.h"
#include "contacts/ContactsList.h"
#include "contacts/PickerRowDelegate.h"
#include "contacts/SelectContactsView.h"
#include "contacts/SystemContactOperate.h"
#include "core/UserInfoManager.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/gui/FakeAddressBookStore.h"
#include "platform/gui/FakeSmsComposer.h"
#include "OutsideBook.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/NavigationStack.h"
#include "ui/QvProgressHUD.h"
#include "ui/SearchLetterIndex.h"
#include "ui/SystemSmsOperate.h"

namespace {

using platform::AddressBookPerson;


ContactInfoPtr entry(const QString &name, const QStringList &numbers = {}, qint32 rcdId = 0)
{
    auto e = std::make_shared<ContactInfo>();
    e->setName(name);
    e->setNumList(numbers);
    e->setRcdId(rcdId);
    return e;
}

QStringList names(const QList<ContactInfoPtr> &list)
{
    QStringList out;
    for (const ContactInfoPtr &e : list)
        out << e->name();
    return out;
}

// A friend as the roster makes him: his own nickname, which names him where the book does not.
FriendInfoPtr friendInfo(const QString &name, const QString &userId, const QString &phone = QString())
{
    auto profile = std::make_shared<UserBaseInfo>();
    profile->setVoxlinId(userId);
    profile->setPhoneNum(phone);
    profile->setNickname(name);
    auto info = std::make_shared<FriendInfo>();
    info->setShowContactName(name);
    info->setVoxlinId(userId);
    info->setUserBaseInfo(profile);
    return info;
}

class SelectContactsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No friend stays linked to a person of another test's book.
        FriendContactMapObj::instance()->clearMemoryData();
        platform::SmsComposer::setInstance(&composer);
        SystemSmsOperate::sharedInstance()->setHostProvider([this] { return &host; });
    }
    void TearDown() override
    {
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0);
        delete picker;
        hosted.reset();
        // A saved edit brings memory up to date on the book's write queue, through the live list (the
        // add-a-number test ends while that read-back may still run): it finishes before the list goes.
        EXPECT_TRUE(platform::AddressBookStore::waitForWrites(testutil::kWaitMs));
        list.reset();
        SystemSmsOperate::sharedInstance()->setHostProvider({});
        platform::SmsComposer::setInstance(nullptr);
    }

    int add(const QString &first, const QStringList &numbers)
    {
        AddressBookPerson p;
        p.firstName = first;
        for (const QString &number : numbers)
            p.phones.append({ QStringLiteral("_$!<Mobile>!$_"), number });
        return store->addPerson(p);
    }
    void load()
    {
        list = std::make_unique<ContactsList>(store);
        ASSERT_TRUE(list->waitForLoadAllDone(testutil::kWaitMs));
    }
    // Opens the picker over the contacts tab as the app pushes it, and waits for the pool build of the
    // sections to land.
    void shown(SelectContactsView *view)
    {
        picker = view;
        hosted = std::make_unique<HostedScreen>(withBottomBarHidden(view), 1);
        ASSERT_TRUE(testutil::waitUntil([&] { return !picker->sectionsPending(); }, testutil::kWaitMs));
    }
    // The picker closes itself with a deferred delete.
    bool closed()
    {
        return testutil::waitUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return picker.isNull();
            },
            testutil::kWaitMs);
    }
    // The list row showing this text (an entry's name, a header's key, the footer's button).
    int rowOf(const QString &text) const
    {
        for (int i = 0; i < picker->shownRowCount(); ++i)
            if (picker->tableView()->model()->index(i, 0).data().toString() == text)
                return i;
        return -1;
    }
    // A click where a user would: the row scrolled into view, at `at` in it (its centre by default).
    void tapRow(int row, QPoint at = {})
    {
        ASSERT_GE(row, 0);
        picker->tableView()->scrollTo(picker->tableView()->model()->index(row, 0));
        const QRect rect = picker->shownRowRect(row);
        ASSERT_TRUE(picker->tableView()->viewport()->rect().contains(rect.center()));
        // As a user taps what the list shows: its rows painted first.
        ASSERT_TRUE(testutil::waitUntil([&] { return picker->takesTaps(); }));
        QTest::mouseClick(
            picker->tableView()->viewport(), Qt::LeftButton, {}, at.isNull() ? rect.center() : rect.topLeft() + at);
    }
    ContactInfoPtr find(const QString &name) const
    {
        for (const ContactInfoPtr &e : picker->contactArray() + picker->rightTableContactArray())
            if (e->name() == name)
                return e;
        return nullptr;
    }

    std::shared_ptr<platform::FakeAddressBookStore> store
        = std::make_shared<platform::FakeAddressBookStore>();
    std::unique_ptr<ContactsList> list;
    platform::FakeSmsComposer composer;
    QWidget host;
    std::unique_ptr<HostedScreen> hosted;
    QPointer<SelectContactsView> picker;
};

// Sections by the first character: ASCII letters by letter in either case, É and other Latin letters
// under "#" through the pinyin table, Han by pinyin; empty and "#"-names in none; order kept.
TEST_F(SelectContactsViewTest, SectionsByFirstCharacter)
{
    const QList<ContactInfoPtr> all = { entry(QStringLiteral("Anna")), entry(QStringLiteral("#tag")),
        entry(QStringLiteral("abel")), entry(QStringLiteral("Émile")), entry(QString()),
        entry(QStringLiteral("张三")), entry(QStringLiteral("Bob")) };
    const SelectContactsView::Sections sections = SelectContactsView::buildSections(all);
    EXPECT_EQ(sections.size(), 27);
    EXPECT_EQ(names(sections.value(QStringLiteral("A"))),
        (QStringList { QStringLiteral("Anna"), QStringLiteral("abel") }));
    EXPECT_EQ(names(sections.value(QStringLiteral("#"))), QStringList { QStringLiteral("Émile") });
    EXPECT_EQ(names(sections.value(QStringLiteral("Z"))), QStringList { QStringLiteral("张三") });
    EXPECT_EQ(names(sections.value(QStringLiteral("B"))), QStringList { QStringLiteral("Bob") });
    int placed = 0;
    for (const auto &rows : sections)
        placed += int(rows.size());
    EXPECT_EQ(placed, 5) << "the empty name and the #-name are in no section";
}

// Names match case-sensitively, numbers by any run of digits; the results come reversed.
TEST_F(SelectContactsViewTest, SearchMatchesNamesExactlyAndNumbersAnywhere)
{
    const QList<ContactInfoPtr> all = { entry(QStringLiteral("Lily"), { QStringLiteral("13800000001") }),
        entry(QStringLiteral("lisa"), { QStringLiteral("0755-1380") }), entry(QStringLiteral("李四")),
        entry(QStringLiteral("Linda"), { QStringLiteral("+86 139") }) };
    const struct
    {
        QString text;
        QStringList expected;
    } cases[] = {
        { QStringLiteral("Li"), { QStringLiteral("Linda"), QStringLiteral("Lily") } },
        { QStringLiteral("li"), { QStringLiteral("lisa") } },
        { QStringLiteral("138"), { QStringLiteral("lisa"), QStringLiteral("Lily") } },
        { QStringLiteral("李"), { QStringLiteral("李四") } },
        { QStringLiteral("xyz"), {} },
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(SelectContactsView::getSearchResult(all, c.text)), c.expected)
            << c.text.toStdString();
}

// "全选" while results show chooses just the results and clears earlier choices outside them; pressed
// again it clears all. Tapping a chosen row on the chosen tab removes it there.
TEST_F(SelectContactsViewTest, SelectAllFollowsTheResults)
{
    add(QStringLiteral("Lily"), { QStringLiteral("1") });
    add(QStringLiteral("Linda"), { QStringLiteral("2") });
    add(QStringLiteral("Bob"), { QStringLiteral("3") });
    load();
    shown(SelectContactsView::forCard(QStringLiteral("139"), QStringLiteral("名片"), nullptr));
    EXPECT_EQ(picker->placeholder(), QStringLiteral("共3个联系人"));
    picker->buttonClick(2);
    EXPECT_EQ(picker->placeholder(), QStringLiteral("共0个联系人"));
    picker->buttonClick(1);
    picker->tapEntry(find(QStringLiteral("Bob")));
    EXPECT_EQ(picker->chosenTabTitle(), QStringLiteral("已有联系人(1)"));

    picker->setSearchText(QStringLiteral("Li"));
    picker->allselected();
    QStringList chosen = names(picker->rightTableContactArray());
    chosen.sort();
    EXPECT_EQ(chosen, (QStringList { QStringLiteral("Lily"), QStringLiteral("Linda") }));
    EXPECT_EQ(find(QStringLiteral("Bob"))->selected(), 0);
    picker->allselected();
    EXPECT_TRUE(picker->rightTableContactArray().isEmpty());

    picker->searchBarCancelButtonClicked();
    picker->tapEntry(find(QStringLiteral("Lily")));
    picker->buttonClick(2);
    picker->tapEntry(find(QStringLiteral("Lily")));
    EXPECT_TRUE(picker->rightTableContents().value(QStringLiteral("L")).isEmpty());
    EXPECT_EQ(picker->chosenTabTitle(), QStringLiteral("已有联系人(0)"));
    EXPECT_EQ(find(QStringLiteral("Lily"))->selected(), 0);
}

// Back on the available tab the list returns to the first row that was visible.
TEST_F(SelectContactsViewTest, TheAvailableTabKeepsItsScrollPosition)
{
    for (char c = 'A'; c <= 'Z'; ++c)
        for (int i = 0; i < 4; ++i)
            add(QString(QLatin1Char(c)) + QString::number(i), { QStringLiteral("100") + QString::number(i) });
    load();
    shown(SelectContactsView::forCard(QStringLiteral("139"), QStringLiteral("名片")));
    picker->show();
    picker->scrollToRow(QStringLiteral("M"), 2);
    ASSERT_EQ(picker->firstVisibleEntry()->name(), QStringLiteral("M2"));
    picker->buttonClick(2);
    picker->buttonClick(1);
    ASSERT_TRUE(picker->firstVisibleEntry());
    EXPECT_EQ(picker->firstVisibleEntry()->name(), QStringLiteral("M2"));
}

// One-key dial: a person with three numbers gives three rows; the second row stores the second number.
TEST_F(SelectContactsViewTest, OneKeyDialListsEveryNumber)
{
    add(QStringLiteral("Tom"), { QStringLiteral("111"), QStringLiteral("222"), QStringLiteral("333") });
    load();
    QStringList stored;
    auto &h = ContactHooks::instance();
    h.oneKeyDialSetConfig = [&](const QString &name, const QString &number) { stored << name << number; };
    shown(SelectContactsView::withMode(SelectContactsView::OneKeyDial));
    const QList<ContactInfoPtr> rows = picker->tableContents().value(QStringLiteral("T"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(1)->mobileNum(), QStringLiteral("222"));
    picker->tapEntry(rows.at(1));
    EXPECT_EQ(stored, (QStringList { QStringLiteral("Tom"), QStringLiteral("222") }));
    ASSERT_TRUE(closed()) << "the picker closes";
}

// Bulk SMS: 30 recipients open the composer at once, 31 ask first and go to the batch screen; a
// chosen entry without a number adds no recipient. The card with nothing chosen has no recipient.
TEST_F(SelectContactsViewTest, SmsRecipientsAndTheBatchQuestion)
{
    for (int count : { 30, 31 }) {
        QList<ContactInfoPtr> persons;
        for (int i = 0; i < count; ++i)
            persons << entry(QStringLiteral("P%1").arg(i),
                { QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')) }, i + 1);
        persons << entry(QStringLiteral("NoNumber"), {}, 100);
        QStringList batch;
        auto &h = ContactHooks::instance();
        h.pushMessageGroupSend
            = [&](QWidget *, const QStringList &numbers, const QString &) { batch = numbers; };
        delete picker;
        shown(SelectContactsView::forBulkSms(persons));
        picker->allselected();
        const qsizetype before = composer.presentations().size();
        picker->onSureButtonClick();
        if (count == 30) {
            ASSERT_EQ(composer.presentations().size(), before + 1);
            EXPECT_EQ(composer.presentations().last().recipients.size(), 30);
            EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
        } else {
            EXPECT_EQ(composer.presentations().size(), before);
            ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
            EXPECT_EQ(AlertView::visibleAlerts().first()->message(),
                QStringLiteral("当群发的人数大于30人，系统将自动分成30人一组发送。"));
            AlertView::visibleAlerts().first()->dismissWithClickedButtonIndex(1);
            EXPECT_EQ(batch.size(), 31);
        }
    }

    delete picker;
    add(QStringLiteral("Ann"), { QStringLiteral("1") });
    load();
    shown(SelectContactsView::forCard(QStringLiteral("13900000000"), QStringLiteral("王五")));
    picker->onSureButtonClick();
    ASSERT_FALSE(composer.presentations().isEmpty());
    EXPECT_TRUE(composer.presentations().last().recipients.isEmpty());
    EXPECT_EQ(composer.presentations().last().body, QStringLiteral("姓名: 王五 电话: 13900000000"));
}

// Group members: a move in and back out records two changes replayed in order on confirm, leaving the
// person outside; before confirm nothing reaches the book; back asks only after a move.
TEST_F(SelectContactsViewTest, GroupMovesAreReplayedOnConfirm)
{
    const int ann = add(QStringLiteral("Ann"), { QStringLiteral("1") });
    const int bob = add(QStringLiteral("Bob"), { QStringLiteral("2") });
    const int group = store->addGroup(QStringLiteral("同事"));
    store->addMember(group, bob);
    load();

    shown(SelectContactsView::forGroup(group));
    picker->goBack();
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    ASSERT_TRUE(closed());

    shown(SelectContactsView::forGroup(group));
    EXPECT_EQ(names(picker->rightTableContactArray()), QStringList { QStringLiteral("Bob") });
    picker->moveToGroupClick(ann);
    EXPECT_EQ(picker->chosenTabTitle(), QStringLiteral("已有群组成员(2)"));
    EXPECT_FALSE(store->groupIdsOfPerson(ann).contains(group)) << "nothing is written before confirm";
    picker->buttonClick(2);
    picker->moveToGroupClick(ann);
    picker->moveToGroupClick(bob);
    const QList<ModificationInfo> changes = picker->modifications();
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes.at(0).modificationType, ModificationInfo::JoinGroup);
    EXPECT_EQ(changes.at(1).modificationType, ModificationInfo::LeaveGroup);

    picker->goBack();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
    EXPECT_EQ(AlertView::visibleAlerts().first()->message(), QStringLiteral("是否放弃对群组成员的操作?"));
    AlertView::visibleAlerts().first()->dismissWithClickedButtonIndex(0);
    ASSERT_FALSE(picker.isNull()) << "否 keeps the picker";

    picker->onSureButtonClick();
    // Memory at once, the book after its write queue.
    EXPECT_TRUE(list->getContactInfoByRcdId(ann)->groupDateArray().isEmpty());
    EXPECT_TRUE(list->getContactInfoByRcdId(bob)->groupDateArray().isEmpty());
    ASSERT_TRUE(platform::AddressBookStore::waitForWrites(testutil::kWaitMs));
    EXPECT_TRUE(store->groupIdsOfPerson(ann).isEmpty());
    EXPECT_TRUE(store->groupIdsOfPerson(bob).isEmpty());
    EXPECT_TRUE(list->getContactInfoByRcdId(ann)->groupDateArray().isEmpty());
    EXPECT_TRUE(list->getContactInfoByRcdId(bob)->groupDateArray().isEmpty());
    EXPECT_EQ(list->groupKeyList().value(0).contactCount, 0);
}

// The sections come from a pool build over a copy of the list; a move made before they land is not
// undone by them (the stale build runs again).
TEST_F(SelectContactsViewTest, AMoveBeforeTheSectionsLandIsKept)
{
    const int ann = add(QStringLiteral("Ann"), { QStringLiteral("1") });
    add(QStringLiteral("Amy"), { QStringLiteral("2") });
    const int group = store->addGroup(QStringLiteral("同事"));
    load();
    picker = SelectContactsView::forGroup(group);
    ASSERT_TRUE(picker->sectionsPending());
    picker->moveToGroupClick(ann);
    shown(picker);
    EXPECT_EQ(
        names(picker->tableContents().value(QStringLiteral("A"))), QStringList { QStringLiteral("Amy") });
    EXPECT_EQ(names(picker->rightTableContents().value(QStringLiteral("A"))),
        QStringList { QStringLiteral("Ann") });
}

// Group talk: the own id is added once; the limit alert counts the maximum minus one; with no stored
// maximum the start is not refused (the room's own limit answers); nothing chosen asks for friends.
TEST_F(SelectContactsViewTest, GroupTalkLimitsAndOwnId)
{
    networkReachableFlag = 1;
    UserInfoManager::sharedInstance()->setLoginUserId(QStringLiteral("me"));
    QList<QStringList> started;
    auto &h = ContactHooks::instance();
    h.startGroupChat = [&](const QStringList &ids) { started << ids; };
    auto friendsOf = [](int count, bool withMe) {
        QList<FriendInfoPtr> friends;
        for (int i = 0; i < count; ++i)
            friends << friendInfo(QStringLiteral("F%1").arg(i), QStringLiteral("u%1").arg(i));
        if (withMe)
            friends << friendInfo(QStringLiteral("Me"), QStringLiteral("me"));
        return friends;
    };
    const struct
    {
        int friends;
        bool withMe;
        std::optional<int> maximum;
        int startedWith; // 0: refused
        QString alert;
    } cases[] = {
        { 100, false, 100, 0, QStringLiteral("您只能再邀请99人加入群聊") },
        { 99, false, 100, 100, QString() },
        { 2, true, 100, 3, QString() },
        { 3, false, std::nullopt, 4, QString() },
        { 0, false, 100, 0, QStringLiteral("请选择好友") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.friends);
        UserInfoManager::sharedInstance()->setClusterInfo(c.maximum
                ? std::optional<QVariantMap>(QVariantMap { { QStringLiteral("maxusercount"), *c.maximum } })
                : std::nullopt);
        started.clear();
        delete picker;
        shown(SelectContactsView::forFriends(SelectContactsView::GroupTalk, friendsOf(c.friends, c.withMe)));
        if (c.friends > 0)
            picker->allselected();
        EXPECT_EQ(picker->startButtonEnabled(), c.friends > 0);
        picker->startGroupTalk();
        if (c.startedWith) {
            ASSERT_EQ(started.size(), 1);
            EXPECT_EQ(started.first().size(), c.startedWith);
            EXPECT_EQ(started.first().count(QStringLiteral("me")), 1);
        } else {
            EXPECT_TRUE(started.isEmpty());
            ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
            EXPECT_EQ(AlertView::visibleAlerts().first()->message(), c.alert);
            AlertView::visibleAlerts().first()->dismissWithClickedButtonIndex(0);
        }
    }
}

// Opened to create a group, the start button hands the chosen user ids to the group layer: 1 to 99
// friends; the answer closes the picker or tells the failure.
TEST_F(SelectContactsViewTest, GroupCreationTakesOneToNinetyNineFriends)
{
    networkReachableFlag = 1;
    QList<QStringList> asked;
    int answer = 0;
    auto &h = ContactHooks::instance();
    h.createGroupByMemberList
        = [&](const QStringList &ids, const std::function<void(int, const QString &)> &done) {
              asked << ids;
              done(answer, answer ? QStringLiteral("群人数已达上限") : QString());
          };
    const struct
    {
        int friends;
        int code;
        QString notice; // empty: created, the picker closes
    } cases[] = {
        { 0, 0, QStringLiteral("选择好友") },
        { 100, 0, QStringLiteral("最多只能选99个好友") },
        { 2, 101, QStringLiteral("创建群失败 错误:群人数已达上限") },
        { 99, 0, QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.friends);
        QList<FriendInfoPtr> friends;
        for (int i = 0; i < c.friends; ++i)
            friends << friendInfo(QStringLiteral("F%1").arg(i), QStringLiteral("u%1").arg(i));
        asked.clear();
        answer = c.code;
        delete picker;
        shown(SelectContactsView::forGroupCreation(friends));
        if (c.friends > 0)
            picker->allselected();
        picker->startGroupTalk();
        EXPECT_EQ(asked.size(), c.friends > 0 && c.friends < 100 ? 1 : 0);
        if (c.notice.isEmpty()) {
            EXPECT_EQ(asked.first().size(), 99);
            EXPECT_TRUE(closed());
        } else {
            EXPECT_EQ(QvProgressHUD::shareInstance()->labelText(), c.notice);
            EXPECT_FALSE(picker.isNull());
        }
    }
}

// Whatever screen opens it (the group tab's "+", a group's add cell, a call's "+"), a friend picker names
// a friend as the friend lists do: by the name the user gave the number's person in the book, else by
// the friend's own nickname; and each section lists its friends in that name's order, in whatever order
// they came.
TEST_F(SelectContactsViewTest, EveryFriendPickerNamesFriendsAsTheBookDoes)
{
    add(QStringLiteral("Ann"), { QStringLiteral("13800000008") });
    load();
    RosterAddressBook::instance().contactByNumber
        = [this](const QString &number) { return list->getContactInfoByNumber(number); };
    const struct
    {
        const char *opener;
        std::function<SelectContactsView *(const QList<FriendInfoPtr> &)> open;
    } openers[] = {
        { "group creation", [](const QList<FriendInfoPtr> &f) { return SelectContactsView::forGroupCreation(f); } },
        { "invitation",
            [](const QList<FriendInfoPtr> &f) {
                return SelectContactsView::forFriends(SelectContactsView::InviteToGroup, f);
            } },
    };
    for (const auto &o : openers) {
        SCOPED_TRACE(o.opener);
        // As the roster has them before anything named them: each by his nickname.
        const QList<FriendInfoPtr> friends { friendInfo(QStringLiteral("Amy"), QStringLiteral("u1"),
                                                 QStringLiteral("13800000009")),
            friendInfo(QStringLiteral("Zed"), QStringLiteral("u2"), QStringLiteral("13800000008")),
            friendInfo(QStringLiteral("Bob"), QStringLiteral("u3")) };
        delete picker;
        shown(o.open(friends));
        QStringList rows;
        for (int i = 0; i < picker->shownRowCount(); ++i)
            rows << picker->tableView()->model()->index(i, 0).data().toString();
        EXPECT_EQ(rows.join(u' ').toStdString(), "A Amy Ann B Bob 邀请好友");
    }
}

// The list is painted rows, and each control in them still takes a click: an entry row chooses its
// entry (the painted check mark turns), in the group mode only the row's move button acts, and the
// friend modes' footer button opens the invite.
TEST_F(SelectContactsViewTest, TapsOnPaintedRowsReachTheirControls)
{
    const int ann = add(QStringLiteral("Ann"), { QStringLiteral("1") });
    add(QStringLiteral("Bob"), { QStringLiteral("2") });
    const int group = store->addGroup(QStringLiteral("同事"));
    load();
    int invites = 0;
    ContactHooks::instance().pushInviteFriends = [&](QWidget *) { ++invites; };
    const QPoint move
        = PickerRowDelegate::moveButtonRect(QRect(0, 0, 320, PickerRowsModel::kEntryHeight)).center();

    // The card: the row's tap chooses Ann, and her row is painted with the other mark.
    shown(SelectContactsView::forCard(QStringLiteral("139"), QStringLiteral("名片")));
    picker->show();
    auto mark = [&] { return picker->paintedRow(rowOf(QStringLiteral("Ann")))->check.pixmap.toImage(); };
    const QImage unchosen = mark();
    tapRow(rowOf(QStringLiteral("Ann")));
    EXPECT_EQ(find(QStringLiteral("Ann"))->selected(), 1);
    EXPECT_EQ(picker->chosenTabTitle(), QStringLiteral("已有联系人(1)"));
    EXPECT_NE(mark(), unchosen);

    // The group: a tap on the row does nothing, one on its move button moves the person in.
    delete picker;
    shown(SelectContactsView::forGroup(group));
    picker->show();
    tapRow(rowOf(QStringLiteral("Ann")));
    EXPECT_TRUE(picker->modifications().isEmpty());
    tapRow(rowOf(QStringLiteral("Ann")), move);
    ASSERT_EQ(picker->modifications().size(), 1);
    EXPECT_EQ(picker->modifications().first().rcdId, ann);
    EXPECT_EQ(rowOf(QStringLiteral("Ann")), -1) << "Ann left the available rows";

    // A friend mode: the footer's button, and beside it nothing.
    delete picker;
    shown(SelectContactsView::forFriends(
        SelectContactsView::GroupTalk, { friendInfo(QStringLiteral("小明"), QStringLiteral("u1")) }));
    picker->show();
    tapRow(rowOf(QStringLiteral("邀请好友")), { 160, 37 });
    EXPECT_EQ(invites, 1);
    tapRow(rowOf(QStringLiteral("邀请好友")), { 5, 80 });
    EXPECT_EQ(invites, 1);
    tapRow(rowOf(QStringLiteral("小明")));
    EXPECT_EQ(picker->startButtonTitle(), QStringLiteral("发起群聊( 1 )"));
}

// The letter index is the shared one (its first entry the drawn magnifier, no glyph a font may lack)
// standing where a scroll bar would; no scroll bar covers the friends' member marks; the index moves
// the list.
TEST_F(SelectContactsViewTest, TheLetterIndexLeavesTheRowsWhole)
{
    QList<FriendInfoPtr> friends;
    for (const char *stem : { "Amy", "Bob", "Cat", "Dan" }) {
        for (int i = 0; i < 10; ++i) {
            const QString name = QString::fromLatin1(stem) + QString::number(i);
            friends.append(friendInfo(name, QStringLiteral("u") + name,
                QStringLiteral("1380000%1").arg(friends.size(), 4, 10, QChar('0'))));
        }
    }
    shown(SelectContactsView::forFriends(SelectContactsView::GroupTalk, friends));
    picker->show();
    HostedScreen::settle();
    SectionIndexBar *index = picker->indexBar();
    ASSERT_TRUE(index && index->isVisible());
    ASSERT_EQ(index->titles().size(), 28);
    EXPECT_EQ(index->titles().first(), SearchLetterIndex::kSearchSymbol);
    QListView *table = picker->tableView();
    ASSERT_GT(table->verticalScrollBar()->maximum(), 0) << "more rows than the list shows";
    EXPECT_FALSE(table->verticalScrollBar()->isVisible());
    EXPECT_EQ(table->viewport()->width(), table->width());
    for (int row = 0; row < picker->shownRowCount(); ++row) {
        const auto painted = picker->paintedRow(row);
        const QRect rowRect = picker->shownRowRect(row);
        if (!painted || !table->viewport()->rect().contains(rowRect))
            continue;
        SCOPED_TRACE(row);
        ASSERT_FALSE(painted->mark.pixmap.isNull());
        const QPoint mark
            = table->viewport()->mapTo(picker.data(), rowRect.topLeft() + painted->mark.frame.center());
        EXPECT_EQ(picker->childAt(mark), table->viewport());
        const QPoint markRight
            = table->viewport()->mapTo(picker.data(), rowRect.topLeft() + painted->mark.frame.topRight());
        EXPECT_EQ(picker->childAt(markRight), table->viewport());
    }
    QCoreApplication::processEvents();
    renderWidget(hosted->window(), "picker_friends_index");

    // The index's third entry is "B"; its first, the magnifier, goes back to the top.
    const auto touch = [&](int entry) {
        QTest::mouseClick(
            index, Qt::LeftButton, {}, QPoint(index->width() / 2, (2 * entry + 1) * index->height() / 56));
    };
    touch(2);
    ASSERT_TRUE(picker->firstVisibleEntry());
    EXPECT_TRUE(picker->firstVisibleEntry()->name().startsWith(u"Bob"))
        << picker->firstVisibleEntry()->name().toStdString();
    touch(0);
    EXPECT_EQ(table->verticalScrollBar()->value(), 0);
}

// The group members' picker offers "添加群组成员", which brings the persons who can join.
TEST_F(SelectContactsViewTest, TheGroupMembersPickerOffersToAddMembers)
{
    add(QStringLiteral("Ann"), { QStringLiteral("1") });
    const int group = store->addGroup(QStringLiteral("同事"));
    load();
    shown(SelectContactsView::forGroup(group));
    picker->show();
    QPushButton *add = picker->addGroupMembersButton();
    ASSERT_TRUE(add->isVisible());
    EXPECT_EQ(add->text(), QStringLiteral("添加群组成员"));
    picker->buttonClick(2);
    ASSERT_TRUE(picker->showsChosenTab());
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_FALSE(picker->showsChosenTab());
    EXPECT_GE(rowOf(QStringLiteral("Ann")), 0);
    EXPECT_EQ(describeFaults(hosted->faults()), "");

    delete picker;
    shown(SelectContactsView::forBulkSmsGroup(group));
    EXPECT_FALSE(picker->addGroupMembersButton()->isVisibleTo(picker.data()));
}

// A dialled number added to an existing person: the editor opens over the picker, and whether the user
// saves or cancels, the tab ends on its first screen (the dial screen) with no picker left over it.
TEST_F(SelectContactsViewTest, AddingANumberToAPersonEndsOnTheTabsFirstScreen)
{
    const int zhang = add(QStringLiteral("张三"), { QStringLiteral("13800000001") });
    load();
    ContactHooks::instance().pushSelectContactsView = [](QWidget *presenting) {
        SelectContactsView::pushOver(
            presenting, SelectContactsView::withMode(SelectContactsView::AddToExisting));
    };
    contactstest::SavingPersonEditor editor(store);
    for (const bool cancels : { true, false }) {
        SCOPED_TRACE(cancels ? "cancelled" : "saved");
        editor.cancels = cancels;
        hosted = std::make_unique<HostedScreen>(new ViewController, 0);
        NavigationStack *stack = hosted->stack();
        ViewController *first = stack->viewControllers().first();
        auto *operate = SystemContactOperate::getShareSystemContactOperate(first);
        operate->addOneContact(QStringLiteral("13712345678"));
        auto *sheet = hosted->window()->findChild<ActionSheet *>();
        ASSERT_TRUE(sheet);
        sheet->dismissWithClickedButtonIndex(1);
        HostedScreen::settle();
        picker = qobject_cast<SelectContactsView *>(stack->topViewController());
        ASSERT_TRUE(picker);
        ASSERT_EQ(picker->selectContactsMode(), SelectContactsView::AddToExisting);
        tapRow(rowOf(QStringLiteral("张三")));
        ASSERT_EQ(editor.shown.size(), cancels ? 1 : 2);
        EXPECT_EQ(editor.shown.last().phones.last().value, QStringLiteral("13712345678"));
        EXPECT_TRUE(
            testutil::waitUntil([&] { return stack->topViewController() == first; }, testutil::kWaitMs));
        EXPECT_TRUE(closed());
        const auto phones = store->personWithId(zhang)->phones;
        EXPECT_EQ(phones.size(), cancels ? 1 : 2);
        hosted.reset();
    }
}

// Every mode, with an entry chosen where it can be, fills the window under the bar with nothing
// clipped, covered or dead (a picture of each in build/renders for a look by eye).
TEST_F(SelectContactsViewTest, EveryModeFillsTheWindowCleanly)
{
    add(QStringLiteral("Alice"), { QStringLiteral("13800000001"), QStringLiteral("075588881234") });
    const int bob = add(QStringLiteral("Bob"), { QStringLiteral("13900000002") });
    add(QStringLiteral("张伟"), { QStringLiteral("13700000003") });
    add(QStringLiteral("Émile"), { QStringLiteral("13600000004") });
    const int group = store->addGroup(QStringLiteral("同事"));
    store->addMember(group, bob);
    load();
    const QList<FriendInfoPtr> friends
        = { friendInfo(QStringLiteral("小明"), QStringLiteral("u1"), QStringLiteral("13800000009")),
              friendInfo(QStringLiteral("Kate"), QStringLiteral("u2")) };
    for (int mode = 0; mode <= 7; ++mode) {
        SelectContactsView *view = nullptr;
        switch (mode) {
        case 2:
            view = SelectContactsView::forCard(QStringLiteral("139"), QStringLiteral("名片"));
            break;
        case 4:
            view = SelectContactsView::forGroup(group);
            break;
        case 5:
            view = SelectContactsView::forBulkSms(list->allContacts());
            break;
        case 6:
        case 7:
            view = SelectContactsView::forFriends(mode, friends);
            break;
        default:
            view = SelectContactsView::withMode(mode);
            break;
        }
        delete picker;
        shown(view);
        if (mode >= 2 && mode != 4 && !picker->contactArray().isEmpty())
            picker->tapEntry(picker->contactArray().first());
        SCOPED_TRACE(mode);
        EXPECT_EQ(describeFaults(hosted->faults()), "");
        EXPECT_FALSE(hosted->shell()->tabBarPanel()->isVisible());
        EXPECT_EQ(hosted->inWindow(picker).bottom(), hosted->window()->rect().bottom());
        renderWidget(hosted->window(), QStringLiteral("select_contacts_mode_%1").arg(mode));
    }
}

} // namespace
