// The friend roster: fetched from the local service, merged, linked to address-book persons, and the lists
// the screens read from it (new friends, birthdays, online friends, the display order).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QTimeZone>

#include <atomic>
#include <memory>
#include <thread>

#include "PeopleFixture.h"
#include "contacts/ContactsList.h"
#include "core/StringCipher.h"
#include "core/UserInfoManager.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "models/ContactInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/TimerSource.h"
#include "support/TestUtil.h"

namespace {

// Drives the shared roster through its inputs, which are the pull-down fetch from the local
// service, direct merges and the address-book hooks, and checks what its readers then return. The
// fixture ties the birthday hooks to ContactsList, and NoticeLog gathers the notices named here,
// so a test can compare both their order and their objects. Work that the roster queues has to be
// awaited with waitForQueues or waitUntil before its result is checked, and TearDown drains the
// queues before the clock and the fixture go.
const QStringList kRosterNotices = { QStringLiteral("nfUpdateFriendList"),
    QStringLiteral("nfShowOnlineFriends"), QStringLiteral("nfBirthdayRedDotNotification"),
    QStringLiteral("nfAddOrModifyFriendForBirthdayRedDot") };

// Records the roster's notices in the order they arrive, with their objects.
class NoticeLog
{
public:
    // Registers one observer per roster notice. The callbacks capture this, so a log has to stay
    // where it was built; the QObject member already rules out copying.
    NoticeLog()
    {
        for (const QString &name : kRosterNotices) {
            platform::NotificationCenter::defaultCenter()->addObserver(
                &m_context, name, [this](const platform::Notification &n) {
                    names.append(n.name);
                    objects.append(n.object);
                });
        }
    }
    // Entry i here and entry i of objects come from the same notice, as long as a test does not
    // clear just one of the two lists.
    QStringList names;
    QVariantList objects;

private:
    // Declared last, so it is destroyed before the lists that the callbacks append to.
    QObject m_context;
};

class FriendRoster : public PeopleFixture
{
protected:
    void SetUp() override
    {
        PeopleFixture::SetUp();
        auto &book = RosterAddressBook::instance();
        // Both hooks compare the same kind of ContactsList::isBirthday answer with different
        // values, so one answer cannot count as today's and as coming at once.
        book.isBirthdayToday
            = [](const QString &b) { return ContactsList::isBirthday(b) == ContactsList::BirthdayToday; };
        book.isBirthdaySoon
            = [](const QString &b) { return ContactsList::isBirthday(b) == ContactsList::BirthdaySoon; };
    }

    void TearDown() override
    {
        // Queued roster work is waited out first, since it could otherwise still run while the
        // fixture below it is taken down.
        ASSERT_TRUE(FriendList::sharedInstance()->waitForQueues(10000));
        // The birthday test installs a clock that lives in its own body; without this reset the
        // next test would ask a destroyed object for the time.
        platform::TimerSource::setInstance(nullptr);
        PeopleFixture::TearDown();
    }

    // The pull-down fetch on a background thread, as the lists run it, with the GUI thread turning.
    static void pullDown()
    {
        // Atomic because the worker sets it while the GUI thread polls it.
        std::atomic<bool> done { false };
        std::thread worker([&] {
            FriendList::sharedInstance()->getAllRostersAgainFromServerByPullDown();
            done = true;
        });
        // EXPECT rather than ASSERT: returning early would destroy a joinable std::thread, which
        // terminates the process, so the join has to be reached even after a timeout.
        EXPECT_TRUE(testutil::waitUntil([&] { return done.load(); }, 60000));
        worker.join();
        // The notices were queued to the GUI thread before the fetch ended.
        QCoreApplication::processEvents();
    }

