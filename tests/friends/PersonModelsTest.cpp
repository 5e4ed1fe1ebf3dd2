// The person records: creation values, the display-name rule over the number cache, and records shared
// between threads.
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

#include "PeopleFixture.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "models/ContactInfo.h"

namespace {

// Checks the person records in memory: what a new record holds, which name is shown for a friend,
// how the number cache keys its pairs, and whether a change reaches another thread whole. The name
// and cache tests share the FriendContactMapObj singleton, so each empties it before use. The
// shown name draws on the cached pair for the number, the RosterAddressBook lookup, and the
// friend's own profile and remark.
TEST(PersonModels, NewFriendHasEmptyIdsAndNoOptionalState)
{
    FriendInfo f;
    // Ids and number formats start empty but not null, while the remark and the shown name start
    // null, so isNull() tells "not set yet" only for the latter two.
    EXPECT_FALSE(f.voxlinId().isNull());
    EXPECT_TRUE(f.voxlinId().isEmpty());
    EXPECT_FALSE(f.phoneNumFormat1().isNull());
    EXPECT_FALSE(f.phoneNumFormat2().isNull());
    EXPECT_FALSE(f.isNew());
    EXPECT_TRUE(f.remark().isNull());
    EXPECT_TRUE(f.showContactName().isNull());
    // The online state is optional: unset and 0 both read as not online, and 2 reads as online.
    EXPECT_FALSE(f.online().has_value());
    EXPECT_FALSE(f.isOnline());
    EXPECT_EQ(f.userBaseInfo(), nullptr);
    f.setOnline(0);
    EXPECT_FALSE(f.isOnline());
    f.setOnline(2);
    EXPECT_TRUE(f.isOnline());

    ContactInfo c;
    EXPECT_EQ(c.rcdId(), -1);
    EXPECT_TRUE(c.name().isNull());
    EXPECT_TRUE(c.numList().isEmpty());
    EXPECT_FALSE(c.isFriend());
    EXPECT_FALSE(c.userHaveSetUserName());
}

TEST(PersonModels, DisplayNameRule)
{
    // The book's person holding the friend's number: linked to the friend in the number cache, or not
    // linked yet (just signed in: the links come once the service has answered).
    enum Book
    {
        None,
        Linked,
        NotLinkedYet
    };
    struct Case
    {
        const char *label;
        Book book;
        const char *contactName;
        bool userSetName;
        QString nickname;
        QString remark;
        const char *phone;
        const char *expected;
    };
    // Qt keeps a null string apart from an empty one, and the name rule has to pass over a
    // nickname of either kind.
    const QString null;
    const QString empty = QString(QLatin1String(""));
    // The rows fix the order: a typed, non-empty address-book name, then nickname, remark and
    // number. With 张三 typed, "nick" is passed over; with an empty nickname "rm" is taken; with
    // neither, 13800000002 is shown.
    const Case cases[] = {
        { "typed address-book name wins", Linked, "张三", true, "nick", "rm", "13800000002", "张三" },
        { "made-up address-book name loses", Linked, "13800000002", false, "nick", "rm", "13800000002",
            "nick" },
        { "empty typed name loses", Linked, "", true, "nick", "rm", "13800000002", "nick" },
        { "not linked yet: the typed name still wins", NotLinkedYet, "张三", true, "nick", "rm", "13800000002", "张三" },
        { "not linked yet: a made-up name still loses", NotLinkedYet, "13800000002", false, "nick", "rm", "13800000002",
            "nick" },
        { "no contact: nickname", None, "", false, "nick", "rm", "13800000002", "nick" },
        { "empty nickname: remark", None, "", false, empty, "rm", "13800000002", "rm" },
        { "absent nickname: remark", None, "", false, null, "rm", "13800000002", "rm" },
        { "nothing: the number", None, "", false, null, null, "13800000002", "13800000002" },
        { "nothing at all: empty", None, "", false, empty, empty, "", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The cache outlives a pass of the loop. A pair left by a Linked row would decide the
        // later rows too, since nearly all use the same number.
        FriendContactMapObj::instance()->clearMemoryData();
        const auto info = makeFriend("100002", QString::fromUtf8(c.phone), {}, {}, c.nickname, c.remark);
        auto contact = std::make_shared<ContactInfo>();
        contact->setName(QString::fromUtf8(c.contactName));
        contact->setUserHaveSetUserName(c.userSetName);
        // Finds the contact only for NotLinkedYet and only by the exact number, so a Linked row
        // has to get its name through the cached pair.
        RosterAddressBook::instance().contactByNumber = [&](const QString &number) {
            return c.book == NotLinkedYet && number == QString::fromUtf8(c.phone) ? contact : nullptr;
        };
        if (c.book == Linked) {
            auto pair = std::make_shared<PhoneNumber2FriendInfoContactInfo>();
            pair->setContact(contact);
            pair->setFriendInfo(info);
            FriendContactMapObj::instance()->setData(pair, QString::fromUtf8(c.phone));
        }
        FriendContactMapObj::instance()->applyShowName(*info);
        EXPECT_EQ(info->showContactName(), QString::fromUtf8(c.expected));
    }
}

TEST(PersonModels, NumberCacheKeepsOnePairPerExactNumber)
{
    auto *cache = FriendContactMapObj::instance();
    cache->clearMemoryData();
    auto first = std::make_shared<PhoneNumber2FriendInfoContactInfo>();
    auto second = std::make_shared<PhoneNumber2FriendInfoContactInfo>();
    cache->setData(first, QStringLiteral("13800000002"));
    // The same number again replaces the first pair; the empty and null numbers after it are not
    // stored, which leaves a count of 1.
    cache->setData(second, QStringLiteral("13800000002"));
    cache->setData(first, QString(QLatin1String("")));
    cache->setData(first, QString());
    EXPECT_EQ(cache->count(), 1);
    EXPECT_EQ(cache->getDataByPhoneNumber(QStringLiteral("13800000002")), second);
    // Numbers are matched as exact text, so the form with the country prefix is a different key
    // and finds nothing.
    EXPECT_EQ(cache->getDataByPhoneNumber(QStringLiteral("+8613800000002")), nullptr);
    EXPECT_EQ(cache->getDataByPhoneNumber(QString(QLatin1String(""))), nullptr);
    cache->clearMemoryData();
    EXPECT_EQ(cache->getDataByPhoneNumber(QStringLiteral("13800000002")), nullptr);
}

// A reader on another thread never sees half of a change made in one step.
TEST(PersonModels, SharedRecordChangesAreWholeForReadersOnOtherThreads)
{
    auto profile = std::make_shared<UserBaseInfo>();
    // Both fields hold the same text from the start and after each update, so a snapshot in which
    // they differ has caught half a change.
    profile->update([](UserBaseInfo::Fields &f) { f.nickname = f.phoneNum = QStringLiteral("0"); });
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };
    QThread *reader = QThread::create([&] {
        while (!done) {
            const UserBaseInfo::Fields f = profile->snapshot();
            if (f.nickname != f.phoneNum)
                ++torn;
        }
    });
    reader->start();
    for (int i = 0; i < 20000; ++i) {
        // i = 8 gives "8" twice and i = 13 gives "13" seven times, so the texts vary in length as
        // well as content.
        const QString text = QString::number(i).repeated(1 + i % 7);
        profile->update([&](UserBaseInfo::Fields &f) {
            f.nickname = text;
            f.phoneNum = text;
        });
        // A plain setter runs between the updates, so single-field writes are mixed in with the
        // two-field ones.
        profile->setSignature(text);
    }
    // The reader's loop has no other end, so the flag must be set before wait().
    done = true;
    reader->wait();
    delete reader;
    EXPECT_EQ(torn, 0);
}

} // namespace
