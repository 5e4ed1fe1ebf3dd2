// The address book over a folder of vCard files: order, ids and creation dates, groups, edits that keep
// what they do not change, atomic writes, outside changes, refused access and bounded input.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <cstdio>
#include <thread>

#include "platform/gui/VdirAddressBookStore.h"
#include "support/CardPhotos.h"
#include "support/TestUtil.h"

namespace {

using platform::AddressBookPerson;
using platform::AddressBookStore;
using platform::VdirAddressBookStore;

// Test literals that hold Chinese text are UTF-8 bytes, so they are decoded here before being
// compared with the QStrings the store returns.
QString fromUtf8(const char *text)
{
    return QString::fromUtf8(text);
}

// Every test works on its own copy of the fixture cards in a temporary folder, so it may rewrite,
// rename or delete them without touching the source tree or another test. GoogleTest builds a new
// fixture object for each test, which also starts the log empty.
class VdirBook : public ::testing::Test
{
protected:
    // A fatal assertion in here makes GoogleTest skip the test body, so no test runs on a
    // half-copied book.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path() + QStringLiteral("/book");
        QDir().mkpath(m_folder);
        const QString fixtures = QStringLiteral(VOXLIN_VDIR_FIXTURES "/basic");
        const QStringList files = QDir(fixtures).entryList(QDir::Files);
        // QDir lists a folder that does not exist as empty. Without this check a wrong fixture
        // path would only show up later, as odd person counts.
        ASSERT_FALSE(files.isEmpty()) << fixtures.toStdString();
        for (const QString &file : files)
            ASSERT_TRUE(QFile::copy(fixtures + u'/' + file, m_folder + u'/' + file));
    }

    // Opens a new store over the same folder. Calling it again in one test checks what survives on
    // disk. Watching is off by default, so a test that does not ask for it gets no reports of
    // outside changes. The log callback captures the fixture, so the store must not outlive the
    // test body.
    std::unique_ptr<VdirAddressBookStore> open(bool watch = false, int settleMs = 50)
    {
        VdirAddressBookStore::Options options;
        options.watch = watch;
        options.settleMs = settleMs;
        // The store reports from whichever thread read the card, several at once.
        options.log = [this](const QString &line) {
            // The lock guards the append: QStringList is not made for several threads changing it
            // at once.
            std::lock_guard guard(m_logLock);
            m_log << line;
        };
        auto store = std::make_unique<VdirAddressBookStore>(m_folder, options);
        // Access is set outright, so these tests do not depend on the status the constructor
        // settled on.
        store->setAccess(AddressBookStore::Access::Authorized);
        return store;
    }

    // QLatin1String suits the plain ASCII names of the fixture files; a Chinese file name would be
    // garbled here.
    QString path(const char *file) const { return m_folder + u'/' + QLatin1String(file); }
    QByteArray read(const char *file) const { return testutil::readFile(path(file)); }

    // Flattens people to one string each so that order and content fit in one comparison. Family
    // name and given name are joined, giving 张三, and the organisation stands in when both are
    // empty, as with 声林科技.
    static QStringList names(const QList<AddressBookPerson> &people)
    {
        QStringList list;
        for (const AddressBookPerson &p : people)
            list << (p.lastName + p.firstName
                + (p.lastName.isEmpty() && p.firstName.isEmpty() ? p.organization : QString()));
        return list;
    }

    // Owns the folder on disk and deletes it with the fixture. The book sits in a subfolder of it,
    // which SetUp creates.
    QTemporaryDir m_dir;
    QString m_folder;
    std::mutex m_logLock;
    QStringList m_log;
};

// The fixtures hold four .vcf files, one of them unreadable as a card. The store must list the
// other three and name the bad one in its log, rather than fail the whole book.
TEST_F(VdirBook, ReadsTheCardsInPinyinOrderAndReportsTheBrokenOne)
{
    auto book = open();
    const QList<AddressBookPerson> people = book->allPeople();
    // li < sheng < zhang, where code-point order would give 声 < 张 < 李.
    EXPECT_EQ(names(people), QStringList({ fromUtf8("李四"), fromUtf8("声林科技"), fromUtf8("张三") }));
    EXPECT_EQ(book->personCount(), 3);
    EXPECT_TRUE(m_log.join(u'\n').contains(QLatin1String("d-broken.vcf"))) << m_log.join(u'\n').toStdString();

    // Zhang is last in the pinyin order checked above, hence index 2, although his file name sorts
    // first.
    const AddressBookPerson zhang = people[2];
    EXPECT_EQ(zhang.organization, fromUtf8("声林科技"));
    EXPECT_EQ(zhang.department, fromUtf8("研发部"));
    EXPECT_EQ(zhang.jobTitle, fromUtf8("工程师"));
    // The note spans two lines, and its break must come back as a real newline character.
    EXPECT_EQ(zhang.note, fromUtf8("大学同学\n住在北京"));
    EXPECT_EQ(zhang.birthday, QDate(1990, 5, 12));
    ASSERT_EQ(zhang.phones.size(), 2);
    // The card's type=CELL is reported as the label _$!<Mobile>!$_, while a label of the owner's
    // own, such as 公司总机, comes back as plain text. The numbers keep their spaces and dashes.
    EXPECT_EQ(zhang.phones[0], (platform::LabeledValue { fromUtf8("_$!<Mobile>!$_"), fromUtf8("138 0000 0001") }));
    EXPECT_EQ(zhang.phones[1], (platform::LabeledValue { fromUtf8("公司总机"), fromUtf8("010-6666 8888") }));
    // value(0) yields an empty entry when the list is empty, so a lost e-mail fails this
    // comparison instead of indexing out of range.
    EXPECT_EQ(zhang.emails.value(0).label, fromUtf8("_$!<Home>!$_"));
    const AddressBookPerson li = people[0];
    EXPECT_EQ(li.phones.value(0).value, fromUtf8("+86-139-0000-0002"));
    EXPECT_EQ(li.dates.value(0).label, fromUtf8("_$!<Anniversary>!$_"));
    // The company card has no name of its own: the display-name rule falls back to the organisation.
    EXPECT_TRUE(people[1].firstName.isEmpty() && people[1].lastName.isEmpty());
}

