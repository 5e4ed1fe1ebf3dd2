// What a user of a big book meets after the load: another program's change of the folder reaching memory
// with no tab switch (the folder watcher asks for the change check), group membership changed by the
// app's editor or by that program reaching memory at once, and card pictures ready for the list rows.
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QStringList>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

#include "OutsideBook.h"
#include "contacts/ContactsChangeListener.h"
#include "contacts/ContactsList.h"
#include "contacts/OwnPictures.h"
#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/UserInfoManager.h"
#include "platform/gui/FakeAddressBookStore.h"
#include "platform/gui/VdirAddressBookStore.h"
#include "support/TestUtil.h"

namespace {

using contactstest::cardText;

const QDateTime kFollowLoadDay(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
const QDateTime kFollowLaterDay(QDate(2026, 3, 5), QTime(9, 0), QTimeZone::utc());

QByteArray pngOf(const QSize &size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

GroupInfo groupNamed(const ContactsList &list, const QString &name)
{
    for (const GroupInfo &group : list.groupKeyList()) {
        if (group.groupName == name)
            return group;
    }
    return {};
}

class BookHarness : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserInfoManager::sharedInstance()->saveName(
            QStringLiteral("13800000001"), QStringLiteral("demo1234"));
        DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
    }
    void TearDown() override
    {
        ContactsChangeListener::shutdown();
        list.reset();
        DBManager::resetForTesting();
    }
    void load(const std::shared_ptr<platform::AddressBookStore> &store)
    {
        list = std::make_unique<ContactsList>(store);
        ASSERT_TRUE(list->waitForLoadAllDone(testutil::kWaitMs));
        QObject::connect(list.get(), &ContactsList::snapshotInstalled, [this] { ++snapshots; });
    }
    // A card as another program writes it: its own file, its time that of the change.
    void writeCard(const QString &file, const QByteArray &text, const QDateTime &when)
    {
        const QString path = folder + u'/' + file;
        ASSERT_TRUE(testutil::writeFile(path, text));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(when, QFileDevice::FileModificationTime);
    }

    QString folder = testutil::homeDir() + QStringLiteral("/followed");
    std::unique_ptr<ContactsList> list;
    int snapshots = 0;
};

// The app as it runs: the folder watched, its changes followed by the change check.
TEST_F(BookHarness, AnotherProgramsChangeReachesMemoryWithoutATabSwitch)
{
    QDir().mkpath(folder);
    writeCard(QStringLiteral("a.vcf"),
        cardText(QStringLiteral("a"), QStringLiteral("一"), QStringLiteral("张"),
            { QStringLiteral("13900000001") }, kFollowLoadDay),
        kFollowLoadDay);
    platform::VdirAddressBookStore::Options options;
    options.settleMs = 10;
    auto store = std::make_shared<platform::VdirAddressBookStore>(folder, options);
    store->setAccess(platform::AddressBookStore::Access::Authorized);
    ContactsChangeListener::followChangesOf(*store);
    load(store);
    const ContactInfoPtr zhang = list->getContactInfoByNumber(QStringLiteral("13900000001"));
    ASSERT_TRUE(zhang);
    EXPECT_TRUE(zhang->groupDateArray().isEmpty());

    // What the load announced is out of the way first.
    ASSERT_TRUE(testutil::waitUntil([&] { return snapshots > 0; }, testutil::kWaitMs));
    snapshots = 0;

    // A new card, and the first one put in a group the app has never seen.
    writeCard(QStringLiteral("b.vcf"),
        cardText(QStringLiteral("b"), QStringLiteral("二"), QStringLiteral("李"),
            { QStringLiteral("13900000002") }, kFollowLaterDay),
        kFollowLaterDay);
    writeCard(QStringLiteral("a.vcf"),
        cardText(QStringLiteral("a"), QStringLiteral("一"), QStringLiteral("张"),
            { QStringLiteral("13900000001") }, kFollowLaterDay, "CATEGORIES:同事\r\n"),
        kFollowLaterDay);
    ASSERT_TRUE(testutil::waitUntil(
        [&] {
            return list->getContactInfoByNumber(QStringLiteral("13900000002"))
                && !zhang->groupDateArray().isEmpty() && snapshots > 0;
        },
        testutil::kWaitMs));
    const GroupInfo colleagues = groupNamed(*list, QStringLiteral("同事"));
    EXPECT_EQ(zhang->groupDateArray(), QStringList { QString::number(colleagues.groupID) });
    EXPECT_EQ(colleagues.contactCount, 1);
    EXPECT_EQ(list->count(), 2);
}

// The app's own editor saves the person's groups in the book, then tells memory the person changed.
TEST_F(BookHarness, TheEditorsGroupChangesReachMemoryAtOnce)
{
    auto book = std::make_shared<platform::FakeAddressBookStore>();
    const int id
        = book->addPerson(contactstest::mobilePerson(QStringLiteral("一"), { QStringLiteral("1390001") }));
    const int family = book->addGroup(QStringLiteral("家人"));
    load(book);
    ASSERT_TRUE(testutil::waitUntil([&] { return list->isLoadAllCityDone(); }, testutil::kWaitMs));
    ASSERT_EQ(groupNamed(*list, QStringLiteral("家人")).contactCount, 0);

    int friends = -1;
    struct Step
    {
        const char *what;
        std::function<void()> edit;
        std::function<QStringList()> groups;
        int familyCount;
        int friendsCount;
    };
    const QList<Step> steps {
        { "joins a known group", [&] { book->addMember(family, id); },
            [&] { return QStringList { QString::number(family) }; }, 1, -1 },
        { "joins a group made in the editor",
            [&] {
                friends = book->addGroup(QStringLiteral("朋友"));
                book->addMember(friends, id);
            },
            [&] {
                return QStringList { QString::number(family), QString::number(friends) };
            },
            1, 1 },
        { "leaves both",
            [&] {
                book->removeMember(family, id);
                book->removeMember(friends, id);
            },
            [] { return QStringList {}; }, 0, 0 },
    };
    for (const Step &step : steps) {
        step.edit();
        list->modifyOneContact(id);
        const ContactInfoPtr contact = list->getContactInfoByRcdId(id);
        ASSERT_TRUE(contact) << step.what;
        EXPECT_EQ(contact->groupDateArray(), step.groups()) << step.what;
        EXPECT_EQ(groupNamed(*list, QStringLiteral("家人")).contactCount, step.familyCount) << step.what;
        if (step.friendsCount >= 0) {
            EXPECT_EQ(groupNamed(*list, QStringLiteral("朋友")).contactCount, step.friendsCount) << step.what;
        }
    }
    list->deleteOneContact(id);
    EXPECT_EQ(groupNamed(*list, QStringLiteral("家人")).contactCount, 0);
}

// Rows get the card's picture at the size they show it, cut square, without a read of the book; a
// re-read that dropped the picture drops it from the rows too.
TEST_F(BookHarness, CardPicturesReachTheRowsAtTheirSize)
{
    auto book = std::make_shared<platform::FakeAddressBookStore>();
    platform::AddressBookPerson withPhoto
        = contactstest::mobilePerson(QStringLiteral("一"), { QStringLiteral("1390001") });
    withPhoto.imageData = pngOf(QSize(300, 150), Qt::red);
    const int pictured = book->addPerson(withPhoto);
    const int plain
        = book->addPerson(contactstest::mobilePerson(QStringLiteral("二"), { QStringLiteral("1390002") }));
    load(book);

    const QImage thumb = list->rowThumbnail(pictured, 72);
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.size(), QSize(72, 72));
    EXPECT_EQ(QColor(thumb.pixel(36, 36)), QColor(Qt::red));
    EXPECT_EQ(list->rowThumbnail(pictured, 72).cacheKey(), thumb.cacheKey());
    EXPECT_TRUE(list->rowThumbnail(plain, 72).isNull());
    EXPECT_TRUE(list->rowThumbnail(987654, 72).isNull());
    // What the friend rows and the new-friend strip read for a card: the same picture, at twice the head.
    ASSERT_EQ(ContactsList::current(), list.get());
    EXPECT_EQ(OwnPictures::read(*list->getContactInfoByRcdId(pictured), 36).cacheKey(), thumb.cacheKey());
    EXPECT_TRUE(OwnPictures::read(*list->getContactInfoByRcdId(plain), 36).isNull());

    withPhoto = *book->personWithId(pictured);
    withPhoto.imageData = pngOf(QSize(40, 40), Qt::blue);
    book->editPerson(*book->personWithId(withPhoto.recordId), withPhoto);
    list->addOrUpdateContactArraysToTheDic({ pictured });
    const QImage blue = list->rowThumbnail(pictured, 72);
    ASSERT_EQ(blue.size(), QSize(72, 72));
    EXPECT_EQ(QColor(blue.pixel(10, 10)), QColor(Qt::blue));
    withPhoto.imageData.clear();
    book->editPerson(*book->personWithId(withPhoto.recordId), withPhoto);
    list->addOrUpdateContactArraysToTheDic({ pictured });
    EXPECT_TRUE(list->rowThumbnail(pictured, 72).isNull());
}

} // namespace
