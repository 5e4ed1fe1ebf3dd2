// The T9 search manager over the address book: one row per contact and number, company and note
// entries, ids that are never reused, the query guards, and the build racing searches.
#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include "support/TestUtil.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <tuple>

#include "contacts/ContactsList.h"
#include "dialer/T9SearchManager.h"
#include "models/ContactInfo.h"
#include "platform/gui/FakeAddressBookStore.h"

namespace {

using platform::AddressBookPerson;
using platform::FakeAddressBookStore;


AddressBookPerson t9Person(const QString &name, const QStringList &numbers, const QString &organization = {})
{
    AddressBookPerson p;
    p.firstName = name;
    p.organization = organization;
    for (const QString &number : numbers)
        p.phones.append({ QStringLiteral("_$!<Mobile>!$_"), number });
    return p;
}

std::shared_ptr<ContactInfo> contact(int rcdId, const QString &name, const QStringList &numbers)
{
    auto c = std::make_shared<ContactInfo>();
    c->setRcdId(rcdId);
    c->setName(name);
    c->setNumList(numbers);
    return c;
}

class T9SearchManagerTest : public testing::Test
{
protected:
    // Loads the book into the in-memory address book and builds the index from it.
    void load()
    {
        list = std::make_unique<ContactsList>(book);
        ASSERT_TRUE(list->waitForLoadAllDone(testutil::kWaitMs));
        manager->initT9SearchData();
        manager->t9Queue().sync([] {});
    }

    QList<T9SearchItemPtr> query(const QString &text)
    {
        QList<T9SearchItemPtr> result;
        manager->getSearchResult(text, result);
        return result;
    }

    std::shared_ptr<FakeAddressBookStore> book = std::make_shared<FakeAddressBookStore>();
    std::unique_ptr<ContactsList> list;
    T9SearchManager *manager = T9SearchManager::sharedInstance();
};

TEST_F(T9SearchManagerTest, OneRowPerNumberByTheBestRankedEntry)
{
    const int zhang = book->addPerson(
        t9Person(QStringLiteral("张三"), { QStringLiteral("13800001111"), QStringLiteral("13900002222") }));
    // Company 万物 (wan wu) and name 王五 (wang wu): 926 ranks the company first (wan before wang).
    const int wang = book->addPerson(
        t9Person(QStringLiteral("王五"), { QStringLiteral("13700003333") }, QStringLiteral("万物")));
    load();

    const auto two = query(QStringLiteral("97"));
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0]->recordId(), zhang);
    EXPECT_EQ(two[1]->recordId(), zhang);
    EXPECT_NE(two[0]->phoneNumber(), two[1]->phoneNumber());
    EXPECT_EQ(two[0]->matchMode(), 1);

    const auto company = query(QStringLiteral("926"));
    ASSERT_EQ(company.size(), 1);
    EXPECT_EQ(company[0]->recordId(), wang);
    EXPECT_EQ(company[0]->matchMode(), 3);
    EXPECT_EQ(company[0]->name(), QStringLiteral("万物"));
    const auto name = query(QStringLiteral("9264"));
    ASSERT_EQ(name.size(), 1);
    EXPECT_EQ(name[0]->matchMode(), 1);

    const auto number = query(QStringLiteral("0000"));
    ASSERT_EQ(number.size(), 3);
    for (const auto &item : number)
        EXPECT_EQ(item->matchMode(), 2);
}

TEST_F(T9SearchManagerTest, AnEmptyNumberUsesAnIdButIsNeverFound)
{
    manager->addContactInfo2T9Search(contact(1, QStringLiteral("空号"), { QString() }));
    manager->addContactInfo2T9Search(contact(2, QStringLiteral("空号"), { QStringLiteral("555") }));
    const auto map = manager->t9Id2RecordIdMap();
    ASSERT_EQ(map.size(), 2);
    EXPECT_EQ(map.value(0)->recordId(), 1);
    EXPECT_EQ(map.value(0)->phoneNumber(), QString(u""_qs));
    EXPECT_EQ(map.value(1)->recordId(), 2);
    const auto found = query(QStringLiteral("54")); // k-h
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->recordId(), 2);
}