// Starts from an empty folder without the fixture cards, so ids run from 1 in the order of adding
// and the list holds just the people added here.
TEST(VdirBookOrder, PeopleAreListedByPinyinWithTheNamelessLast)
{
    QTemporaryDir dir;
    VdirAddressBookStore::Options options;
    options.watch = false;
    VdirAddressBookStore book(dir.path(), options);
    book.setAccess(AddressBookStore::Access::Authorized);
    // Added in code-point order of the family names, which is not their pinyin order.
    const QList<QPair<const char *, const char *>> names { { "", "" }, { "张", "三" }, { "白", "雪" },
        { "陈", "晨" }, { "阿", "明" }, { "", "Bob" }, { "欧阳", "修" }, { "", "" } };
    for (const auto &[last, first] : names) {
        AddressBookPerson p;
        p.lastName = fromUtf8(last);
        p.firstName = fromUtf8(first);
        // A person without a name gets a phone number made from the current count, so the two
        // nameless ones differ: the first is added at count 0 and gets 10, the last at count 7 and
        // gets 17.
        if (p.lastName.isEmpty() && p.firstName.isEmpty())
            p.phones.append({ QString(), QStringLiteral("1%1").arg(book.personCount()) });
        ASSERT_GT(book.addPerson(p), 0);
    }
    QStringList order;
    // The two nameless people both read as an empty string in the order list, so their ids are
    // collected apart to show which comes first.
    QList<int> namelessIds;
    for (const AddressBookPerson &p : book.allPeople()) {
        order << p.lastName + p.firstName;
        if (p.lastName.isEmpty() && p.firstName.isEmpty())
            namelessIds << p.recordId;
    }
    // Latin names are sorted among the pinyin: bai, Bob, chen. The nameless go to the end although
    // an empty string would compare as smallest.
    EXPECT_EQ(order,
        QStringList({ fromUtf8("阿明"), fromUtf8("白雪"), fromUtf8("Bob"), fromUtf8("陈晨"), fromUtf8("欧阳修"), fromUtf8("张三"), QString(),
            QString() }));
    // The nameless were added first and eighth. With nothing to sort them by, they stay in id
    // order.
    EXPECT_EQ(namelessIds, QList<int>({ 1, 8 }));
}

// Follows ids through four events: a reopened store, an added person, a removed person and a
// renamed file. Each later step counts on the ids given out before it.
TEST_F(VdirBook, IdsAndCreationDatesOutliveTheStoreAndAreNeverReused)
{
    // The list outlives the inner scope but the store does not, so the next store has to get ids
    // and dates from disk and not from memory.
    QList<AddressBookPerson> first;
    {
        auto book = open();
        first = book->allPeople();
    }
    // Ids go to the cards in file-name order.
    QMap<QString, int> ids;
    // The key includes the organisation because the company card has no other name. Zhang's key
    // therefore ends in his employer, 张三声林科技, and stays distinct from the company's 声林科技.
    for (const AddressBookPerson &p : first)
        ids.insert(p.lastName + p.firstName + p.organization, p.recordId);
    // a-zhang.vcf, b-li.vcf and c-company.vcf take 1, 2 and 3, whatever their place in the pinyin
    // list. The broken card uses up no id, as the first added person gets 4.
    EXPECT_EQ(ids.value(fromUtf8("张三声林科技")), 1);
    EXPECT_EQ(ids.value(fromUtf8("李四")), 2);
    EXPECT_EQ(ids.value(fromUtf8("声林科技")), 3);
    EXPECT_TRUE(QFile::exists(m_folder + u'/' + VdirAddressBookStore::sideTableName()));

    auto book = open();
    for (const AddressBookPerson &p : first) {
        const auto again = book->personWithId(p.recordId);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->creationDate, p.creationDate);
        EXPECT_EQ(again->firstName, p.firstName);
    }
    AddressBookPerson added;
    added.lastName = fromUtf8("王");
    added.phones.append({ fromUtf8("_$!<Mobile>!$_"), fromUtf8("13800000004") });
    const int four = book->addPerson(added);
    EXPECT_EQ(four, 4);
    const auto stored = book->personWithId(four);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->lastName, fromUtf8("王"));
    // The creation date is the time of adding. A minute of slack covers a slow machine, and qAbs
    // covers rounding in either direction.
    EXPECT_LE(qAbs(stored->creationDate.secsTo(QDateTime::currentDateTime())), 60);
    ASSERT_TRUE(book->removePerson(four));
    EXPECT_FALSE(book->personWithId(four).has_value());
    // The highest id is not handed out again, so a change check never mistakes a new person for an old one.
    EXPECT_EQ(book->addPerson(added), 5);

    // A card another program renames keeps its id through its UID.
    ASSERT_TRUE(QFile::rename(path("a-zhang.vcf"), path("renamed.vcf")));
    // A new store has to match the renamed file to its old row, since the name in the table no
    // longer exists on disk.
    auto reopened = open();
    reopened->allPeople();
    ASSERT_TRUE(reopened->personWithId(1).has_value());
    EXPECT_EQ(reopened->personWithId(1)->lastName, fromUtf8("张"));
    // The first list was in pinyin order, so its index 2 is Zhang, whose id is 1.
    EXPECT_EQ(reopened->personWithId(1)->creationDate, first[2].creationDate);
    // Three fixture people plus the second 王, who holds id 5. The first one, id 4, was removed.
    EXPECT_EQ(reopened->personCount(), 4);
}

