// Changes of the address book made outside and inside the application: the change check with its two
// paths, the snapshot diff, and the editor's writes, over an address book held in memory.
#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "OutsideBook.h"
#include "contacts/ABRecordBL.h"
#include "contacts/ContactHooks.h"
#include "contacts/ContactsChangeListener.h"
#include "contacts/ContactsList.h"
#include "contacts/SystemContactOperate.h"
#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/UserInfoManager.h"
#include "platform/Dispatch.h"
#include "platform/gui/FakeAddressBookStore.h"
#include "platform/NotificationCenter.h"
#include "support/TestUtil.h"

namespace {

using platform::AddressBookPerson;
using platform::LabeledValue;


const QDateTime kLocalLoadDay(QDate(2026, 3, 1), QTime(9, 0));
const QDateTime kLocalLaterDay(QDate(2026, 3, 5), QTime(9, 0));

AddressBookPerson changedPerson(const QString &first, const QStringList &numbers)
{
    return contactstest::mobilePerson(first, numbers);
}

// What went to the server and to the screens, recorded from the hooks on any thread.
struct Recorder
{
    QMutex lock;
    QList<QStringList> editUploads;
    QStringList oneUploads;
    QStringList newUploads;
    QList<int> t9Added;
    bool editUploadSucceeds = true;

    QList<QStringList> edits()
    {
        QMutexLocker l(&lock);
        return editUploads;
    }
    QStringList ones()
    {
        QMutexLocker l(&lock);
        return oneUploads;
    }
};

class ChangeHarness : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserInfoManager::sharedInstance()->saveName(
            QStringLiteral("13800000001"), QStringLiteral("demo1234"));
        DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
        UserInfoManager::sharedInstance()->setUploadAddressBookStatus(true);
        auto rec = recorder;
        auto &h = ContactHooks::instance();
        h.uploadEditContactsIdArrays = [rec](const QStringList &ids) {
            bool succeeds = false;
            {
                QMutexLocker l(&rec->lock);
                rec->editUploads.append(ids);
                succeeds = rec->editUploadSucceeds;
            }
            if (succeeds)
                platform::NotificationCenter::defaultCenter()->postNotification(
                    QStringLiteral("nfUploadEditContactsSuccess"));
        };
        h.upOneContact = [rec](const QString &id) {
            QMutexLocker l(&rec->lock);
            rec->oneUploads.append(id);
        };
        h.upOneNewContact = [rec](const QString &id) {
            QMutexLocker l(&rec->lock);
            rec->newUploads.append(id);
        };
        h.t9AddOneNewSearchItem = [rec](int id) {
            QMutexLocker l(&rec->lock);
            rec->t9Added.append(id);
        };
        platform::NotificationCenter::defaultCenter()->addObserver(
            &observer, QStringLiteral("nfDeleteContact"), [this](const auto &) { ++deleteNotices; });
    }
    // Three persons, before the app first loads the book.
    void addInitialPersons(contactstest::OutsideBook &outside)
    {
        for (const char *name : { "一", "二", "三" })
            ids.append(outside.add(
                QString::fromUtf8(name), { QStringLiteral("1390000000%1").arg(ids.size() + 1) }, kLocalLoadDay));
    }
    void TearDown() override
    {
        settleWrites();
        ContactsChangeListener::shutdown();
        list.reset();
        DBManager::resetForTesting();
    }

    // The editor's writes and memory's read-back after them, and what they hand to the GUI thread.
    static void settleWrites()
    {
        ASSERT_TRUE(platform::AddressBookStore::waitForWrites(testutil::kWaitMs));
        QCoreApplication::sendPostedEvents();
    }
    void load(const std::shared_ptr<platform::AddressBookStore> &store)
    {
        list = std::make_unique<ContactsList>(store);
        ASSERT_TRUE(list->waitForLoadAllDone(testutil::kWaitMs));
    }
    void check()
    {
        auto *listener = ContactsChangeListener::sharedInstance();
        listener->compareContactsChange();
        ASSERT_TRUE(listener->waitForChecks(testutil::kWaitMs));
        // The delete path's screen updates were queued to the GUI thread before the check ended; a
        // marker queued now runs after them.
        auto flushed = std::make_shared<std::atomic<bool>>(false);
        platform::dispatch_main_async([flushed] { flushed->store(true); });
        ASSERT_TRUE(testutil::waitUntil([flushed] { return flushed->load(); }, testutil::kWaitMs));
    }

    std::unique_ptr<ContactsList> list;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    QObject observer;
    int deleteNotices = 0;
    QList<int> ids;
};