    // Adds the relation in the service's database only; the roster learns of it at the next fetch.
    void relate(const char *friendId) { server.database().addFriendRelation("100001", friendId); }
};

TEST_F(FriendRoster, FetchPostsItsNoticesInOrderOnlyWhenItBroughtFriends)
{
    struct Case
    {
        const char *onlineFlag; // null: unset
        bool withFriends;
        QStringList expected;
    };
    // An unset flag and "0" give the same two notices, and "1" puts nfShowOnlineFriends between
    // them. The last row keeps the flag at "1" but has no friends, so it shows that an empty list
    // silences all the notices, not just the online one.
    const Case cases[] = {
        { nullptr, true, { "nfUpdateFriendList", "nfBirthdayRedDotNotification" } },
        { "0", true, { "nfUpdateFriendList", "nfBirthdayRedDotNotification" } },
        { "1", true, { "nfUpdateFriendList", "nfShowOnlineFriends", "nfBirthdayRedDotNotification" } },
        { "1", false, {} },
    };
    signInToService();
    for (const Case &c : cases) {
        SCOPED_TRACE(
            std::string(c.onlineFlag ? c.onlineFlag : "unset") + (c.withFriends ? " friends" : " none"));
        // Each case starts from an empty roster, so the count at the end comes from this fetch
        // alone.
        FriendList::resetForTesting();
        // Removed whether or not the case wants friends: the relation left by the third case would
        // otherwise give the fourth one a friend.
        server.database().removeFriendRelation("100001", "100002");
        if (c.withFriends)
            relate("100002");
        // An invalid QVariant stands for the unset flag, which is not the same input as the text
        // "0".
        UserInfoManager::setOnlineFlag(
            c.onlineFlag ? QVariant(QString::fromLatin1(c.onlineFlag)) : QVariant());
        NoticeLog log;
        pullDown();
        EXPECT_EQ(log.names, c.expected);
        // Holds for the empty reply too: a roster with nobody in it still counts as complete.
        EXPECT_TRUE(FriendList::sharedInstance()->getFriendComplete());
        EXPECT_EQ(FriendList::sharedInstance()->count(), c.withFriends ? 1 : 0);
    }
}

TEST_F(FriendRoster, FriendsAreFoundUnderTheirThreeFormsAndMarkedNewOnlyOnceTheRosterWasComplete)
{
    relate("100002");
    signInToService();
    auto *roster = FriendList::sharedInstance();
    pullDown();
    const FriendInfoPtr two = roster->getFriendByVoxLinId(QStringLiteral("100002"));
    ASSERT_NE(two, nullptr);
    // The first fetch of an empty roster marks nobody new.
    EXPECT_FALSE(two->isNew());
    EXPECT_EQ(two->userBaseInfo()->phoneNum(), QStringLiteral("13800000002"));
    EXPECT_EQ(two->userBaseInfo()->nickname(), QStringLiteral("演示二号"));
    // Lookup is by exact text. The plain number, the +86 form and the 0086 form hit, while the
    // bare 86 prefix and the spaced spelling miss, because nothing is normalised before the
    // comparison.
    const std::pair<const char *, bool> lookups[] = { { "13800000002", true }, { "+8613800000002", true },
        { "008613800000002", true }, { "8613800000002", false }, { "138 0000 0002", false }, { "", false } };
    for (const auto &[number, found] : lookups)
        EXPECT_EQ(roster->getFriendExistsByPhoneNum(QString::fromLatin1(number)), found) << number;

    relate("100003");
    // The roster is now complete with 100002 in it, so 100003 is a real addition and gets the
    // mark, while 100002 arrives a second time and stays unmarked.
    pullDown();
    ASSERT_NE(roster->getFriendByVoxLinId(QStringLiteral("100003")), nullptr);
    EXPECT_TRUE(roster->getFriendByVoxLinId(QStringLiteral("100003"))->isNew());
    EXPECT_FALSE(roster->getFriendByVoxLinId(QStringLiteral("100002"))->isNew());
    ASSERT_EQ(roster->allNewFriendsListArrray().size(), 1);

    // The batch reached the friend tables: a fresh roster loads both, and the new mark, from them.
    ASSERT_TRUE(testutil::waitUntil([] { return FriendBL().getALLFriendInfo().size() == 2; }));
    roster->updateAllNewFriends2Read();
    EXPECT_TRUE(roster->allNewFriendsListArrray().isEmpty());

    // Deleting by id has to drop the friend's number keys as well; one left behind would still
    // report a friend who is gone.
    roster->deleteFriendInfoByvxId(QStringLiteral("100002"));
    EXPECT_EQ(roster->getFriendByVoxLinId(QStringLiteral("100002")), nullptr);
    for (const char *number : { "13800000002", "+8613800000002", "008613800000002" })
        EXPECT_FALSE(roster->getFriendExistsByPhoneNum(QString::fromLatin1(number))) << number;
    EXPECT_TRUE(roster->getFriendComplete());
}

TEST_F(FriendRoster, OnlyAReplyThatSaysErrnoZeroIsTrustedForItsList)
{
    // One well-formed entry with an enciphered mobile, shared by the replies so that mainly the
    // envelope around it varies.
    const QString element
        = QStringLiteral(R"({"userid":"7","mobile":"%1"})").arg(cipher_encrypt_string("139"));
    struct Case
    {
        QString reply;
        int friends; // -1: refused
    };
    // The number 0 and the text "0" both pass. In the second row four entries give one friend: 3
    // is not an object, one object lacks the mobile and the other the userid. An errno of "x" and
    // a missing errno need a check of their own, since a plain Qt integer conversion turns both
    // into 0. An object in place of the list, cut-off JSON and a top-level array are refused
    // whole.
    const Case cases[] = {
        { QStringLiteral(R"({"errno":0,"content":"","list":[%1]})").arg(element), 1 },
        { QStringLiteral(R"({"errno":"0","content":"","list":[%1,3,{"userid":"8"},{"mobile":"x"}]})")
                .arg(element),
            1 },
        { QStringLiteral(R"({"errno":1,"content":"","list":[%1]})").arg(element), -1 },
        { QStringLiteral(R"({"errno":"x","content":"","list":[%1]})").arg(element), -1 },
        { QStringLiteral(R"({"content":"","list":[%1]})").arg(element), -1 },
        { QStringLiteral(R"({"errno":0,"content":"","list":{}})"), -1 },
        { QStringLiteral(R"({"errno":0,"content":"","list":[%1)").arg(element), -1 },
        { QStringLiteral(R"([1,2])"), -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        const auto list = FriendList::successfulReplyList(c.reply);
        // A refused reply has no list at all and maps to -1, which keeps it apart from an accepted
        // reply that yields 0 friends.
        EXPECT_EQ(list ? int(FriendList::friendsFromReplyList(*list, true, true).size()) : -1, c.friends);
    }
    // A number that does not decipher is taken as it came; a numeric user id reads as text.
    const auto friends = FriendList::friendsFromReplyList(
        { QVariantMap { { "userid", 42.0 }, { "mobile", "plain-13900000000" } } }, true, true);
    ASSERT_EQ(friends.size(), 1);
    // The id went in as the double 42.0 and has to come out without a fraction, or it would not
    // equal the same id sent as text.
    EXPECT_EQ(friends[0]->voxlinId(), QStringLiteral("42"));
    EXPECT_EQ(friends[0]->userBaseInfo()->phoneNum(), QStringLiteral("plain-13900000000"));
}

TEST_F(FriendRoster, AFailedFetchLeavesTheRosterAndPostsNothingButCompletes)
{
    relate("100002");
    signInToService();
    pullDown();
    ASSERT_EQ(FriendList::sharedInstance()->count(), 1);
    // Related at the service but not yet fetched: if a failed fetch were taken for a good one, the
    // count would rise to 2.
    relate("100003");
    for (auto kind : { FaultInjector::Kind::MalformedJson, FaultInjector::Kind::ServerError }) {
        FaultInjector::Rule rule;
        rule.kind = kind;
        rule.path = QStringLiteral("/contacts/getfriends.php");
        rule.count = -1;
        server.faults().add(rule);
        // Created after the good fetch above, so that fetch's notices are not in it.
        NoticeLog log;
        pullDown();
        EXPECT_TRUE(log.names.isEmpty());
        EXPECT_EQ(FriendList::sharedInstance()->count(), 1);
        EXPECT_TRUE(FriendList::sharedInstance()->getFriendComplete());
        // Drops the rule so that the second kind of fault is tested on its own.
        server.faults().clear();
    }
}

// A fetch still waiting for its reply when the account logs out brings nothing back into the emptied
// roster, and leaves it incomplete for the next login.
TEST_F(FriendRoster, AFetchThatOutlivesTheLogOutDropsWhatItBrought)
{
    relate("100002");
    signInToService();
    // Holds the getfriends reply back until releaseSlowReplies, which places the log-out between
    // the request and its reply.
    server.faults().add(
        { FaultInjector::Kind::Slow, QString(), QStringLiteral("/contacts/getfriends.php"), 1, 60000 });
    std::atomic<bool> done { false };
    std::thread worker([&] {
        FriendList::sharedInstance()->getAllRostersAgainFromServerByPullDown();
        done = true;
    });
    // Two received requests, the sign-in included, mean the fetch is already at the service.
    // Logging out sooner could test a fetch that had not begun.
    ASSERT_TRUE(testutil::waitUntil([&] { return server.received().size() == 2; }));
    FriendList::sharedInstance()->clearFriendWhenLogout();
    // An ordinary fetch ends by leaving the roster complete; this one has to leave the false set
    // here alone.
    FriendList::sharedInstance()->setFriendComplete(false);
    server.releaseSlowReplies();
    // The dropped fetch still has to return to its caller, not wait on a roster that was emptied
    // under it.
    EXPECT_TRUE(testutil::waitUntil([&] { return done.load(); }, 60000));
    worker.join();
    EXPECT_EQ(FriendList::sharedInstance()->count(), 0);
    EXPECT_FALSE(FriendList::sharedInstance()->getFriendComplete());
}

TEST_F(FriendRoster, MergingChangesTheKnownFriendInPlaceAndAnnouncesBirthdayChangesOnly)
{
    auto *roster = FriendList::sharedInstance();
    NoticeLog log;
    // The second argument is the phone number. It is empty here, and having an id and a further
    // form does not make up for that.
    roster->addOrUpdatePartFriendInfo(makeFriend("5", "", "f1"));
    EXPECT_EQ(roster->count(), 0) << "a friend without a number is not merged";

    // The roster keeps this very object, so the test can watch later merges through first. The
    // final true is the new mark.
    const FriendInfoPtr first = makeFriend("5", "13900000005", "+8613900000005", {}, "旧", {}, true);
    first->userBaseInfo()->setBirthday(QStringLiteral("1990-01-02"));
    roster->addOrUpdatePartFriendInfo(first);
    struct Step
    {
        const char *birthday; // null: absent
        bool isNew;
        QVariantList posted;
    };
    // Traced from 1990-01-02: the same date posts nothing, 1991-03-04 posts itself, and losing the
    // date posts an invalid QVariant. The last step posts again although nothing changed.
    const Step steps[] = {
        { "1990-01-02", false, {} }, { "1991-03-04", false, { QStringLiteral("1991-03-04") } },
        { nullptr, false, { QVariant() } },
        { nullptr, false, { QVariant() } }, // two absent birthdays count as different
    };
    // The first arrival announces its birthday, and the single entry also shows that the refused
    // friend above posted nothing.
    EXPECT_EQ(log.objects, QVariantList { QStringLiteral("1990-01-02") });
    for (const Step &s : steps) {
        SCOPED_TRACE(s.birthday ? s.birthday : "absent");
        log.objects.clear();
        // A separate object with the same id each time, carrying a new nickname and first form, so
        // whatever shows up in first was copied there by the merge.
        const FriendInfoPtr again = makeFriend("5", "13900000005", "+8613900000009", {}, "新", {}, s.isNew);
        again->userBaseInfo()->setBirthday(s.birthday ? QString::fromLatin1(s.birthday) : QString());
        again->setOnline(1);
        roster->addOrUpdatePartFriendInfo(again);
        EXPECT_EQ(log.objects, s.posted);
    }
    EXPECT_EQ(roster->count(), 1);
    EXPECT_EQ(first->userBaseInfo()->nickname(), QStringLiteral("新"));
    EXPECT_EQ(first->phoneNumFormat1(), QStringLiteral("+8613900000009"));
    EXPECT_TRUE(first->isNew()) << "a merge never clears the new mark";
    EXPECT_TRUE(first->isOnline());
    // The changed form is found only after the next load from the database; the old one still is.
    EXPECT_TRUE(roster->getFriendExistsByPhoneNum(QStringLiteral("+8613900000005")));
    EXPECT_FALSE(roster->getFriendExistsByPhoneNum(QStringLiteral("+8613900000009")));
}

TEST_F(FriendRoster, BirthdayListsAndDisplayOrder)
{
    // 14 December, noon, local time.
    platform::ManualTimerSource clock;
    // The manual clock counts from zero, so advancing it by the full epoch value lands on the
    // wanted date. This happens before the clock is installed, so no reader sees an earlier time.
    clock.advance(QDateTime(QDate(2026, 12, 14), QTime(12, 0)).toMSecsSinceEpoch());
    platform::TimerSource::setInstance(&clock);
    struct Case
    {
        const char *name;
        const char *birthday; // null: none
        const char *contactBirthday; // the address book's, through the number cache
    };
    // The rows are in neither birthday nor name order, so a list that merely kept the order of
    // arrival would fail. Years differ on purpose, as only month and day may count.
    const Case cases[] = {
        { "B", "1990-12-19", nullptr }, // in 5 days
        { "A", "1985-12-14", nullptr }, // today
        { "C", "1980-12-20", nullptr }, // in 6 days: left out
        { "E", nullptr, "2000-12-15" }, // tomorrow, from the contact
        { "D", nullptr, "2000-12-14" }, // today, from the contact
        { "F", nullptr, "not a date" },
        { "G", nullptr, nullptr },
    };
    auto *roster = FriendList::sharedInstance();
    int id = 0;
    for (const Case &c : cases) {
        // The phone uses id before the increment below: B gets 13900000000 with id 1, and A gets
        // 13900000001 with id 2.
        const QString phone = QStringLiteral("1390000000%1").arg(id);
        const FriendInfoPtr info
            = makeFriend(QString::number(++id), phone, {}, {}, QString::fromLatin1(c.name));
        info->userBaseInfo()->setBirthday(c.birthday ? QString::fromLatin1(c.birthday) : QString());
        // The pair is stored under the friend's phone before the friend is merged, so the number
        // cache can already supply the birthday when the lists are built.
        if (c.contactBirthday) {
            auto contact = std::make_shared<ContactInfo>();
            contact->setBirthday(QString::fromLatin1(c.contactBirthday));
            auto pair = std::make_shared<PhoneNumber2FriendInfoContactInfo>();
            pair->setContact(contact);
            pair->setFriendInfo(info);
            FriendContactMapObj::instance()->setData(pair, phone);
        }
        roster->addOrUpdatePartFriendInfo(info);
    }
    auto names = [](const QList<FriendInfoPtr> &list) {
        QStringList out;
        for (const FriendInfoPtr &f : list)
            out.append(f->userBaseInfo()->nickname());
        return out;
    };
    // Today's first in roster order, then the coming ones by month and day.
    EXPECT_EQ(names(roster->allBirthdayFriendListArray()), (QStringList { "A", "D", "E", "B" }));
    EXPECT_EQ(names(roster->allTodayBirthdayFriendListArray()), (QStringList { "A", "D" }));
    // The day's cache is not rebuilt while the day lasts, and is the next day.
    roster->deleteFriendInfoByvxId(QStringLiteral("2"));
    // Id 2 is A. It has left the roster but stays in this list, which was built before the
    // deletion.
    EXPECT_EQ(names(roster->allTodayBirthdayFriendListArray()), (QStringList { "A", "D" }));
    // Moves to noon on 15 December, when E's 12-15 becomes today's birthday and D's 12-14 is past.
    clock.advance(24 * 3600 * 1000);
    EXPECT_EQ(names(roster->allTodayBirthdayFriendListArray()), (QStringList { "E" }));
    // A log-out takes the day's birthdays with the roster: the next account has none of them.
    const QList<FriendInfoPtr> kept = roster->allFriendListArray();
    // The friends were copied into kept beforehand, because this empties the roster; the shared
    // pointers keep them alive to be merged again.
    roster->clearFriendWhenLogout();
    EXPECT_TRUE(roster->allTodayBirthdayFriendListArray().isEmpty());
    for (const FriendInfoPtr &info : kept)
        roster->addOrUpdatePartFriendInfo(info);

    // Display names compare as plain text, greatest first.
    roster->sortAllFriendListArray();
    // Six names, not seven: A was deleted before kept was filled.
    EXPECT_EQ(names(roster->allFriendListArray()), (QStringList { "G", "F", "E", "D", "C", "B" }));
}

TEST_F(FriendRoster, RanksSortDescending)
{
    auto *roster = FriendList::sharedInstance();
    // Neither ascending nor descending, so an unsorted roster cannot pass. The letters end up in
    // the phone as well ("139B"), which is enough, as a merge only needs the number not to be
    // empty.
    for (const char *name : { "B", "A", "C" })
        roster->addOrUpdatePartFriendInfo(makeFriend(
            QString::fromLatin1(name), QStringLiteral("139") + name, {}, {}, QString::fromLatin1(name)));
    roster->sortAllFriendListArray();
    QStringList order;
    for (const FriendInfoPtr &f : roster->allFriendListArray())
        order.append(f->showContactName());
    EXPECT_EQ(order, (QStringList { "C", "B", "A" }));
}

TEST_F(FriendRoster, MarkingLinksContactsOnceBothAreLoadedWhicheverCameLast)
{
    std::atomic<bool> bookLoaded { false };
    auto contact = std::make_shared<ContactInfo>();
    // The friend's number comes second, after a short one, so linking has to look beyond a
    // contact's first number.
    contact->setNumList({ QStringLiteral("110"), QStringLiteral("+8613900000001") });
    auto other = std::make_shared<ContactInfo>();
    other->setNumList({ QStringLiteral("13700000000") });
    std::atomic<int> reloads { 0 };
    auto &book = RosterAddressBook::instance();
    book.isLoading = [&] { return !bookLoaded.load(); };
    book.allContacts = [&] { return QList<std::shared_ptr<ContactInfo>> { contact, other }; };
    book.reloadContactsTable = [&] { ++reloads; };
    auto *roster = FriendList::sharedInstance();
    roster->addOrUpdatePartFriendInfo(makeFriend("1", "13900000001", "+8613900000001"));
    // Requested while the book is still loading, with one friend in the roster. The request has to
    // stay pending, because it is not repeated once the book is ready.
    roster->markUserAsVip();
    roster->setFriendComplete(true);
    // The roster is complete but the book is not, so nothing may be linked yet.
    EXPECT_FALSE(contact->isFriend());
    // Flipping the flag is all that happens; the pending pass has to notice it by itself.
    bookLoaded = true;
    ASSERT_TRUE(roster->waitForQueues(10000));
    // Polled separately, as the reload need not have run by the time the queues are empty.
    EXPECT_TRUE(testutil::waitUntil([&] { return reloads.load() == 1; }));
    EXPECT_TRUE(contact->isFriend());
    EXPECT_FALSE(other->isFriend());
    const auto pair = FriendContactMapObj::instance()->getDataByPhoneNumber(QStringLiteral("+8613900000001"));
    ASSERT_NE(pair, nullptr);
    // Compares shared pointers: the map has to hold the book's own contact, not an equal copy.
    EXPECT_EQ(pair->contact(), contact);
    EXPECT_EQ(pair->friendInfo()->voxlinId(), QStringLiteral("1"));

    // One re-read contact links through the roster's three forms, and so does a batch.
    auto reread = std::make_shared<ContactInfo>();
    reread->setNumList({ QStringLiteral("13900000002") });
    // The plain number is this friend's first further form, not its phone, so the link below
    // cannot come from the phone alone.
    roster->addOrUpdatePartFriendInfo(makeFriend("2", "+8613900000002", "13900000002"));
    roster->asynchronizedFriendRelationByContatInfo(reread);
    // Checked with no wait in between: the call for one contact has to finish its work before it
    // returns, unlike the batch call below.
    EXPECT_TRUE(reread->isFriend());
    // This friend is not merged into the roster; the batch itself supplies the number that matches
    // the second contact, which the first pass left unlinked.
    roster->asynchronizedFriendRelationByFriendsArray({ makeFriend("3", "13700000000") });
    ASSERT_TRUE(roster->waitForQueues(10000));
    EXPECT_TRUE(other->isFriend());
}

// A signed-in start in which the marking pass ran while the roster was still empty (the fetch came back
// before the upload had made anybody a friend): the upload's batch is then the only link, and must find a
// person whichever of the friend's three forms the book holds.
TEST_F(FriendRoster, ABatchAfterAnEmptyMarkingPassLinksThePersonUnderAnyOfTheThreeForms)
{
    struct Case
    {
        const char *bookNumber;
        const char *phone, *format1, *format2;
    };
    // Each row's book number equals a different form of its friend: the phone, then the first
    // form, then the second. A batch that tried only one form would link one contact of the three.
    const Case cases[] = {
        { "13800000002", "13800000002", "+8613800000002", "8613800000002" },
        { "+8613800000003", "13800000003", "+8613800000003", "8613800000003" },
        { "8613800000004", "13800000004", "+8613800000004", "8613800000004" },
    };
    QList<std::shared_ptr<ContactInfo>> contacts;
    QList<FriendInfoPtr> batch;
    int id = 2;
    for (const Case &c : cases) {
        auto contact = std::make_shared<ContactInfo>();
        contact->setNumList({ QString::fromLatin1(c.bookNumber) });
        contacts.append(contact);
        batch.append(makeFriend(QString::number(id++), QString::fromLatin1(c.phone),
            QString::fromLatin1(c.format1), QString::fromLatin1(c.format2)));
    }
    // A control whose number belongs to no friend, so marking everybody would fail the test.
    auto stranger = std::make_shared<ContactInfo>();
    stranger->setNumList({ QStringLiteral("+8613911112222") });
    contacts.append(stranger);
    auto &book = RosterAddressBook::instance();
    book.isLoading = [] { return false; };
    book.allContacts = [&] { return contacts; };
    book.reloadContactsTable = [] {};
    auto *roster = FriendList::sharedInstance();
    roster->setFriendComplete(true);
    roster->markUserAsVip();
    // Lets the empty pass finish before any friend is added; otherwise that pass could make the
    // links and the batch would not be tested.
    ASSERT_TRUE(roster->waitForQueues(10000));

    for (const FriendInfoPtr &info : batch)
        roster->addOrUpdatePartFriendInfo(info);
    roster->asynchronizedFriendRelationByFriendsArray(batch);
    ASSERT_TRUE(roster->waitForQueues(10000));
    // The stranger was appended last, so index i means the same person in cases, contacts and
    // batch, and the loop ends before the stranger.
    for (qsizetype i = 0; i < batch.size(); ++i) {
        SCOPED_TRACE(cases[i].bookNumber);
        EXPECT_TRUE(contacts.at(i)->isFriend());
        const auto pair
            = FriendContactMapObj::instance()->getDataByPhoneNumber(contacts.at(i)->numList().first());
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->contact(), contacts.at(i));
        EXPECT_EQ(pair->friendInfo(), batch.at(i));
    }
    EXPECT_FALSE(stranger->isFriend());
}

TEST_F(FriendRoster, TheOnlineListNeverWaitsOnTheGuiThreadAndWaitsElsewhereForACompleteRoster)
{
    auto *roster = FriendList::sharedInstance();
    // Without an incomplete roster neither the empty answer nor the wait below would prove
    // anything.
    ASSERT_FALSE(roster->getFriendComplete());
    // Called on the GUI thread, where an incomplete roster gives an empty list at once.
    EXPECT_TRUE(roster->allFriendListOnlineArray().isEmpty());

    std::atomic<bool> done { false };
    QList<FriendInfoPtr> seen;
    std::thread worker([&] {
        seen = roster->allFriendListOnlineArray();
        done = true;
    });
    const FriendInfoPtr online = makeFriend("1", "13900000001");
    online->setOnline(1);
    // Merged after the worker was started: the worker's answer has to include friends that arrive
    // while it waits.
    roster->addOrUpdatePartFriendInfo(online);
    roster->addOrUpdatePartFriendInfo(makeFriend("2", "13900000002"));
    EXPECT_FALSE(done.load());
    // This is what lets the worker go on; merging friends alone does not.
    roster->setFriendComplete(true);
    EXPECT_TRUE(testutil::waitUntil([&] { return done.load(); }, 30000));
    worker.join();
    // Read after the join, which orders the worker's plain write to seen before it. Friend 2 was
    // never set online and is left out.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0], online);
}

} // namespace