// The store reads its table on a worker: whoever asks first, from whatever thread, gets the table's ids,
// and a new person gets the table's next id, never one the table had already handed out.
TEST_F(VdirBook, QuestionsAskedAsTheStoreOpensGetTheIdsOfItsTable)
{
    // The numbers are chosen so that ids made up without the table stand out. Fresh numbering
    // would give 1 to 3, and one past the highest person would be 34, while the table demands 31
    // to 33 for the cards and 40 for the next person.
    const QByteArray table = R"({"version":1,"nextPersonId":40,"nextGroupId":9,"people":{
        "a-zhang.vcf":{"id":31,"created":"2020-01-02T03:04:05.006Z"},
        "b-li.vcf":{"id":32,"created":"2020-01-02T03:04:05.006Z"},
        "c-company.vcf":{"id":33,"created":"2020-01-02T03:04:05.006Z"}},
        "groups":[{"id":8,"name":"同事"}]})";
    const QString tablePath = m_folder + u'/' + VdirAddressBookStore::sideTableName();
    // Each round a fresh store with the three questions racing its table's read.
    for (int round = 0; round < 20; ++round) {
        // The table is written anew in every round, because adding a person in the last round
        // moved its next id past 40.
        QFile::remove(tablePath);
        // The person the last round added goes, so that the cards are the table's again.
        for (const QString &file : QDir(m_folder).entryList({ QStringLiteral("*.vcf") })) {
            if (!QStringList({ "a-zhang.vcf", "b-li.vcf", "c-company.vcf", "d-broken.vcf" }).contains(file))
                QFile::remove(m_folder + u'/' + file);
        }
        QFile out(tablePath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(table) == table.size());
        out.close();
        auto book = open();
        // Atomic because the adder thread writes it. The plain list and optional beside it each
        // have a single writer and are read after the joins.
        std::atomic<int> added { 0 };
        QList<int> listed;
        std::optional<AddressBookPerson> li;
        std::thread adder([&] {
            AddressBookPerson person;
            person.lastName = fromUtf8("王");
            added = book->addPerson(person);
        });
        std::thread lister([&] {
            for (const AddressBookPerson &p : book->allPeople())
                listed << p.recordId;
        });
        // The third question comes from the test's own thread while the other two are running. An
        // id of 32 can only be answered from the table, so an early answer without it would find
        // nobody.
        li = book->personWithId(32);
        // Both threads are joined before any fatal assertion. Leaving the test with a joinable
        // std::thread still alive would end the whole program.
        adder.join();
        lister.join();
        ASSERT_TRUE(li.has_value()) << "round " << round;
        EXPECT_EQ(li->lastName, fromUtf8("李"));
        // The milliseconds are part of the check: the table says 05.006, and a reader that dropped
        // the fraction would return 05.000.
        EXPECT_EQ(li->creationDate, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5, 6), Qt::UTC));
        EXPECT_EQ(added, 40) << "round " << round;
        // allPeople lists by pinyin, which puts Li's 32 ahead of the others, so the ids are sorted
        // before being compared with 31, 32, 33.
        std::sort(listed.begin(), listed.end());
        // The lister may or may not see the person added meanwhile.
        listed.removeAll(40);
        EXPECT_EQ(listed, QList<int>({ 31, 32, 33 })) << "round " << round;
        const QList<platform::AddressBookGroup> groups = book->allGroups();
        ASSERT_FALSE(groups.isEmpty());
        // The table lists 同事 alone, with id 8. 家人 is known from Zhang's card, and numbering it
        // must not disturb the id the table already holds.
        EXPECT_EQ(groups.first().recordId, 8);
    }
}

// Creation dates as the table holds them, the store's own form and the forms a hand or an older
// version may have left: each is read as Qt reads an ISO date; one that is no date gives way to the
// card's modification date.
TEST_F(VdirBook, CreationDatesOfTheTableAreReadInEveryForm)
{
    // Edge values in the store's own form: the last millisecond of a February day, a moment before
    // 1970 with a fraction, and a leap day.
    const QList<QPair<const char *, const char *>> cases {
        { "a-zhang.vcf", "2021-02-28T23:59:59.999Z" },
        { "b-li.vcf", "1969-12-31T23:59:59.500Z" },
        { "c-company.vcf", "2020-02-29T00:00:00.000Z" },
    };
    // Forms that differ from the store's own: an offset instead of Z, no milliseconds, hour 24, a
    // day and a month that do not exist, a letter among the digits, a bare date and an empty
    // string.
    const QList<const char *> others { "2021-06-01T08:00:00.000+08:00", "2021-06-01T08:00:00Z",
        "2021-06-01T24:00:00.000Z", "2021-02-30T00:00:00.000Z", "2021-13-01T00:00:00.000Z",
        "2021-06-01T08:00:00.0x0Z", "2021-06-01", "" };
    QList<QPair<const char *, const char *>> all = cases;
    for (const char *other : others)
        all << QPair<const char *, const char *> { "a-zhang.vcf", other };
    for (const auto &[file, created] : std::as_const(all)) {
        SCOPED_TRACE(created);
        QFile out(m_folder + u'/' + VdirAddressBookStore::sideTableName());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The table names one card and gives it id 1. nextPersonId is 2, so the cards missing from
        // the table cannot take that id.
        out.write(QStringLiteral(R"({"nextPersonId":2,"people":{"%1":{"id":1,"created":"%2"}}})")
                      .arg(QLatin1String(file), QLatin1String(created))
                      .toUtf8());
        out.close();
        // The store is a temporary and is gone after this statement; the person is returned by
        // value and stays usable.
        const auto person = open()->personWithId(1);
        ASSERT_TRUE(person.has_value());
        // Qt works out the expected value itself, so the test need not say which forms count as
        // dates. 2021-13-01 fails to parse, for example, so the card's modification date is
        // expected instead.
        const QDateTime qt = QDateTime::fromString(QLatin1String(created), Qt::ISODateWithMs);
        EXPECT_EQ(person->creationDate, qt.isValid() ? qt : person->modificationDate);
        // Two invalid dates could compare equal and pass the line above, so validity is checked on
        // its own.
        EXPECT_TRUE(person->creationDate.isValid());
    }
}

