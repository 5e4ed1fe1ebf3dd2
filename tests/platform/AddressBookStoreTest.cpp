// The in-memory address book that stands in for the device's: access, ids, dates, groups and the change
// callback.
#include <gtest/gtest.h>

#include "platform/gui/FakeAddressBookStore.h"

namespace {

using platform::AddressBookPerson;
using platform::AddressBookStore;
using platform::FakeAddressBookStore;

AddressBookPerson named(const char *first)
{
    AddressBookPerson p;
    p.firstName = QString::fromUtf8(first);
    return p;
}

TEST(AddressBookStore, WithoutAccessTheBookIsEmptyAndUnchangeable)
{
    FakeAddressBookStore book;
    const int id = book.addPerson(named("甲"));
    book.setAccess(AddressBookStore::Access::Denied);
    EXPECT_TRUE(book.allPeople().isEmpty());
    EXPECT_FALSE(book.personWithId(id).has_value());
    EXPECT_EQ(book.addPerson(named("乙")), -1);
    // It starts as true, so the check below passes only if the callback ran with false before
    // requestAccess returned.
    bool granted = true;
    book.requestAccess([&](bool g) { granted = g; });
    EXPECT_FALSE(granted);

    book.setAccess(AddressBookStore::Access::NotDetermined);
    book.requestAccess([&](bool g) { granted = g; });
    EXPECT_TRUE(granted);
    EXPECT_EQ(book.authorizationStatus(), AddressBookStore::Access::Authorized);
    // The person added before access was denied is still there, and the one refused with -1 never
    // got in.
    EXPECT_EQ(book.personCount(), 1);
}

TEST(AddressBookStore, ChangesKeepIdsAndCreationDatesAndCallBack)
{
    FakeAddressBookStore book;
    int changes = 0;
    const auto callback = book.addChangeCallback([&] { ++changes; });
    const QDateTime created(QDate(2026, 1, 2), QTime(3, 4));
    book.setNow(created);
    const int first = book.addPerson(named("甲"));
    const int second = book.addPerson(named("乙"));
    EXPECT_EQ(second, first + 1);

    book.setNow(created.addDays(1));
    AddressBookPerson edited = *book.personWithId(first);
    edited.lastName = QStringLiteral("张");
    // The entry is looked up again by the id its copy carries, so the book gets the old and the
    // new version side by side.
    ASSERT_TRUE(book.editPerson(*book.personWithId(edited.recordId), edited));
    const AddressBookPerson stored = *book.personWithId(first);
    EXPECT_EQ(stored.lastName, QStringLiteral("张"));
    EXPECT_EQ(stored.creationDate, created);
    EXPECT_EQ(stored.modificationDate, created.addDays(1));

    const int group = book.addGroup(QStringLiteral("同事"));
    ASSERT_TRUE(book.addMember(group, first));
    ASSERT_TRUE(book.addMember(group, second));
    EXPECT_FALSE(book.addMember(group, second + 10));
    EXPECT_EQ(book.groupIdsOfPerson(first), QList<int> { group });
    ASSERT_TRUE(book.removePerson(first));
    // Removing a person also takes the id out of the group. If there were no groups, value(0)
    // would give a default one and the check would fail without a crash.
    EXPECT_EQ(book.allGroups().value(0).memberIds, QList<int> { second });
    // Two people, one edit, one group, two members and one removal make 7; the refused addMember
    // and the setNow calls count for nothing.
    EXPECT_EQ(changes, 7);

    book.removeChangeCallback(callback);
    book.removePerson(second);
    EXPECT_EQ(changes, 7);
}

TEST(AddressBookStore, LocalizedLabels)
{
    // A label inside the _$!<...>!$_ marks is translated if known, as HomePage is, and otherwise
    // just loses the marks, as Blog does. Text without marks comes back unchanged, and a null
    // label comes back empty.
    const std::pair<QString, const char *> cases[] = {
        { "_$!<HomePage>!$_", "首页" },
        { "_$!<Work>!$_", "工作" },
        { "_$!<Blog>!$_", "Blog" },
        { "我的网站", "我的网站" },
        { QString(), "" },
    };
    for (const auto &[label, shown] : cases)
        EXPECT_EQ(AddressBookStore::localizedLabel(label), QString::fromUtf8(shown)) << label.toStdString();
}

} // namespace