// The in-memory book, which can be told to refuse deletes.
class RefusingBook : public platform::FakeAddressBookStore
{
public:
    bool removePerson(int recordId) override
    {
        return !refuseRemoval && platform::FakeAddressBookStore::removePerson(recordId);
    }
    std::atomic<bool> refuseRemoval { false };
};

// The in-memory book, changed through its own calls.
class ContactsChange : public ChangeHarness
{
protected:
    void SetUp() override
    {
        ChangeHarness::SetUp();
        book->setNow(kLocalLoadDay);
        for (const char *name : { "一", "二", "三" })
            ids.append(book->addPerson(
                changedPerson(QString::fromUtf8(name), { QStringLiteral("1390000000%1").arg(ids.size() + 1) })));
    }
    void load() { ChangeHarness::load(book); }

    std::shared_ptr<RefusingBook> book = std::make_shared<RefusingBook>();
};

enum class Change { AddOne, RemoveOne, AddOneRemoveAnother, EditName };

struct ChangeCase
{
    const char *name;
    Change change;
    bool deletePath;
};

enum class StoreKind { InMemory, VcardFolder };

class OutsideEdits : public ChangeHarness,
                     public ::testing::WithParamInterface<std::tuple<StoreKind, ChangeCase>>
{
protected:
    void SetUp() override
    {
        ChangeHarness::SetUp();
        if (std::get<0>(GetParam()) == StoreKind::InMemory)
            outside = std::make_unique<contactstest::FakeOutsideBook>();
        else
            outside = std::make_unique<contactstest::VdirOutsideBook>();
        addInitialPersons(*outside);
    }

    std::unique_ptr<contactstest::OutsideBook> outside;
};