TEST_F(VdirBook, AnEditKeepsThePropertiesItDoesNotRead)
{
    const QByteArray before = read("a-zhang.vcf");
    auto book = open();
    book->allPeople();
    AddressBookPerson zhang = *book->personWithId(1);
    zhang.firstName = fromUtf8("三丰");
    zhang.phones[0].value = fromUtf8("13800000009");
    const QDateTime created = zhang.creationDate;
    // editPerson takes the person as it was and as it should be, and the difference between the
    // two is the edit. Here the first is fetched fresh, so the edit is the given name and the
    // first number.
    ASSERT_TRUE(book->editPerson(*book->personWithId(zhang.recordId), zhang));

    const QByteArray after = read("a-zhang.vcf");
    // Every line but the name, the changed number and REV keeps its bytes.
    for (const QByteArray &line : before.split('\n')) {
        // These are the lines the edit may rewrite. The empty piece is what split leaves after the
        // last line break.
        if (line.startsWith("N:") || line.startsWith("FN:") || line.startsWith("TEL;type=CELL")
            || line.startsWith("REV:") || line.isEmpty())
            continue;
        EXPECT_TRUE(after.contains(line + '\n')) << line.toStdString() << "\n" << after.toStdString();
    }
    EXPECT_FALSE(after.contains("REV:2026-03-04T05:06:07Z"));
    const auto back = book->personWithId(1);
    EXPECT_EQ(back->firstName, fromUtf8("三丰"));
    EXPECT_EQ(back->phones, zhang.phones);
    EXPECT_EQ(back->creationDate, created);
    // The fixture's REV is the old modification date, so the edit has to stamp a later one.
    EXPECT_GT(back->modificationDate, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    // A membership change touches CATEGORIES only.
    const QList<platform::AddressBookGroup> groups = book->allGroups();
    // Stays at -1 when no group has the name, which the assertion after the loop turns into a
    // clear failure.
    int colleagues = -1;
    for (const auto &g : groups) {
        if (g.name == fromUtf8("同事"))
            colleagues = g.recordId;
    }
    ASSERT_GT(colleagues, 0);
    const QByteArray beforeJoin = read("a-zhang.vcf");
    ASSERT_TRUE(book->addMember(colleagues, 1));
    // The new group goes after the one already there, and the line keeps the card's CRLF ending.
    EXPECT_TRUE(read("a-zhang.vcf").contains(QString(fromUtf8("CATEGORIES:家人,同事\r\n")).toUtf8()));
    EXPECT_TRUE(
        read("a-zhang.vcf")
            .contains("X-SOCIALPROFILE;type=weibo;x-user=zhangsan:http://weibo.example/zhangsan\r\n"));
    // The file may grow by ",同事" and nothing else: one byte for the comma and three for each
    // character, 7 in all. A REV written in a longer or shorter form would change the difference.
    EXPECT_EQ(read("a-zhang.vcf").size() - beforeJoin.size(), QByteArray(",同事").size())
        << "REV keeps its width";
}

TEST_F(VdirBook, AnEditReplacesTheFileWhole)
{
    auto book = open();
    book->allPeople();
    // Opened before the edit and not read until after it. If the store wrote into this same file,
    // the open handle would see the new bytes; replacing the file leaves the handle on the old
    // one.
    QFile reader(path("b-li.vcf"));
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    const QByteArray before = read("b-li.vcf");
    AddressBookPerson li = *book->personWithId(2);
    li.note = fromUtf8("新的备注");
    ASSERT_TRUE(book->editPerson(*book->personWithId(li.recordId), li));
    // A reader that opened the card before the edit reads the old card whole, never a mix.
    EXPECT_EQ(reader.readAll(), before);
    EXPECT_TRUE(read("b-li.vcf").contains(QString(fromUtf8("NOTE:新的备注\n")).toUtf8()));
    // Written in the card's own line breaks, and nothing left behind.
    EXPECT_FALSE(read("b-li.vcf").contains('\r'));
    // Hidden files are listed too, so a temporary file left under a dot name would be caught.
    QStringList files = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    EXPECT_EQ(files,
        QStringList({ VdirAddressBookStore::sideTableName(), fromUtf8("a-zhang.vcf"), fromUtf8("b-li.vcf"),
            fromUtf8("c-company.vcf"), fromUtf8("d-broken.vcf"), fromUtf8("notes.txt") }));
}

TEST_F(VdirBook, ReadersOnAnotherThreadSeeEachEditWhole)
{
    auto book = open();
    book->allPeople();
    AddressBookPerson li = *book->personWithId(2);
    // Writes the same number into two properties so that a mixed state can be recognised. For 12
    // the name is 12 and the phone 138000012; name 12 beside 138000011 would be half an edit.
    const auto write = [&](int i) {
        li.firstName = QString::number(i);
        li.phones[0].value = QStringLiteral("1380000") + QString::number(i);
        return book->editPerson(*book->personWithId(li.recordId), li);
    };
    // The first write comes before the reader starts, because the fixture's own name and number do
    // not form such a pair and would be counted as torn.
    ASSERT_TRUE(write(0));
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };
    std::atomic<int> reads { 0 };
    std::thread reader([&] {
        // A person who is missing for a moment counts as torn too, so replacing the file must not
        // leave a gap in which the card cannot be found.
        while (!done) {
            const auto p = book->personWithId(2);
            // Every version written pairs the given name with the same digits in its number.
            if (!p || p->phones.isEmpty() || !p->phones[0].value.endsWith(p->firstName))
                ++torn;
            ++reads;
        }
    });
    // Failures here are not fatal on purpose: returning from the test before the join would
    // destroy a running thread and end the program.
    for (int i = 1; i < 40; ++i)
        EXPECT_TRUE(write(i));
    // Without this wait the writes could finish before the reader had looked once, and zero torn
    // reads would prove nothing.
    EXPECT_TRUE(testutil::waitUntil([&] { return reads > 0; }));
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(book->personWithId(2)->firstName, QStringLiteral("39"));
}

