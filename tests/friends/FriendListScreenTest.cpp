// The friend list screen: filing under initials, the pull-down fetch against the local service, the
// rebuilds swapped in on the UI thread, and the new marks cleared when the screen goes.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "PeopleFixture.h"
#include "contacts/ContactsList.h"
#include "friends/FriendList.h"
#include "friends/UserBaseInfo.h"
#include "friends/screens/FriendListViewController.h"
#include "support/Renders.h"
#include "support/TestUtil.h"

namespace {

FriendInfoPtr named(const char *id, const char *name, const char *phone = "13900000009")
{
    FriendInfoPtr f = makeFriend(QString::fromLatin1(id), QString::fromLatin1(phone));
    f->setShowContactName(QString::fromUtf8(name));
    return f;
}

TEST(FriendListSections, InitialsAndOrder)
{
    // The roster keeps descending display names; each section lists ascending.
    const QList<FriendInfoPtr> roster = { named("1", "张三"), named("2", "bob"), named("3", "alice"),
        named("4", "Alan"), named("6", ""), named("5", "123") };
    const auto s = FriendListViewController::buildSections(roster, {});
    auto names = [&](QChar c) {
        QStringList out;
        for (const auto &f : s.letters.value(c))
            out.append(FriendListViewController::nameRuleA(f));
        return out;
    };
    EXPECT_EQ(names(u'Z'), QStringList { "张三" });
    EXPECT_EQ(names(u'A'), (QStringList { "Alan", "alice" }));
    EXPECT_EQ(names(u'B'), QStringList { "bob" });
    EXPECT_EQ(names(u'#'), (QStringList { "123", "13900000009" }))
        << "an empty name falls back to the number";
    EXPECT_EQ(s.firstCharacters.value(u'A'), (QStringList { "a", "A" }));
    EXPECT_EQ(s.friendCount, 6);
}

class FriendListScreen : public PeopleFixture
{
protected:
    void SetUp() override
    {
        PeopleFixture::SetUp();
        FriendList::setAddressBook(
            { {}, {}, {}, [](const QString &b) { return ContactsList::isBirthday(b); } });
        FriendListViewController::showFriendDetail()
            = [this](ViewController *, const FriendInfoPtr &f) { opened.append(f->voxlinId()); };
    }
    void TearDown() override
    {
        FriendListViewController::showFriendDetail() = nullptr;
        ASSERT_TRUE(FriendList::sharedInstance()->waitForQueues(10000));
        PeopleFixture::TearDown();
    }
    static bool idle(FriendListViewController &s) { return !s.isFetching() && !s.isRebuilding(); }
    QStringList opened;
};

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
    EXPECT_TRUE(renderWidget(&screen, QStringLiteral("friend_list_empty")));

    server.database().addFriendRelation("100001", "100002");
    server.database().addFriendRelation("100001", "100003");
    screen.doneLoadingTableViewData();
    ASSERT_TRUE(
        testutil::waitUntil([&] { return idle(screen) && screen.sections().friendCount == 2; }, 20000));
    EXPECT_TRUE(trail().contains(QStringLiteral("main /contacts/getfriends.php")));
    EXPECT_FALSE(UserInfoManager::sharedInstance()->getLastmodified().toString().isEmpty());
    EXPECT_EQ(screen.searchBar()->placeholderText(), QStringLiteral("共2个好友"));
    EXPECT_TRUE(renderWidget(&screen, QStringLiteral("friend_list")));
    screen.gotoFirstFriendInfoView();
    EXPECT_EQ(opened.size(), 1);

    screen.searchBar()->setText(QStringLiteral("1380000000"));
    EXPECT_EQ(screen.search(screen.searchBar()->text()).size(), 2);
}

TEST_F(FriendListScreen, RebuildsFoldAndNewMarksClearOnLeaving)
{
    FriendList *roster = FriendList::sharedInstance();
    FriendInfoPtr a = makeFriend("7", "13900000007", {}, {}, QStringLiteral("新甲"), {}, true);
    FriendInfoPtr b = makeFriend("8", "13900000008", {}, {}, QStringLiteral("新乙"), {}, true);
    a->userBaseInfo()->setBirthday(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    roster->addOrUpdatePartFriendInfo(a);
    roster->addOrUpdatePartFriendInfo(b);
    {
        FriendListViewController screen;
        screen.resize(320, 504);
        screen.loadViewIfNeeded();
        screen.show();
        EXPECT_EQ(screen.newFriends().size(), 2);
        EXPECT_EQ(screen.newFriends().first()->voxlinId(), QStringLiteral("8")) << "largest id first";
        for (int i = 0; i < 5; ++i)
            screen.updateFriendListView();
        ASSERT_TRUE(testutil::waitUntil([&] { return idle(screen); }));
        EXPECT_LE(screen.rebuildCount(), 2) << "requests during a rebuild fold into one more";
        EXPECT_EQ(screen.sections().friendCount, 2);
        EXPECT_EQ(screen.sections().birthdays.size(), 1);
        EXPECT_TRUE(renderWidget(&screen, QStringLiteral("friend_list_strip_birthdays")));
        EXPECT_TRUE(a->isNew());
    }
    EXPECT_FALSE(a->isNew());
    EXPECT_FALSE(b->isNew());
}

} // namespace