TEST_F(T9SearchManagerTest, ANamelessContactIsFoundByNumberOnly)
{
    manager->addContactInfo2T9Search(contact(3, QString(), { QStringLiteral("13612345678") }));
    const auto found = query(QStringLiteral("1234"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->matchMode(), 2);
    EXPECT_EQ(found[0]->name(), QString(u""_qs));
    QString number;
    QList<int> positions;
    manager->getInfoByIdPhoneNumber(found[0]->t9RecordId(), number, positions);
    EXPECT_EQ(number, QStringLiteral("13612345678"));
    EXPECT_EQ(positions, (QList<int> { 3, 4, 5, 6 }));
}

TEST_F(T9SearchManagerTest, ModifyGivesHigherIdsSoNumberHitsMoveBehind)
{
    const int first = book->addPerson(t9Person(QStringLiteral("甲"), { QStringLiteral("10086001") }));
    const int second = book->addPerson(t9Person(QStringLiteral("乙"), { QStringLiteral("10086002") }));
    load();
    auto hits = query(QStringLiteral("10086"));
    ASSERT_EQ(hits.size(), 2);
    const int oldId = hits[0]->recordId() == first ? hits[0]->t9RecordId() : hits[1]->t9RecordId();
    EXPECT_EQ(hits[0]->recordId(), first);

    manager->modifyOneSearchItem(first);
    hits = query(QStringLiteral("10086"));
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0]->recordId(), second);
    EXPECT_EQ(hits[1]->recordId(), first);
    EXPECT_GT(hits[1]->t9RecordId(), oldId);
    EXPECT_GT(hits[1]->t9RecordId(), hits[0]->t9RecordId());

    manager->deleteOneSearchItem(first);
    hits = query(QStringLiteral("10086"));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0]->recordId(), second);
    manager->addOneNewSearchItem(987654); // not in the book: nothing
    EXPECT_EQ(query(QStringLiteral("10086")).size(), 1);
}

TEST_F(T9SearchManagerTest, QueriesOutsideOneTo24DigitsKeepTheResults)
{
    manager->addContactInfo2T9Search(contact(1, QStringLiteral("张三"), { QStringLiteral("13800001111") }));
    QList<T9SearchItemPtr> result;
    manager->getSearchResult(QStringLiteral("9#*7"), result);
    ASSERT_EQ(result.size(), 1);
    for (const QString &text : { QStringLiteral("#*#"), QString(25, u'1'), QString() }) {
        manager->getSearchResult(text, result);
        EXPECT_EQ(result.size(), 1) << text.toStdString();
    }
    manager->getSearchResult(QString(24, u'8'), result);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_TRUE(manager->isPhoneNumberExistInT9(QStringLiteral("0000")));
    EXPECT_FALSE(manager->isPhoneNumberExistInT9(QString()));
}

// A first key's rows are kept: the same key later lists the same rows with the same match modes, whatever
// query listed those items since, and a change of the book is in the next listing.
TEST_F(T9SearchManagerTest, AOneKeyQueryListsItsRowsAgainAsTheyWereUntilTheBookChanges)
{
    // Dave is a name hit of "3" (d = 3) whose number 3283 is a number hit of "32" too (and "Eat" spells
    // 328): items that "32" lists again with modes of its own.
    manager->addContactInfo2T9Search(contact(1, QStringLiteral("Dave"), { QStringLiteral("3283") }));
    manager->addContactInfo2T9Search(contact(2, QStringLiteral("Eat"), { QStringLiteral("100") }));
    manager->addContactInfo2T9Search(contact(3, QStringLiteral("Bob"), { QStringLiteral("5532") }));
    manager->t9Queue().sync([] {});
    const auto shown = [](const QList<T9SearchItemPtr> &rows) {
        std::vector<std::pair<int, int>> seen;
        for (const T9SearchItemPtr &row : rows)
            seen.emplace_back(row->recordId(), row->matchMode());
        return seen;
    };
    const auto first = shown(query(QStringLiteral("3")));
    ASSERT_FALSE(first.empty());
    for (const char *between : { "32", "5", "328" }) {
        query(QString::fromLatin1(between));
        EXPECT_EQ(shown(query(QStringLiteral("3"))), first) << "after " << between;
    }
    manager->deleteOneSearchItem(1);
    for (const auto &[record, mode] : shown(query(QStringLiteral("3"))))
        EXPECT_NE(record, 1);
    manager->addContactInfo2T9Search(contact(4, QStringLiteral("Fay"), { QStringLiteral("200") }));
    const auto after = shown(query(QStringLiteral("3")));
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const auto &row) { return row.first == 4; }));
}