TEST_F(VdirBook, GroupsAreCategoriesWithStableIds)
{
    auto book = open();
    QMap<QString, platform::AddressBookGroup> byName;
    for (const auto &g : book->allGroups())
        byName.insert(g.name, g);
    ASSERT_EQ(byName.size(), 2);
    EXPECT_EQ(byName[fromUtf8("家人")].memberIds, QList<int>({ 1 }));
    EXPECT_EQ(byName[fromUtf8("同事")].memberIds, QList<int>({ 2 }));

    const int friends = book->addGroup(fromUtf8("朋友"));
    // The new id lies above those already in use, so it cannot be mistaken for an existing group.
    EXPECT_GT(friends, byName[fromUtf8("同事")].recordId);
    // Adding a name that is already there returns the existing group's id instead of making a
    // second one.
    EXPECT_EQ(book->addGroup(fromUtf8("朋友")), friends);
    ASSERT_TRUE(book->addMember(friends, 3));
    EXPECT_EQ(book->groupIdsOfPerson(3), QList<int>({ friends }));
    ASSERT_TRUE(book->renameGroup(friends, fromUtf8("好友")));
    // A rename onto another group's name is refused. Cards store names and not ids, so two groups
    // of one name could not be told apart there.
    EXPECT_FALSE(book->renameGroup(friends, fromUtf8("家人")));
    EXPECT_TRUE(read("c-company.vcf").contains(QString(fromUtf8("CATEGORIES:好友")).toUtf8()));
    // No card names this group, so the second store below can know of it only from the side table.
    const int empty = book->addGroup(fromUtf8("空组"));

    auto again = open();
    QMap<QString, int> ids;
    for (const auto &g : again->allGroups())
        ids.insert(g.name, g.recordId);
    EXPECT_EQ(ids.value(fromUtf8("好友")), friends);
    EXPECT_EQ(ids.value(fromUtf8("空组")), empty);
    EXPECT_EQ(ids.value(fromUtf8("家人")), byName[fromUtf8("家人")].recordId);

    ASSERT_TRUE(again->removeGroup(friends));
    // The group was the card's only category, so the whole property goes rather than staying
    // behind empty.
    EXPECT_FALSE(read("c-company.vcf").contains("CATEGORIES"));
    EXPECT_TRUE(again->groupIdsOfPerson(3).isEmpty());
    // Person 1 is not in this group, and removing someone who is no member reports false.
    EXPECT_FALSE(again->removeMember(byName[fromUtf8("同事")].recordId, 1));
}

TEST_F(VdirBook, OutsideChangesAreReported)
{
    // The side table is written by a first reader, so that the watched store below writes nothing of its
    // own before the first step: a card written in place changes no directory entry, and only the watch on
    // the file itself sees it.
    open()->personCount();
    auto book = open(true);
    int changes = 0;
    book->addChangeCallback([&] { ++changes; });
    ASSERT_EQ(book->personCount(), 3);
    // Counts files, not people: there are 4, since the broken card is watched as well, while
    // personCount is 3.
    const int cards = int(QDir(m_folder).entryList({ QStringLiteral("*.vcf") }).size());
    // The first step writes into a file in place, so every watch must stand before the steps
    // begin.
    ASSERT_TRUE(testutil::waitUntil([&] { return book->watchedCardCount() == cards; }));

    // The steps run in order on one store and build on each other, so each count is the running
    // total: 3 after the note, 4 after the addition, still 4 after the replacement, 3 after the
    // deletion.
    struct Step
    {
        const char *what;
        std::function<void()> change;
        int count;
    };
    const QByteArray newCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:周;五;;;\r\nTEL:13800000005\r\nEND:VCARD\r\n";
    const QList<Step> steps {
        { "a card written in place",
            [&] {
                // ReadWrite keeps the content, where WriteOnly alone would truncate it. The write
                // begins at the END line, 11 bytes before the end, and puts the note and a new END
                // line there.
                QFile f(path("c-company.vcf"));
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                f.seek(f.size() - QByteArray("END:VCARD\r\n").size());
                f.write("NOTE:in place\r\nEND:VCARD\r\n");
            },
            3 },
        { "a card added", [&] { testutil::writeFile(path("e-zhou.vcf"), newCard); }, 4 },
        { "a card replaced by a rename",
            [&] {
                // The new text is written under a name that does not end in .vcf and then moved
                // over the card. The C rename replaces an existing target, which QFile::rename
                // refuses to do.
                QByteArray text = read("b-li.vcf");
                text.replace("FN:李四\nN:李;四;;;", "FN:李思\nN:李;思;;;");
                testutil::writeFile(path("tmp.part"), text);
                ASSERT_TRUE(::rename(QFile::encodeName(path("tmp.part")).constData(),
                                QFile::encodeName(path("b-li.vcf")).constData())
                    == 0);
            },
            4 },
        { "a card deleted", [&] { QFile::remove(path("c-company.vcf")); }, 3 },
    };
    for (const Step &step : steps) {
        // Taken before the change, so a report that arrives quickly is still counted. The wait
        // asks for more than this number and not for exactly one more, as one outside change may
        // be reported more than once.
        const int seen = changes;
        step.change();
        EXPECT_TRUE(testutil::waitUntil([&] { return changes > seen; })) << step.what;
        EXPECT_EQ(book->personCount(), step.count) << step.what;
    }
    QStringList names;
    for (const auto &p : book->allPeople())
        names << p.firstName;
    EXPECT_TRUE(names.contains(fromUtf8("思")));
    EXPECT_TRUE(names.contains(fromUtf8("五")));

    // Our own change is reported once, at once.
    const int seen = changes;
    AddressBookPerson own;
    own.lastName = fromUtf8("孙");
    EXPECT_GT(book->addPerson(own), 0);
    // There is no wait before this check, so the callback must have run by the time addPerson
    // returns.
    EXPECT_EQ(changes, seen + 1);
}

// A big book's cards are watched a batch at a time after the store is made, every one of them.
TEST_F(VdirBook, EveryCardOfABigBookIsWatched)
{
    constexpr int kCards = 600;
    // Names are padded to three digits, many-000 to many-599, and each card has its own name and
    // number.
    for (int i = 0; i < kCards; ++i)
        testutil::writeFile(m_folder + QStringLiteral("/many-%1.vcf").arg(i, 3, 10, QLatin1Char('0')),
            QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Many;") + QByteArray::number(i)
                + ";;;\r\nTEL:1390000" + QByteArray::number(1000 + i) + "\r\nEND:VCARD\r\n");
    auto book = open(true);
    // The 600 new cards and the three readable fixtures. The count of files below is one higher,
    // because it includes the broken card.
    ASSERT_EQ(book->personCount(), kCards + 3);
    const int cards = int(QDir(m_folder).entryList({ QStringLiteral("*.vcf") }).size());
    EXPECT_TRUE(testutil::waitUntil([&] { return book->watchedCardCount() == cards; }))
        << book->watchedCardCount() << " of " << cards;
}

