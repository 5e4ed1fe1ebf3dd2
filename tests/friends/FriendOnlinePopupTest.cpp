// The online-friends pop-up: the highlighted count, the rows of the list it was handed, the same free
// call from a row and from its button, and the two buttons that close it.
#include <gtest/gtest.h>

#include <QPushButton>

#include <atomic>

#include "PeopleFixture.h"
#include "friends/FriendList.h"
#include "friends/screens/FriendOnlineView.h"
#include "models/ContactInfo.h"
#include "support/Renders.h"
#include "support/TestUtil.h"

namespace {

QList<FriendInfoPtr> onlineFriends(int n)
{
    QList<FriendInfoPtr> out;
    for (int i = 0; i < n; ++i) {
        out.append(makeFriend(QString::number(100 + i), QStringLiteral("1390000%1").arg(1000 + i), {}, {},
            i == 0 ? QStringLiteral("阿明") : QString(), i == 1 ? QStringLiteral("老李") : QString()));
    }
    return out;
}

QString messageFor(int n)
{
    return QStringLiteral("你有%1位好友在线，赶紧给他们打个Voxlin，体验下立体声电话").arg(n);
}

TEST(FriendOnlinePopup, CountKeywordRowsCallsAndButtons)
{
    for (int n : { 3, 12 }) {
        SCOPED_TRACE(n);
        const int digits = int(QString::number(n).size());
        QWidget host;
        host.resize(320, 568);
        host.show();
        auto *card
            = new FriendOnlineView(QStringLiteral("Voxlin提示您"), messageFor(n), digits, onlineFriends(n));
        EXPECT_EQ(card->keyWord(), QString::number(n));
        ASSERT_EQ(card->cells().size(), n);
        EXPECT_EQ(card->cells().at(0)->nameLabel()->text(), QStringLiteral("阿明"));
        EXPECT_EQ(card->cells().at(1)->nameLabel()->text(), QStringLiteral("老李"));
        EXPECT_EQ(card->cells().at(2)->nameLabel()->text(), QStringLiteral("13900001002"));

        QStringList calls;
        FriendOnlineHooks::instance().startFreeCall
            = [&](const QString &id, const QString &number) { calls.append(id + u'/' + number); };
        int invites = 0;
        FriendOnlineHooks::instance().openInvite = [&] { ++invites; };
        card->show(&host);
        if (n == 3)
            EXPECT_TRUE(renderWidget(&host, QStringLiteral("friend_online_popup")));
        card->cells().at(2)->callBtn()->click();
        card->delegate()->onFreeCallingBtnClicked(2);
        card->delegate()->onFreeCallingBtnClicked(n); // past the list: nothing
        EXPECT_EQ(calls, (QStringList { "102/13900001002", "102/13900001002" }));
        EXPECT_TRUE(card->isVisible()) << "a call leaves the card open";

        (n == 3 ? card->shareBtn() : card->cancelBtn())->click();
        EXPECT_FALSE(card->isVisible());
        EXPECT_EQ(invites, n == 3 ? 1 : 0);
        FriendOnlineHooks::instance().startFreeCall = nullptr;
        FriendOnlineHooks::instance().openInvite = nullptr;
    }
}

// The card counts the roster as soon as it is fetched, which may be before the roster has linked its
// friends to the book: a row then shows the nickname, and the book's name once the link is made.
TEST(FriendOnlinePopup, ARowTakesTheBooksNameOnceTheRosterLinksItsFriend)
{
    auto contact = std::make_shared<ContactInfo>();
    contact->setName(QStringLiteral("演示 用户2"));
    contact->setUserHaveSetUserName(true);
    contact->setNumList({ QStringLiteral("13900001000") });
    std::atomic<bool> bookLoaded { false };
    auto &book = RosterAddressBook::instance();
    book.isLoading = [&] { return !bookLoaded.load(); };
    book.allContacts = [&] { return QList<std::shared_ptr<ContactInfo>> { contact }; };
    const QList<FriendInfoPtr> online = onlineFriends(1);
    auto *roster = FriendList::sharedInstance();
    roster->addOrUpdatePartFriendInfo(online.first());
    roster->setFriendComplete(true);
    roster->markUserAsVip();

    QWidget host;
    host.resize(320, 568);
    auto *card = new FriendOnlineView(QStringLiteral("Voxlin提示您"), messageFor(1), 1, online);
    card->show(&host);
    ASSERT_EQ(card->cells().size(), 1);
    EXPECT_EQ(card->cells().at(0)->nameLabel()->text(), QStringLiteral("阿明"));
    bookLoaded = true;
    EXPECT_TRUE(testutil::waitUntil(
        [&] { return card->cells().at(0)->nameLabel()->text() == QStringLiteral("演示 用户2"); }))
        << card->cells().at(0)->nameLabel()->text().toStdString();
}

} // namespace