// Each way the book can change outside the app, on its path of the check: memory follows, the server
// hears of what was added or edited, and the markers move once the upload succeeded.
TEST_P(OutsideEdits, TakeTheirPathOfTheCheck)
{
    const ChangeCase &c = std::get<1>(GetParam());
    load(outside->store());
    auto *settings = UserInfoManager::sharedInstance();
    ASSERT_EQ(settings->systemContactsCount(), 3);

    int added = -1;
    int removed = -1;
    if (c.change == Change::AddOne || c.change == Change::AddOneRemoveAnother)
        added = outside->add(QStringLiteral("新"), { QStringLiteral("13900000009") }, kLocalLaterDay);
    if (c.change == Change::RemoveOne || c.change == Change::AddOneRemoveAnother) {
        removed = ids.at(1);
        outside->remove(removed);
    }
    if (c.change == Change::EditName)
        outside->rename(ids.at(2), QStringLiteral("三改"), kLocalLaterDay);
    check();

    EXPECT_EQ(deleteNotices, c.deletePath ? 1 : 0);
    if (removed >= 0) {
        EXPECT_EQ(list->getContactInfoByRcdId(removed), nullptr);
        EXPECT_FALSE(list->isInAddressBookByNumber(QStringLiteral("13900000002")));
    }
    QStringList expectedUpload;
    if (added >= 0) {
        ASSERT_TRUE(list->getContactInfoByRcdId(added));
        EXPECT_EQ(list->getAt(0)->rcdId(), added);
        EXPECT_EQ(list->getNameByPhoneNumber(QStringLiteral("13900000009")), QStringLiteral("新"));
        expectedUpload.append(QString::number(added));
    }
    if (c.change == Change::EditName) {
        EXPECT_EQ(list->getContactInfoByRcdId(ids.at(2))->name(), QStringLiteral("三改"));
        expectedUpload.append(QString::number(ids.at(2)));
    }
    if (expectedUpload.isEmpty()) {
        EXPECT_TRUE(recorder->edits().isEmpty());
        // Nothing went up, so the markers stay.
        EXPECT_EQ(settings->systemContactsCount(), 3);
    } else {
        EXPECT_EQ(recorder->edits(), QList<QStringList> { expectedUpload });
        EXPECT_EQ(settings->systemContactsCount(), outside->store()->personCount());
        EXPECT_EQ(settings->getUpLoadMaxRecId(), std::max(added, ids.last()));
        EXPECT_EQ(settings->lastContactMaxModifyDate(), kLocalLaterDay);
    }

    // A second check finds nothing more to send.
    check();
    EXPECT_EQ(recorder->edits().size(), expectedUpload.isEmpty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(ContactsChange, OutsideEdits,
    ::testing::Combine(::testing::Values(StoreKind::InMemory, StoreKind::VcardFolder),
        ::testing::Values(ChangeCase { "OneAdded", Change::AddOne, false },
            ChangeCase { "OneRemoved", Change::RemoveOne, true },
            ChangeCase { "OneAddedAnotherRemoved", Change::AddOneRemoveAnother, true },
            ChangeCase { "NameEdited", Change::EditName, false })),
    [](const auto &info) {
        return std::string(std::get<0>(info.param) == StoreKind::InMemory ? "InMemory_" : "VcardFolder_")
            + std::get<1>(info.param).name;
    });

// With matching off the book's persons never leave the machine; memory still follows, and the edits go
// up at the first check after matching is switched on.
TEST_F(ContactsChange, MatchingOffSendsNoEditUpload)
{
    UserInfoManager::sharedInstance()->setUploadAddressBookStatus(false);
    load();
    book->setNow(kLocalLaterDay);
    const int added = book->addPerson(changedPerson(QStringLiteral("新"), { QStringLiteral("13900000009") }));
    check();
    EXPECT_TRUE(list->getContactInfoByRcdId(added));
    EXPECT_TRUE(recorder->edits().isEmpty());
    EXPECT_EQ(UserInfoManager::sharedInstance()->systemContactsCount(), 3);

    UserInfoManager::sharedInstance()->setUploadAddressBookStatus(true);
    check();
    EXPECT_EQ(recorder->edits(), QList<QStringList> { QStringList { QString::number(added) } });
}

// A failed upload keeps the markers, so the next check finds the same edit again.
TEST_F(ContactsChange, AFailedEditUploadIsFoundAgain)
{
    load();
    recorder->editUploadSucceeds = false;
    book->setNow(kLocalLaterDay);
    const int added = book->addPerson(changedPerson(QStringLiteral("新"), { QStringLiteral("13900000009") }));
    check();
    check();
    const QStringList once { QString::number(added) };
    EXPECT_EQ(recorder->edits(), (QList<QStringList> { once, once }));
    EXPECT_EQ(UserInfoManager::sharedInstance()->getUpLoadMaxRecId(), ids.last());
}

// The app's own edit is skipped by the one check that follows it; the next one runs.
TEST_F(ContactsChange, TheCheckAfterTheAppsOwnEditOnlyClearsItsFlag)
{
    load();
    SystemContactOperate::getShareSystemContactOperate(nullptr)->setIsVoxLinInnerEdit(true);
    book->setNow(kLocalLaterDay);
    book->addPerson(changedPerson(QStringLiteral("新"), { QStringLiteral("13900000009") }));
    check();
    EXPECT_FALSE(SystemContactOperate::getShareSystemContactOperate(nullptr)->isVoxLinInnerEdit());
    EXPECT_TRUE(recorder->edits().isEmpty());
    check();
    EXPECT_EQ(recorder->edits().size(), 1);
}

// The snapshot diff: rows of gone persons are dropped, persons whose numbers changed go up again, a
// changedPerson without numbers is left alone, and with access refused nothing is touched.
TEST_F(ContactsChange, TheSnapshotDiffUploadsChangedNumbersAndKeepsRowsWithoutAccess)
{
    ABRecordBL rows;
    rows.addABRecordIdArray({ ids.at(0), ids.at(1), ids.at(2), 99 },
        { QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("走了") },
        { QStringLiteral("13900000001"), QStringLiteral("13900000002"), QStringLiteral("13900000003"),
            QStringLiteral("13900000099") });
    AddressBookPerson more = *book->personWithId(ids.at(1));
    more.phones.append({ QStringLiteral("iPhone"), QStringLiteral("13900000022") });
    book->editPerson(*book->personWithId(more.recordId), more);
    AddressBookPerson none = *book->personWithId(ids.at(2));
    none.phones.clear();
    book->editPerson(*book->personWithId(none.recordId), none);

    // Without access the book looks empty; the rows still say what the server has.
    book->setAccess(platform::AddressBookStore::Access::Denied);
    load();
    auto *editor = SystemContactOperate::getShareSystemContactOperate(nullptr);
    editor->diffContacts();
    EXPECT_EQ(rows.getAllABRecordsByCreate().size(), 4);
    EXPECT_TRUE(recorder->ones().isEmpty());
    list.reset();

    book->setAccess(platform::AddressBookStore::Access::Authorized);
    load();
    editor->diffContacts();
    QList<int> left;
    for (const ContactInfoPtr &row : rows.getAllABRecordsByCreate())
        left.append(row->rcdId());
    EXPECT_EQ(left, (QList<int> { ids.at(0), ids.at(1), ids.at(2) }));
    EXPECT_EQ(recorder->ones(), QStringList { QString::number(ids.at(1)) });
}

// The label a number added to a changedPerson gets, and the changedPerson's other numbers kept exactly as stored.
TEST_F(ContactsChange, AnAddedNumberTakesTheNextLabelAndLeavesTheOthersAsStored)
{
    struct Case
    {
        QList<LabeledValue> phones;
        const char *label;
    };
    const Case cases[] = {
        { {}, "_$!<Mobile>!$_" },
        { { { QStringLiteral("_$!<Mobile>!$_"), QStringLiteral("139 0000 0001") } }, "iPhone" },
        { { { QStringLiteral("_$!<Home>!$_"), QStringLiteral("1") },
              { QStringLiteral("_$!<Pager>!$_"), QStringLiteral("2") } },
            "_$!<Other>!$_" },
        { { { QStringLiteral("_$!<Other>!$_x"), QStringLiteral("1") } }, "_$!<Other>!$_" },
        { { { QStringLiteral("办公室"), QStringLiteral("(0755) 8888-1234") } }, "" },
    };
    for (const Case &c : cases) {
        const auto phones
            = SystemContactOperate::phonesWithAddedNumber(c.phones, QStringLiteral("13911112222"));
        ASSERT_EQ(phones.size(), c.phones.size() + 1);
        for (qsizetype i = 0; i < c.phones.size(); ++i) {
            EXPECT_EQ(phones.at(i).label, c.phones.at(i).label);
            EXPECT_EQ(phones.at(i).value, c.phones.at(i).value);
        }
        EXPECT_EQ(phones.last().label, QString::fromUtf8(c.label));
        EXPECT_EQ(phones.last().value, QStringLiteral("13911112222"));
    }
}

// The editor through a changedPerson screen that saves what it was shown: a new changedPerson from a number or a
// name, and a number added to a changedPerson, each reaching the book, memory and the server.
TEST_F(ContactsChange, TheEditorSavesReachTheBookMemoryAndTheServer)
{
    load();
    contactstest::SavingPersonEditor screen(book);
    const auto &shown = screen.shown;
    const auto &titles = screen.titles;
    auto *editor = SystemContactOperate::getShareSystemContactOperate(nullptr);

    editor->addContact(QStringLiteral("13955556666"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(titles.last(), QStringLiteral("新联系人"));
    ASSERT_EQ(shown.last().phones.size(), 1);
    EXPECT_EQ(shown.last().phones.first().label, QStringLiteral("_$!<Mobile>!$_"));
    settleWrites();
    const int created = editor->recId();
    ASSERT_TRUE(book->personWithId(created));
    EXPECT_TRUE(list->isInAddressBookByNumber(QStringLiteral("13955556666")));
    EXPECT_TRUE(editor->isVoxLinInnerEdit());
    EXPECT_EQ(recorder->t9Added, QList<int> { created });
    ASSERT_TRUE(testutil::waitUntil(
        [&] {
            QMutexLocker l(&recorder->lock);
            return !recorder->newUploads.isEmpty();
        },
        testutil::kWaitMs));

    editor->addContact(QStringLiteral("Bob"));
    EXPECT_EQ(shown.last().firstName, QStringLiteral("Bob"));
    EXPECT_TRUE(shown.last().phones.isEmpty());

    ContactInfoPtr edited;
    platform::NotificationCenter::defaultCenter()->addObserver(&observer, QStringLiteral("nfEditContact"),
        [&](const platform::Notification &n) { edited = n.object.value<ContactInfoPtr>(); });
    AddressBookPerson stored = *book->personWithId(ids.at(0));
    stored.phones.first().value = QStringLiteral("139-0000-0001");
    book->editPerson(*book->personWithId(stored.recordId), stored);
    editor->onEditContactForExist(ids.at(0), QStringLiteral("13977778888"));
    settleWrites();
    EXPECT_EQ(titles.last(), QStringLiteral("编辑联系人"));
    const auto phones = book->personWithId(ids.at(0))->phones;
    ASSERT_EQ(phones.size(), 2);
    EXPECT_EQ(phones.at(0).value, QStringLiteral("139-0000-0001"));
    EXPECT_EQ(phones.at(1).value, QStringLiteral("13977778888"));
    EXPECT_EQ(list->getNameByPhoneNumber(QStringLiteral("13977778888")), QStringLiteral("一"));
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->rcdId(), ids.at(0));
    EXPECT_EQ(recorder->ones(), QStringList { QString::number(ids.at(0)) });

    editor->onDelContact(ids.at(0));
    EXPECT_EQ(list->getContactInfoByRcdId(ids.at(0)), nullptr) << "gone from memory at once";
    settleWrites();
    EXPECT_FALSE(book->personWithId(ids.at(0)));
    EXPECT_EQ(list->getContactInfoByRcdId(ids.at(0)), nullptr);
}

// A delete the book refuses: the person leaves memory at once and comes back when the write fails, so
// the lists and the dial search do not lose a person the book still holds.
TEST_F(ContactsChange, ADeleteTheBookRefusesBringsThePersonBack)
{
    load();
    book->refuseRemoval = true;
    // The book's refusal comes back on its write queue; held until memory has been looked at.
    std::promise<void> gate;
    platform::AddressBookStore::writeQueue().async([opened = gate.get_future().share()] { opened.wait(); });
    SystemContactOperate::getShareSystemContactOperate(nullptr)->onDelContact(ids.at(1));
    EXPECT_EQ(list->getContactInfoByRcdId(ids.at(1)), nullptr);
    gate.set_value();
    settleWrites();
    ASSERT_TRUE(book->personWithId(ids.at(1)));
    const ContactInfoPtr back = list->getContactInfoByRcdId(ids.at(1));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->name(), QStringLiteral("二"));
    EXPECT_TRUE(list->isInAddressBookByNumber(QStringLiteral("13900000002")));
    EXPECT_EQ(recorder->t9Added, QList<int> { ids.at(1) });
}

} // namespace