TEST_F(VdirBook, RefusedAccessShowsAnEmptyBookThatCannotChange)
{
    const QByteArray before = read("a-zhang.vcf");
    // The variable is set just around the constructor and removed at once, so stores made by later
    // tests in this process do not see it. open() is not used because it would authorize the
    // store.
    qputenv("VOXLIN_ADDRESS_BOOK_ACCESS", "denied");
    VdirAddressBookStore book(m_folder, VdirAddressBookStore::Options { 50, false, {} });
    qunsetenv("VOXLIN_ADDRESS_BOOK_ACCESS");
    EXPECT_EQ(book.authorizationStatus(), AddressBookStore::Access::Denied);
    // Starts as the opposite of the expected answer, so a callback that is not called before
    // requestAccess returns fails the check.
    bool granted = true;
    book.requestAccess([&](bool g) { granted = g; });
    EXPECT_FALSE(granted);
    EXPECT_TRUE(book.allPeople().isEmpty());
    EXPECT_EQ(book.personCount(), 0);
    EXPECT_FALSE(book.personWithId(1).has_value());
    EXPECT_TRUE(book.allGroups().isEmpty());
    // Adding reports refusal with -1, where a successful add gives a positive id; editing and
    // removing report it with false.
    EXPECT_EQ(book.addPerson(AddressBookPerson {}), -1);
    EXPECT_EQ(book.addGroup(fromUtf8("组")), -1);
    AddressBookPerson p;
    p.recordId = 1;
    EXPECT_FALSE(book.editPerson(p, p));
    EXPECT_FALSE(book.removePerson(1));
    EXPECT_EQ(read("a-zhang.vcf"), before);
    // The folder must still hold the four fixture cards and no new one, which shows that the
    // refused add wrote nothing.
    EXPECT_EQ(QDir(m_folder).entryList({ QStringLiteral("*.vcf") }, QDir::Files).size(), 4);

    // Undetermined access is granted when asked.
    book.setAccess(AddressBookStore::Access::NotDetermined);
    book.requestAccess([&](bool g) { granted = g; });
    EXPECT_TRUE(granted);
    // The same store object shows the book once access is granted, so the earlier empty answers
    // must not be kept.
    EXPECT_EQ(book.personCount(), 3);
}

TEST_F(VdirBook, AFileOverTheBoundIsLeftUnreadAndLogged)
{
    QByteArray huge = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:大;文件\r\n";
    // Filler lines of 79 bytes each are added until the text is past the bound. The card opens and
    // closes like any other, so its size is what sets it apart.
    while (huge.size() <= platform::vcard::kMaxFileBytes)
        huge += "X-FILL:" + QByteArray(70, 'x') + "\r\n";
    huge += "END:VCARD\r\n";
    ASSERT_TRUE(testutil::writeFile(path("huge.vcf"), huge));
    auto book = open();
    EXPECT_EQ(book->personCount(), 3);
    EXPECT_TRUE(m_log.join(u'\n').contains(QLatin1String("huge.vcf"))) << m_log.join(u'\n').toStdString();
}

// A camera's photo in a card is shown at the size the app needs, and a rename leaves its lines as they were;
// a photo past the bound is named in the log and its card is listed all the same.
TEST_F(VdirBook, ACameraPhotoIsShownScaledAndARenameKeepsIt)
{
    const QByteArray camera = cardWithPhoto("3.0", pictureBytes(QSize(4000, 3000), "jpeg", 5 * 1024 * 1024), "jpeg");
    ASSERT_TRUE(testutil::writeFile(path("photo.vcf"), camera));
    // Base64 turns 3 bytes into 4 characters, so bound / 4 * 3 bytes just fill the bound and one
    // more byte adds another group of 4. With a bound of 4000 that is 3001 bytes and 4004
    // characters.
    QByteArray huge = cardWithPhoto("3.0", QByteArray(platform::vcard::kMaxPhotoLineBytes / 4 * 3 + 1, 'j'), "jpeg");
    // Both cards come from the same helper with the same name, so this one is renamed to tell the
    // two people apart.
    huge.replace("N:吴;十一", "N:郑;十三");
    ASSERT_TRUE(testutil::writeFile(path("photo-huge.vcf"), huge));
    auto book = open();
    std::optional<AddressBookPerson> wu, zheng;
    for (const AddressBookPerson &p : book->allPeople()) {
        if (p.lastName == fromUtf8("吴"))
            wu = p;
        if (p.lastName == fromUtf8("郑"))
            zheng = p;
    }
    ASSERT_TRUE(wu && zheng) << names(book->allPeople()).join(u' ').toStdString();
    // The longer side is brought to 480 and the shape is kept: 3000 * 480 / 4000 = 360.
    EXPECT_EQ(QImage::fromData(wu->imageData).size(), QSize(480, 360));
    EXPECT_TRUE(zheng->imageData.isEmpty());
    EXPECT_EQ(zheng->phones.size(), 1);
    const QString log = m_log.join(u'\n');
    EXPECT_TRUE(log.contains(QLatin1String("photo-huge.vcf")) && log.contains(QLatin1String("photo over")))
        << log.toStdString();
    // The good card must not be logged. The name photo.vcf does not occur inside photo-huge.vcf,
    // so the search cannot match the other card's line.
    EXPECT_FALSE(log.contains(QLatin1String("photo.vcf"))) << log.toStdString();

    // The copy carries the scaled picture, not the camera's. As the picture is the same before and
    // after the edit, it must not be written back over the full-size one in the card.
    AddressBookPerson renamed = *wu;
    renamed.firstName = fromUtf8("十二");
    ASSERT_TRUE(book->editPerson(*book->personWithId(renamed.recordId), renamed));
    const QByteArray written = read("photo.vcf");
    const qsizetype photoBegin = camera.indexOf("PHOTO");
    // Compares everything from PHOTO up to NOTE with the original bytes, so any change to the
    // encoded lines or the way they are broken would show.
    EXPECT_TRUE(written.contains(QByteArrayView(camera).sliced(photoBegin, camera.indexOf("NOTE:") - photoBegin)));
    EXPECT_TRUE(written.contains("N:吴;十二;;;"));
    EXPECT_EQ(book->personWithId(wu->recordId)->imageData, wu->imageData);
}

