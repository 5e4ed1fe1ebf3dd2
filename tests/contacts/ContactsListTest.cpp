// The in-memory address book over an address book held in memory: the load and its early rebuild, the
// stored markers, refused access, and the number lookups.
#include <QScopeGuard>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>

#include "contacts/ContactHooks.h"
#include "contacts/ContactsList.h"
#include "core/UserInfoManager.h"
#include "platform/StartHold.h"
#include "platform/gui/FakeAddressBookStore.h"
#include "support/TestUtil.h"

namespace {

using platform::AddressBookPerson;
using platform::FakeAddressBookStore;


AddressBookPerson bookPerson(const QString &first, const QString &last, const QStringList &numbers,
    const QString &organization = QString())
{
    AddressBookPerson p;
    p.firstName = first;
    p.lastName = last;
    p.organization = organization;
    for (const QString &number : numbers)
        p.phones.append({ QStringLiteral("_$!<Mobile>!$_"), number });
    return p;
}

class ContactsListTest : public ::testing::Test
{
protected:
    std::unique_ptr<ContactsList> load()
    {
        auto list = std::make_unique<ContactsList>(book);
        EXPECT_TRUE(list->waitForLoadAllDone(testutil::kWaitMs));
        return list;
    }

    std::shared_ptr<FakeAddressBookStore> book = std::make_shared<FakeAddressBookStore>();
};

// The contacts tab is told to show what is there once, when the 201st bookPerson is in; a smaller book is
// shown by the tab's own load.
TEST_F(ContactsListTest, TheTabRebuildsEarlyOnlyPastTwoHundredPersons)
{
    struct Case
    {
        int persons;
        int earlyRebuilds;
    };
    for (const Case c : { Case { 150, 0 }, Case { 200, 0 }, Case { 201, 1 }, Case { 450, 1 } }) {
        SCOPED_TRACE(c.persons);
        book = std::make_shared<FakeAddressBookStore>();
        for (int i = 0; i < c.persons; ++i)
            book->addPerson(bookPerson(QStringLiteral("名%1").arg(i), QString(),
                { QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')) }));
        auto rebuilds = std::make_shared<std::atomic<int>>(0);
        auto countAtRebuild = std::make_shared<std::atomic<int>>(-1);
        auto &h = ContactHooks::instance();
        h.contactsBuildTableContents = [rebuilds, countAtRebuild](bool) {
            ++*rebuilds;
            if (ContactsList *live = ContactsList::current())
                countAtRebuild->store(live->count());
        };
        auto list = std::make_unique<ContactsList>(book);
        ASSERT_TRUE(list->waitForLoadAllDone(testutil::kWaitMs));
        EXPECT_EQ(rebuilds->load(), c.earlyRebuilds);
        if (c.earlyRebuilds)
            EXPECT_EQ(countAtRebuild->load(), 201);
        EXPECT_EQ(list->count(), c.persons);
        list.reset();
        ContactHooks::instance().reset();
    }
}

// A book made while the app's start holds (its window not painted yet) is read only at the release; one
// that goes before the release is never read, and the release does not reach it.
TEST_F(ContactsListTest, ABookMadeDuringTheStartHoldLoadsAtTheRelease)
{
    book->addPerson(bookPerson(QStringLiteral("三"), QStringLiteral("张"), { QStringLiteral("13800138000") }));
    platform::starthold::hold();
    auto released = qScopeGuard([] { platform::starthold::release(); });
    auto gone = std::make_unique<ContactsList>(book);
    gone.reset();
    auto list = std::make_unique<ContactsList>(book);
    EXPECT_FALSE(list->waitForLoadAllDone(0));
    EXPECT_EQ(list->count(), 0);
    platform::starthold::release();
    ASSERT_TRUE(list->waitForLoadAllDone(testutil::kWaitMs));
    EXPECT_EQ(list->count(), 1);
}

// With access refused the load still ends, empty, and every lookup answers as if nobody were known.
TEST_F(ContactsListTest, RefusedAccessEndsTheLoadEmpty)
{
    book->addPerson(bookPerson(QStringLiteral("三"), QStringLiteral("张"), { QStringLiteral("13800138000") }));
    book->setAccess(platform::AddressBookStore::Access::Denied);
    auto list = load();
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(testutil::waitUntil([&] { return list->isLoadAllCityDone(); }, testutil::kWaitMs));
    for (const char *asked : { "13800138000", "138-0013 8000", " - ", "" })
        EXPECT_EQ(list->getNameByPhoneNumber(QString::fromUtf8(asked)), QString::fromUtf8(asked));
    EXPECT_FALSE(list->isInAddressBookByNumber(QStringLiteral("13800138000")));
    EXPECT_EQ(list->openAddressBook(), nullptr);
}

// The lookups compare cleaned whole numbers: no prefix handling, and only some clean their argument.
TEST_F(ContactsListTest, NumberLookupsFollowTheirTable)
{
    const int zhang = book->addPerson(
        bookPerson(QStringLiteral("三"), QStringLiteral("张"), { QStringLiteral("138-0013-8000") }));
    book->addPerson(
        bookPerson(QString(), QString(), { QStringLiteral("0755 8888 1234") }, QStringLiteral("深圳公司")));
    auto list = load();

    struct Case
    {
        const char *asked;
        bool inBook;
        bool byExactNumber;
    };
    const Case cases[] = {
        { "13800138000", true, true },
        { "138-0013-8000", true, false },
        { "(138) 0013 8000", true, false },
        { "+8613800138000", false, false },
        { "8613800138000", false, false },
        { "1380013800", false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        const QString asked = QString::fromUtf8(c.asked);
        EXPECT_EQ(list->isInAddressBookByNumber(asked), c.inBook);
        const ContactInfoPtr found = list->getContactInfoByNumber(asked);
        EXPECT_EQ(found != nullptr, c.byExactNumber);
        if (found)
            EXPECT_EQ(found->rcdId(), zhang);
        EXPECT_EQ(list->getNameByPhoneNumber(asked), c.inBook ? QStringLiteral("张 三") : asked);
    }
    // A nameless bookPerson answers its organisation.
    EXPECT_EQ(list->getNameByPhoneNumber(QStringLiteral("0755-8888-1234")), QStringLiteral("深圳公司"));
    ASSERT_TRUE(list->getContactInfoByRcdId(zhang));
    EXPECT_EQ(list->getContactInfoByRcdId(999), nullptr);
    EXPECT_EQ(list->getAt(2), nullptr);
}

// Of two persons sharing a number the later one in display order names it; a nameless bookPerson whose
// number is a friend's answers the friend's nickname, though its own name stays its organisation.
TEST_F(ContactsListTest, SharedNumbersAndFriendNicknames)
{
    book->addPerson(bookPerson(QStringLiteral("甲"), QString(), { QStringLiteral("13900000001") }));
    book->addPerson(bookPerson(QStringLiteral("乙"), QString(), { QStringLiteral("13900000001") }));
    book->addPerson(bookPerson(QString(), QString(), { QStringLiteral("13900000002") }, QStringLiteral("公司")));
    auto &h = ContactHooks::instance();
    h.friendNicknameByNumber = [](const QString &number) {
        return number == QLatin1String("13900000002") ? QStringLiteral("老王") : QString();
    };
    auto list = load();
    ASSERT_EQ(list->keyList().size(), 3);
    const QString later = list->getAt(1)->name();
    EXPECT_EQ(list->getNameByPhoneNumber(QStringLiteral("13900000001")), later);
    EXPECT_EQ(list->getNameByPhoneNumber(QStringLiteral("139-0000-0002")), QStringLiteral("老王"));
    EXPECT_EQ(list->getContactInfoByNumber(QStringLiteral("13900000002"))->name(), QStringLiteral("公司"));

    // The index follows removals and additions made through the book.
    list->deleteOneContact(list->getAt(1)->rcdId());
    EXPECT_EQ(list->getNameByPhoneNumber(QStringLiteral("13900000001")), list->getAt(0)->name());
    const int added
        = book->addPerson(bookPerson(QStringLiteral("丙"), QString(), { QStringLiteral("13900000009") }));
    list->addOneContactToTheDic(added);
    EXPECT_EQ(list->getNameByPhoneNumber(QStringLiteral("13900000009")), QStringLiteral("丙"));
}

// The markers record what the server has: a first load writes them, a later load leaves them, so persons
// added while the app was closed are still found new by the change check and the add upload.
TEST_F(ContactsListTest, AFullLoadWritesTheMarkersOnlyWhenNoneIsStored)
{
    auto *settings = UserInfoManager::sharedInstance();
    book->setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    book->addPerson(bookPerson(QStringLiteral("一"), QString(), { QStringLiteral("13900000001") }));
    book->addPerson(bookPerson(QStringLiteral("二"), QString(), { QStringLiteral("13900000002") }));
    auto list = load();
    EXPECT_EQ(settings->systemContactsCount(), 2);
    EXPECT_EQ(settings->getUpLoadMaxRecId(), 2);
    EXPECT_EQ(settings->lastContactMaxModifyDate(), QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    list.reset();

    // The app is closed; a bookPerson is added; the app starts again.
    book->setNow(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    book->addPerson(bookPerson(QStringLiteral("三"), QString(), { QStringLiteral("13900000003") }));
    list = load();
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->lastContactID(), 3);
    EXPECT_EQ(settings->systemContactsCount(), 2);
    EXPECT_EQ(settings->getUpLoadMaxRecId(), 2);
    EXPECT_EQ(settings->lastContactMaxModifyDate(), QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
}

// The follow-up passes give every number its home and city and every member its groups.
TEST_F(ContactsListTest, CitiesAndGroupsFollowTheLoad)
{
    const int a = book->addPerson(bookPerson(
        QStringLiteral("一"), QString(), { QStringLiteral("13800000001"), QStringLiteral("075588881234") }));
    const int b = book->addPerson(bookPerson(QStringLiteral("二"), QString(), { QStringLiteral("13800000002") }));
    const int group = book->addGroup(QStringLiteral("同事"));
    book->addMember(group, a);
    auto &h = ContactHooks::instance();
    h.phoneNumberAttributionTo = [](const QString &number) {
        return number.startsWith(QLatin1String("138")) ? QStringLiteral("广东深圳移动") : QString();
    };
    auto list = load();
    ASSERT_TRUE(testutil::waitUntil([&] { return list->isLoadAllCityDone(); }, testutil::kWaitMs));
    const ContactInfoPtr first = list->getContactInfoByRcdId(a);
    EXPECT_EQ(first->numHome(), (QStringList { QStringLiteral("广东深圳移动"), QStringLiteral("本地号码") }));
    EXPECT_EQ(first->numCity(), (QStringList { QStringLiteral("广东深圳"), QString() }));
    EXPECT_EQ(list->getHomeWithNumber(QStringLiteral("13800000001"), a), QStringLiteral("广东深圳移动"));
    EXPECT_TRUE(list->isCity(QStringLiteral("广东深圳")));
    EXPECT_FALSE(list->isCity(QStringLiteral("深圳")));
    EXPECT_EQ(first->groupDateArray(), QStringList { QString::number(group) });
    EXPECT_TRUE(list->getContactInfoByRcdId(b)->groupDateArray().isEmpty());
    ASSERT_EQ(list->groupKeyList().size(), 1);
    EXPECT_EQ(list->groupKeyList().first().contactCount, 1);

    // The in-memory membership: the count never goes below 0.
    list->removeOneMemberOfSelf(a, group);
    list->removeOneMemberOfSelf(a, group);
    EXPECT_EQ(list->groupKeyList().first().contactCount, 0);
    EXPECT_TRUE(first->groupDateArray().isEmpty());
    list->addOneMemberOfSelf(b, group);
    EXPECT_EQ(list->groupKeyList().first().contactCount, 1);
    list->deleteOneGroupOfSelf(group);
    EXPECT_TRUE(list->groupKeyList().isEmpty());
    EXPECT_TRUE(list->getContactInfoByRcdId(b)->groupDateArray().isEmpty());
}

// Readers on other threads see the book whole while it loads: never a key without its bookPerson.
TEST_F(ContactsListTest, ReadersDuringTheLoadSeeWholeEntries)
{
    for (int i = 0; i < 3000; ++i)
        book->addPerson(bookPerson(QStringLiteral("名%1").arg(i), QString(),
            { QStringLiteral("137%1").arg(i, 8, 10, QLatin1Char('0')) }));
    auto list = std::make_unique<ContactsList>(book);
    int checks = 0;
    while (!list->isLoadAllDone()) {
        const QStringList keys = list->keyList();
        const auto dic = list->contactsDic();
        for (const QString &key : keys)
            ASSERT_TRUE(dic.contains(key));
        ++checks;
    }
    EXPECT_EQ(list->count(), 3000);
    EXPECT_TRUE(list->isInAddressBookByNumber(QStringLiteral("13700002999")));
    EXPECT_GT(checks, 0);
}

} // namespace
