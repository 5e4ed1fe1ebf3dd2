// The in-memory address book and the editor over a folder of vCard files: the load with its early
// rebuild, refused access, the number lookups on numbers written as people write them, and edits that
// keep what the book does not read.
#include <QDir>
#include <QStringList>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>

#include "OutsideBook.h"
#include "contacts/ABRecordBL.h"
#include "contacts/ContactHooks.h"
#include "contacts/ContactsList.h"
#include "contacts/SystemContactOperate.h"
#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/UserInfoManager.h"
#include "support/TestUtil.h"

namespace {

using contactstest::cardText;
using contactstest::VdirOutsideBook;

const QDateTime kDay(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());

class ContactsVdir : public ::testing::Test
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
        platform::AddressBookStore::waitForWrites(testutil::kWaitMs);
        list.reset();
        DBManager::resetForTesting();
    }

    void writeCards(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString uid = QStringLiteral("bulk-%1").arg(i);
            ASSERT_TRUE(testutil::writeFile(folder.folder() + u'/' + uid + QStringLiteral(".vcf"),
                cardText(uid, QStringLiteral("名%1").arg(i), QStringLiteral("王"),
                    { QStringLiteral("139 %1").arg(i, 8, 10, QLatin1Char('0')) }, kDay)));
        }
    }
    void load()
    {
        list = std::make_unique<ContactsList>(folder.store());
        ASSERT_TRUE(list->waitForLoadAllDone(testutil::kWaitMs));
    }

    VdirOutsideBook folder;
    std::unique_ptr<ContactsList> list;
};

// The contacts tab shows what is there once the 201st card is read; 150 cards never ask for it.
TEST_F(ContactsVdir, TwoHundredAndOneCardsRebuildTheTabOnceAndOneHundredAndFiftyNever)
{
    auto rebuilds = std::make_shared<std::atomic<int>>(0);
    auto &h = ContactHooks::instance();
    h.contactsBuildTableContents = [rebuilds](bool) { ++*rebuilds; };
    writeCards(150);
    load();
    EXPECT_EQ(list->count(), 150);
    EXPECT_EQ(rebuilds->load(), 0);
    list.reset();

    writeCards(201);
    load();
    EXPECT_EQ(list->count(), 201);
    EXPECT_EQ(rebuilds->load(), 1);
    EXPECT_TRUE(list->isInAddressBookByNumber(QStringLiteral("13900000200")));
}

// A folder the user refused: the load ends empty, names are the numbers asked, and the snapshot of what
// the server has is kept.
TEST_F(ContactsVdir, RefusedAccessLoadsNothingAndKeepsTheSnapshot)
{
    writeCards(3);
    folder.vdir()->setAccess(platform::AddressBookStore::Access::Denied);
    ABRecordBL rows;
    rows.addABRecord(1, QStringLiteral("王名0"), QStringLiteral("13900000000"));
    load();
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(testutil::waitUntil([&] { return list->isLoadAllCityDone(); }, testutil::kWaitMs));
    EXPECT_EQ(list->getNameByPhoneNumber(QStringLiteral("139 0000 0000")), QStringLiteral("139 0000 0000"));
    SystemContactOperate::getShareSystemContactOperate(nullptr)->diffContacts();
    EXPECT_EQ(rows.getAllABRecordsByCreate().size(), 1);
}

// Numbers as people type them in cards reach the lookups cleaned: the cleaning lookups find them from
// any spelling, the exact one only from the cleaned digits, and none of them through a country prefix.
TEST_F(ContactsVdir, LookupsFindCardNumbersInTheirCleanedForm)
{
    const QByteArray extra = "TEL;TYPE=WORK:(0755) 8888-1234\r\n";
    folder.write(QStringLiteral("zhang.vcf"),
        cardText(QStringLiteral("zhang"), QStringLiteral("三"), QStringLiteral("张"),
            { QStringLiteral("138-0013-8000") }, kDay, extra),
        kDay, QStringLiteral("zhang"));
    load();
    struct Case
    {
        const char *asked;
        bool inBook;
        bool byExactNumber;
    };
    for (const Case &c : { Case { "13800138000", true, true }, Case { "138 0013 8000", true, false },
             Case { "07558888-1234", true, false }, Case { "075588881234", true, true },
             Case { "+8613800138000", false, false }, Case { "008613800138000", false, false } }) {
        SCOPED_TRACE(c.asked);
        const QString asked = QString::fromUtf8(c.asked);
        EXPECT_EQ(list->isInAddressBookByNumber(asked), c.inBook);
        EXPECT_EQ(list->getContactInfoByNumber(asked) != nullptr, c.byExactNumber);
        EXPECT_EQ(list->getNameByPhoneNumber(asked), c.inBook ? QStringLiteral("张 三") : asked);
    }
}

// Adding a number to a person through the editor rewrites its card: the new number is there, and every
// line the book does not read, and the other numbers as typed, keep their bytes.
TEST_F(ContactsVdir, AnEditThroughTheEditorKeepsWhatTheBookDoesNotRead)
{
    const QByteArray unread = "item2.X-ABRELATEDNAMES:张四\r\n"
                              "item2.X-ABLabel:_$!<Brother>!$_\r\n"
                              "X-SOCIALPROFILE;type=weibo;x-user=zhangsan:http://weibo.example/zhangsan\r\n"
                              "X-VOXLIN-TEST;X-PARAM=1:kept as it is\r\n";
    const int id = folder.write(QStringLiteral("zhang.vcf"),
        cardText(QStringLiteral("zhang"), QStringLiteral("三"), QStringLiteral("张"),
            { QStringLiteral("138 0013 8000") }, kDay, unread),
        kDay, QStringLiteral("zhang"));
    ASSERT_GE(id, 0);
    load();
    contactstest::SavingPersonEditor screen(folder.store());
    auto *editor = SystemContactOperate::getShareSystemContactOperate(nullptr);
    editor->onEditContactForExist(id, QStringLiteral("13977778888"));
    // Memory reads the edit back on the book's write queue.
    ASSERT_TRUE(platform::AddressBookStore::waitForWrites(testutil::kWaitMs));

    const QByteArray after = testutil::readFile(folder.folder() + QStringLiteral("/zhang.vcf"));
    for (const QByteArray &line : unread.split('\n')) {
        if (!line.trimmed().isEmpty()) {
            EXPECT_TRUE(after.contains(line + '\n')) << line.toStdString();
        }
    }
    EXPECT_TRUE(after.contains("138 0013 8000"));
    EXPECT_TRUE(after.contains("13977778888"));
    EXPECT_EQ(list->getNameByPhoneNumber(QStringLiteral("13977778888")), QStringLiteral("张 三"));

    // A second store over the same folder, as the next start of the app, reads the edit back.
    platform::VdirAddressBookStore::Options options;
    options.watch = false;
    platform::VdirAddressBookStore again(folder.folder(), options);
    again.setAccess(platform::AddressBookStore::Access::Authorized);
    const auto person = again.personWithId(id);
    ASSERT_TRUE(person);
    ASSERT_EQ(person->phones.size(), 2);
    EXPECT_EQ(person->phones.at(1).value, QStringLiteral("13977778888"));
    EXPECT_EQ(person->phones.at(1).label, QStringLiteral("iPhone"));
}

} // namespace