// An edit saved while another program changed the same card: only what the user changed is written over
// the card as it is now, the other program's lines keep their bytes, and where both changed a property
// the user's edit wins and the log names it.
TEST(VdirBookEdit, AnEditIsAppliedToTheCardAsAnotherProgramLeftIt)
{
    // The three pictures differ in size, so their encoded bytes differ and each can be recognised
    // in the card. The first two are whole card lines for the other program; the third is raw
    // image data, as the editor hands it over.
    const QByteArray photoA = "PHOTO;ENCODING=b;TYPE=PNG:" + pictureBytes(QSize(4, 4), "png", 0).toBase64() + "\r\n";
    const QByteArray photoB = "PHOTO;ENCODING=b;TYPE=PNG:" + pictureBytes(QSize(6, 6), "png", 0).toBase64() + "\r\n";
    const QByteArray photoC = pictureBytes(QSize(8, 8), "png", 0);
    const auto rename = [](AddressBookPerson &p) { p.firstName = fromUtf8("新名"); };
    using InApp = std::function<bool(AddressBookStore &, const AddressBookPerson &)>;
    // The user's edit in the editor: the person as opened, changed, saved.
    const auto edit = [](std::function<void(AddressBookPerson &)> change) -> InApp {
        // The person as opened is passed along with the edited one. It was read before the other
        // program wrote, so it is the common starting point that separates the user's changes from
        // the outside ones.
        return [change](AddressBookStore &book, const AddressBookPerson &opened) {
            AddressBookPerson edited = opened;
            change(edited);
            return book.editPerson(opened, edited);
        };
    };
    // A group joined in the editor, which writes the membership of its own.
    const auto join = [](const char *group) -> InApp {
        // addGroup returns the id of the group, new or existing, which addMember then needs. The
        // edit names the person by id, so it carries no older copy of the categories.
        return [group](AddressBookStore &book, const AddressBookPerson &opened) {
            return book.addMember(book.addGroup(fromUtf8(group)), opened.recordId);
        };
    };
    // One three-way merge: the card as opened, what the other program made of it, what the user
    // did, and what the card must hold afterwards.
    struct Case
    {
        const char *what;
        QByteArray extra; // lines of the card as the editor opened it, after the common ones
        QByteArray outsideFrom; // replaced by the other program ("" adds before REV)
        QByteArray outsideTo; // "" deletes
        InApp inApp;
        QList<QByteArray> present; // lines of the card after the save, byte for byte
        QList<QByteArray> absent;
        // Whether the log must say that the edit won. It is false when both sides made the same
        // change, since nothing was lost.
        bool bothChanged;
        bool usersPhoto = false; // the card's photo after the save is the one the user picked
        QByteArray once = {}; // in the card exactly once after the save
    };
    // Names merge by component: opened as 张;三, changed outside to 李;三 and by the user to 张;新名, the
    // card ends as 李;新名 with no conflict. Numbers merge by entry: one added outside stays beside
    // the one the user changed. The same number added under WORK outside and HOME by the user is a
    // conflict, and HOME remains.
    const Case cases[] = {
        { "outside adds a note and a company, the user renames", {}, {},
            "NOTE:outside note\r\nORG:外部公司\r\n", edit(rename),
            { "NOTE:outside note\r\n", "ORG:外部公司\r\n", "N:张;新名;;;\r\n" }, {}, false },
        { "outside adds a photo, the user changes the number", {}, {}, photoB,
            edit([](AddressBookPerson &p) { p.phones[0].value = QStringLiteral("13800000009"); }),
            { photoB, "TEL;TYPE=CELL:13800000009\r\n" }, {}, false },
        { "outside adds a group, the user renames", {}, "CATEGORIES:家人\r\n", "CATEGORIES:家人,同事\r\n",
            edit(rename), { "CATEGORIES:家人,同事\r\n", "N:张;新名;;;\r\n" }, {}, false },
        { "outside adds a note, the user writes one", {}, {}, "NOTE:outside note\r\n",
            edit([](AddressBookPerson &p) { p.note = fromUtf8("我的备注"); }), { "NOTE:我的备注\r\n" },
            { "NOTE:outside note\r\n" }, true },
        { "outside adds a group, the user joins another", {}, "CATEGORIES:家人\r\n",
            "CATEGORIES:家人,同事\r\n", join("朋友"), { "CATEGORIES:家人,同事,朋友\r\n" }, {}, false },
        { "outside changes the number, the user renames", {}, "TEL;TYPE=CELL:13800000001\r\n",
            "TEL;TYPE=CELL:13900000002\r\n", edit(rename), { "TEL;TYPE=CELL:13900000002\r\n" }, {}, false },
        { "outside changes the photo, the user renames", photoA, photoA, photoB, edit(rename),
            { photoB, "N:张;新名;;;\r\n" }, {}, false },
        { "outside changes the given name, the user changes it too", {}, "N:张;三;;;\r\n", "N:张;四;;;\r\n",
            edit(rename), { "N:张;新名;;;\r\n" }, { "N:张;四;;;\r\n" }, true },
        { "outside changes the family name, the user the given name", {}, "N:张;三;;;\r\n", "N:李;三;;;\r\n",
            edit(rename), { "N:李;新名;;;\r\n" }, {}, false },
        { "outside changes the photo, the user picks another", photoA, photoA, photoB,
            edit([&](AddressBookPerson &p) { p.imageData = photoC; }), {}, { photoA, photoB }, true, true },
        { "outside deletes the number, the user renames", {}, "TEL;TYPE=CELL:13800000001\r\n", {}, edit(rename),
            { "N:张;新名;;;\r\n" }, { "TEL;" }, false },
        { "outside deletes the photo, the user renames", photoA, photoA, {}, edit(rename), {}, { "PHOTO" },
            false },
        { "outside deletes the group, the user renames", {}, "CATEGORIES:家人\r\n", {}, edit(rename), {},
            { "CATEGORIES" }, false },
        { "outside deletes the number, the user changes it", {}, "TEL;TYPE=CELL:13800000001\r\n", {},
            edit([](AddressBookPerson &p) { p.phones[0].value = QStringLiteral("13800000009"); }),
            { "TEL;TYPE=CELL:13800000009\r\n" }, {}, true },
        { "outside deletes the group, the user joins another", {}, "CATEGORIES:家人\r\n", {}, join("朋友"),
            { "CATEGORIES:朋友\r\n" }, { "家人" }, false },
        // Lists go entry by entry.
        { "outside adds a number, the user changes another", {}, {}, "TEL;TYPE=WORK:010-55550040\r\n",
            edit([](AddressBookPerson &p) { p.phones[0].value = QStringLiteral("13800000009"); }),
            { "TEL;TYPE=CELL:13800000009\r\n", "TEL;TYPE=WORK:010-55550040\r\n" }, { "13800000001" }, false },
        { "outside adds a number, the user adds another", {}, {}, "TEL;TYPE=WORK:010-55550040\r\n",
            edit([](AddressBookPerson &p) { p.phones.append({ QStringLiteral("_$!<Home>!$_"), QStringLiteral("02155550041") }); }),
            { "TEL;TYPE=CELL:13800000001\r\n", "TEL;TYPE=WORK:010-55550040\r\n", "TEL;TYPE=HOME:02155550041\r\n" },
            {}, false },
        { "outside changes a number, the user removes another", "TEL;TYPE=HOME:02155550041\r\n",
            "TEL;TYPE=CELL:13800000001\r\n", "TEL;TYPE=CELL:13800000002\r\n",
            edit([](AddressBookPerson &p) { p.phones.removeLast(); }), { "TEL;TYPE=CELL:13800000002\r\n" },
            { "02155550041" }, false },
        { "both remove the same number", "TEL;TYPE=HOME:02155550041\r\n", "TEL;TYPE=HOME:02155550041\r\n", {},
            edit([](AddressBookPerson &p) { p.phones.removeLast(); }), { "TEL;TYPE=CELL:13800000001\r\n" },
            { "02155550041" }, false },
        { "both add the same number", {}, {}, "TEL;TYPE=HOME:02155550041\r\n",
            edit([](AddressBookPerson &p) { p.phones.append({ QStringLiteral("_$!<Home>!$_"), QStringLiteral("02155550041") }); }),
            { "TEL;TYPE=HOME:02155550041\r\n" }, {}, false, false, "02155550041" },
        { "outside adds a number the user adds under another label", {}, {}, "TEL;TYPE=WORK:02155550041\r\n",
            edit([](AddressBookPerson &p) { p.phones.append({ QStringLiteral("_$!<Home>!$_"), QStringLiteral("02155550041") }); }),
            { "TEL;TYPE=HOME:02155550041\r\n" }, { "TEL;TYPE=WORK" }, true },
        { "outside adds an e-mail, the user changes the other", "EMAIL;TYPE=INTERNET:zhang@example.org\r\n", {},
            "EMAIL;TYPE=INTERNET:zhang@outside.example\r\n",
            edit([](AddressBookPerson &p) { p.emails[0].value = QStringLiteral("san@example.org"); }),
            { "san@example.org", "zhang@outside.example" }, { "zhang@example.org" }, false },
        { "outside adds a web address, the user changes the other", "URL:https://old.example\r\n", {},
            "URL:https://outside.example\r\n",
            edit([](AddressBookPerson &p) { p.urls[0].value = QStringLiteral("https://zhang.example"); }),
            { "https://zhang.example", "URL:https://outside.example\r\n" }, { "old.example" }, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/m.vcf");
        // The common card has one name, number, group and unknown property. The case's extra lines
        // go in just before REV.
        const QByteArray opened = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:merge-1\r\nN:张;三;;;\r\nFN:张三\r\n"
                                  "TEL;TYPE=CELL:13800000001\r\nCATEGORIES:家人\r\nX-CUSTOM;x-kept=1:kept\r\n"
            + c.extra + "REV:20260101T000000Z\r\nEND:VCARD\r\n";
        ASSERT_TRUE(testutil::writeFile(file, opened));
        QStringList log;
        VdirAddressBookStore::Options options;
        // Without watching, the store is not told about the other program's write, so the save
        // itself has to look at the card on disk.
        options.watch = false;
        options.log = [&log](const QString &line) { log << line; };
        VdirAddressBookStore book(dir.path(), options);
        book.setAccess(AddressBookStore::Access::Authorized);
        // Read before the outside change, so these people are what the editor had on screen.
        const QList<AddressBookPerson> people = book.allPeople();
        ASSERT_EQ(people.size(), 1);

        // The other program replaces the file, as sync tools do.
        QByteArray outside = opened;
        // With nothing to replace, the new lines are put in front of REV. An empty outsideTo in
        // the other branch deletes the matched line.
        if (c.outsideFrom.isEmpty())
            outside.replace("REV:", c.outsideTo + "REV:");
        else
            outside.replace(c.outsideFrom, c.outsideTo);
        // Catches a case whose outsideFrom does not occur in the card: the file would stay the
        // same and the case would test no merge.
        ASSERT_NE(outside, opened);
        ASSERT_TRUE(testutil::writeFile(file + QStringLiteral(".new"), outside));
        // The finished file is moved over the card in one step. Its name ends in .new until then,
        // so it is not another .vcf card in the folder.
        ASSERT_EQ(std::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(),
                      QFile::encodeName(file).constData()),
            0);

        ASSERT_TRUE(c.inApp(book, people[0]));
        const QByteArray after = testutil::readFile(file);
        for (const QByteArray &line : c.present)
            EXPECT_TRUE(after.contains(line)) << line.toStdString() << "\nin\n" << after.toStdString();
        for (const QByteArray &line : c.absent)
            EXPECT_FALSE(after.contains(line)) << line.toStdString() << "\nin\n" << after.toStdString();
        // What neither changed keeps its bytes.
        EXPECT_TRUE(after.contains("UID:merge-1\r\nN:") && after.contains("X-CUSTOM;x-kept=1:kept\r\n"))
            << after.toStdString();
        // Checked in both directions: a conflict must be logged, and a merge without one must not
        // claim that something was overridden.
        const bool logged = log.join(u'\n').contains(QLatin1String("the edit wins"));
        EXPECT_EQ(logged, c.bothChanged) << log.join(u'\n').toStdString();
        // The picked photo is compared as decoded image data, because how its line is encoded and
        // broken is up to the store.
        if (c.usersPhoto)
            EXPECT_EQ(book.personWithId(people[0].recordId)->imageData, photoC);
        // A plain search would also pass if the number stood in the card twice, so entries that
        // both sides added are counted.
        if (!c.once.isEmpty())
            EXPECT_EQ(after.count(c.once), 1) << after.toStdString();
    }
}

} // namespace