// Each key's next keys are searched and listed ahead, once the key's frame is out: a typing served from
// them lists the rows, in their order and with their modes, that it lists searched on the key itself.
TEST_F(T9SearchManagerTest, ATypingServedFromKeysListedAheadListsWhatItListsSearchedOnTheKey)
{
    int id = 0;
    for (const char *name : { "王刚", "汪洋", "Wang Li", "万家", "王", "Anna" })
        manager->addContactInfo2T9Search(contact(++id, QString::fromUtf8(name), { QStringLiteral("139264%1").arg(id) }));
    manager->addContactInfo2T9Search(contact(++id, QStringLiteral("Bob"), { QStringLiteral("9264"), QStringLiteral("926") }));
    manager->t9Queue().sync([] {});
    const auto shown = [](const QList<T9SearchItemPtr> &rows) {
        std::vector<std::tuple<int, QString, int>> seen;
        for (const T9SearchItemPtr &row : rows)
            seen.emplace_back(row->recordId(), row->phoneNumber(), row->matchMode());
        return seen;
    };
    const QStringList typing { "9", "92", "926", "9264", "92641", "9264", "926", "92", "9" };
    // Searched on each key: nothing runs between the keys.
    std::vector<std::vector<std::tuple<int, QString, int>>> searched;
    for (const QString &typed : typing)
        searched.push_back(shown(query(typed)));
    query(QStringLiteral("5"));
    // Listed ahead: the frame goes out and the finger moves between the keys.
    for (qsizetype i = 0; i < typing.size(); ++i) {
        QCoreApplication::processEvents();
        manager->t9Queue().sync([] {});
        EXPECT_EQ(shown(query(typing[i])), searched[size_t(i)]) << typing[i].toStdString();
    }
    // A person added after the keys were listed ahead is among the next hits.
    QCoreApplication::processEvents();
    manager->t9Queue().sync([] {});
    manager->addContactInfo2T9Search(contact(++id, QStringLiteral("王五"), { QStringLiteral("555") }));
    const auto rows = shown(query(QStringLiteral("92")));
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto &row) { return std::get<0>(row) == id; }));
}

// The answers are kept (the dial screen asks them of its whole call history on every key, and has them
// asked ahead), and every change of the book is seen by the next question, asked ahead or not.
TEST_F(T9SearchManagerTest, WhetherTheBookHasANumberFollowsEveryChange)
{
    const QString number = QStringLiteral("13911112222");
    manager->warmNumbersSoon({ number, QStringLiteral("10086") });
    manager->t9Queue().sync([] {});
    EXPECT_FALSE(manager->isPhoneNumberExistInT9(number));
    manager->addContactInfo2T9Search(contact(7, QStringLiteral("李四"), { number }));
    EXPECT_TRUE(manager->isPhoneNumberExistInT9(number));
    manager->t9Queue().sync([] {});
    manager->deleteOneSearchItem(7);
    EXPECT_FALSE(manager->isPhoneNumberExistInT9(number));
    manager->t9Queue().sync([] {});
    EXPECT_FALSE(manager->isPhoneNumberExistInT9(number));
}

TEST_F(T9SearchManagerTest, PinyinAndPositionsForTheRows)
{
    manager->addContactInfo2T9Search(contact(1, QStringLiteral("张 三"), { QStringLiteral("13800001111") }));
    const auto found = query(QStringLiteral("97"));
    ASSERT_EQ(found.size(), 1);
    QString pinYin;
    QList<int> pinYinPos, namePos;
    manager->getInfoByIdPinYin(found[0]->t9RecordId(), pinYin, pinYinPos, namePos);
    EXPECT_EQ(pinYin, QStringLiteral("ZhangSan"));
    EXPECT_EQ(pinYinPos, (QList<int> { 0, 5 }));
    EXPECT_EQ(namePos, (QList<int> { 0, 1 }));
}

// Names as the address book gives them (any script) reach the index whole through the manager: found by
// the keys their letters take and shown spelled, or by their number alone where no letter has a key.
TEST_F(T9SearchManagerTest, NamesInAnyScriptAreFoundByTheirKeysOrTheirNumber)
{
    const struct
    {
        QString name;
        QString keys; // empty: no letter on a key
        QString spelled;
    } cases[] = {
        { QStringLiteral("김민수"), {}, {} },
        { QStringLiteral("Émile Zoë"), QStringLiteral("36453963"), QStringLiteral("EmileZoe") },
        { QStringLiteral("\uF929"), QStringLiteral("5264"), QStringLiteral("Lang") },
        { QStringLiteral("Tom😀"), QStringLiteral("866"), QStringLiteral("Tom😀") },
    };
    const auto numberOf = [](int i) { return QStringLiteral("1390000000%1").arg(i); };
    for (int i = 0; i < int(std::size(cases)); ++i)
        manager->addContactInfo2T9Search(contact(i + 1, cases[i].name, { numberOf(i) }));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.name.toStdString());
        const auto byNumber = query(numberOf(i));
        ASSERT_EQ(byNumber.size(), 1);
        EXPECT_EQ(byNumber[0]->recordId(), i + 1);
        if (c.keys.isEmpty())
            continue;
        const auto byKeys = query(c.keys);
        const auto hit = std::find_if(byKeys.begin(), byKeys.end(), [&](const T9SearchItemPtr &item) {
            return item->recordId() == i + 1;
        });
        ASSERT_NE(hit, byKeys.end());
        EXPECT_EQ((*hit)->matchMode(), 1);
        QString spelled;
        QList<int> letters, chars;
        manager->getInfoByIdPinYin((*hit)->t9RecordId(), spelled, letters, chars);
        EXPECT_EQ(spelled, c.spelled);
    }
}

TEST_F(T9SearchManagerTest, EachBuildReplacesTheIndexAndNeverReusesItsIds)
{
    const int zhang = book->addPerson(t9Person(QStringLiteral("张三"),
        { QStringLiteral("13800001111"), QStringLiteral("13900002222") }, QStringLiteral("万物")));
    load();
    const auto firstMap = manager->t9Id2RecordIdMap();
    ASSERT_EQ(firstMap.size(), 4); // two numbers, under the name and under the company
    int highest = 0;
    for (int id : firstMap.keys())
        highest = std::max(highest, id);
    for (int round = 0; round < 3; ++round) {
        manager->initT9SearchData();
        manager->t9Queue().sync([] {});
    }
    const auto map = manager->t9Id2RecordIdMap();
    EXPECT_EQ(map.size(), 4);
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        EXPECT_GT(it.key(), highest);
        EXPECT_EQ(it.value()->recordId(), zhang);
    }
    const auto hits = query(QStringLiteral("97"));
    ASSERT_EQ(hits.size(), 2);
    QString pinYin;
    QList<int> pinYinPos, namePos;
    manager->getInfoByIdPinYin(hits[0]->t9RecordId(), pinYin, pinYinPos, namePos);
    EXPECT_EQ(pinYin, QStringLiteral("ZhangSan"));
    // A single change after the build still reaches the new index.
    manager->deleteOneSearchItem(zhang);
    EXPECT_TRUE(query(QStringLiteral("97")).isEmpty());
    EXPECT_TRUE(manager->t9Id2RecordIdMap().isEmpty());
}

TEST_F(T9SearchManagerTest, TheBuildRacingSearchesEndsWithTheWholeBook)
{
    constexpr int kPersons = 3000;
    for (int i = 0; i < kPersons; ++i)
        book->addPerson(t9Person(
            QStringLiteral("张%1").arg(i), { QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')) }));
    list = std::make_unique<ContactsList>(book);
    ASSERT_TRUE(list->waitForLoadAllDone(testutil::kWaitMs));
    manager->initT9SearchData();
    // Searches and single-contact changes on this thread while the build runs on t9Queue.
    qsizetype seen = 0;
    for (int round = 0; round < 200; ++round) {
        const auto hits = query(round % 2 ? QStringLiteral("94") : QStringLiteral("942"));
        seen = std::max(seen, hits.size());
        manager->deleteOneSearchItem(-1);
    }
    manager->t9Queue().sync([] {});
    EXPECT_LE(seen, kPersons);
    EXPECT_EQ(query(QStringLiteral("9")).size(), kPersons);
    EXPECT_EQ(query(QStringLiteral("94264")).size(), kPersons);
    EXPECT_EQ(manager->t9Id2RecordIdMap().size(), kPersons);
}

} // namespace
