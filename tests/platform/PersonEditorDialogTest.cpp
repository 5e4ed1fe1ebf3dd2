// Our person screen over a vCard folder: a new person with labelled numbers and groups, an edit that keeps
// what the screen does not show, a cancel that writes nothing, a save the book refuses, and two saves in a
// row.
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/gui/PersonEditor.h"
#include "platform/gui/PersonEditorDialog.h"
#include "platform/gui/VdirAddressBookStore.h"
#include "support/HostedScreen.h"
#include "support/TestUtil.h"

namespace {

using platform::AddressBookPerson;
using platform::AddressBookStore;
using platform::PersonEditorDialog;

// Drives the person editor with simulated clicks and inserted text, then reads the result back
// from a store kept in a temporary folder. Some tests open the editor through PersonEditor over a
// hosted screen, others build PersonEditorDialog directly on the store. Groups load and saves
// finish asynchronously, so tests wait for groupsLoaded() before using the group list and for
// saving() or a report before reading the store. Expected phone labels are written in stored form,
// such as "_$!<Mobile>!$_", while the label boxes show readable text.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

class PersonEditorScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::VdirAddressBookStore::Options options;
        options.watch = false;
        m_store = std::make_shared<platform::VdirAddressBookStore>(m_dir.path(), options);
        m_store->setAccess(AddressBookStore::Access::Authorized);
        m_screen = new ViewController(QStringLiteral("ContactDetailViewController"));
        m_host = std::make_unique<HostedScreen>(m_screen, 1);
        m_window = m_host->window();
        // present() takes no store argument, so the editor reaches this book through the shared
        // instance. Tests that build the dialog themselves pass m_store instead.
        platform::AddressBookStore::setInstance(m_store);
    }
    // The instance is global, so it is cleared here, before the fixture's members are destroyed,
    // and the next test does not inherit this store.
    void TearDown() override { platform::AddressBookStore::setInstance(nullptr); }

    // Chinese text arrives through an input method, not as key presses: it is inserted as one commits it.
    static void type(QLineEdit *edit, const QString &text)
    {
        // insert() replaces the selection, so selecting everything first makes the new text
        // replace the old instead of landing at the cursor.
        edit->selectAll();
        edit->insert(text);
    }

    // Declared first and therefore destroyed last: the host and the fixture's reference to the
    // store go before the folder is removed.
    QTemporaryDir m_dir;
    std::shared_ptr<platform::VdirAddressBookStore> m_store;
    // The app's window, with a screen of the contacts tab that opens the editor.
    std::unique_ptr<HostedScreen> m_host;
    ViewController *m_screen = nullptr;
    QWidget *m_window = nullptr;
};

TEST_F(PersonEditorScreen, ANewPersonIsSavedWithLabelledNumbersAndGroups)
{
    const int family = m_store->addGroup(u8("家人"));
    m_store->addGroup(u8("同事"));
    AddressBookPerson start;
    start.phones.append({ u8("_$!<Mobile>!$_"), u8("13800000001") });
    // -2 stands for "nothing reported yet". A save reports a positive id and a cancel reports -1,
    // so the wait further down ends on either outcome.
    int reported = -2;
    platform::PersonEditor::instance()->present(
        m_screen, u8("新联系人"), std::nullopt, start, [&](int id) { reported = id; });
    auto *dialog = m_window->findChild<PersonEditorDialog *>();
    ASSERT_NE(dialog, nullptr);
    // The rows of the group list exist only after this, and item(0) is dereferenced below without
    // a null check.
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog->groupsLoaded(); }));
    EXPECT_EQ(m_host->inWindow(dialog), m_window->rect()) << "it covers the whole window";
    EXPECT_EQ(describeFaults(m_host->faults()), "");
    ASSERT_EQ(dialog->numberRowCount(), 1);
    // The stored label "_$!<Mobile>!$_" is shown as readable text; the user never sees the stored
    // form.
    EXPECT_EQ(dialog->labelBox(0)->currentText(), u8("移动电话"));

    type(dialog->lastNameEdit(), u8("王"));
    type(dialog->firstNameEdit(), u8("小明"));
    QTest::mouseClick(dialog->addNumberButton(), Qt::LeftButton);
    // The start number holds row 0, so the two clicks append rows 1 and 2, which the lines below
    // fill by index.
    QTest::mouseClick(dialog->addNumberButton(), Qt::LeftButton);
    ASSERT_EQ(dialog->numberRowCount(), 3);
    // This text matches no built-in label and is stored as typed, whereas "工作传真" on row 2 is
    // stored as "_$!<WorkFAX>!$_".
    dialog->labelBox(1)->setCurrentText(u8("公司前台"));
    type(dialog->numberEdit(1), u8("010-1234"));
    dialog->labelBox(2)->setCurrentText(u8("工作传真"));
    type(dialog->numberEdit(2), u8("010-5678"));
    // Removed last because removal shifts the indexes: rows 1 and 2 become 0 and 1, and the start
    // number must be absent from the saved phones.
    QTest::mouseClick(dialog->removeNumberButton(0), Qt::LeftButton);
    dialog->groupList()->item(0)->setCheckState(Qt::Checked);
    // The new group is only typed, with no button of its own pressed: the save itself has to
    // create it and put the person in.
    type(dialog->newGroupEdit(), u8("朋友"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);

    ASSERT_TRUE(testutil::waitUntil([&] { return reported != -2; }));
    ASSERT_GT(reported, 0);
    const auto saved = m_store->personWithId(reported);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->lastName, u8("王"));
    EXPECT_EQ(saved->firstName, u8("小明"));
    EXPECT_EQ(saved->phones,
        (QList<platform::LabeledValue> {
            { u8("公司前台"), u8("010-1234") }, { u8("_$!<WorkFAX>!$_"), u8("010-5678") } }));
    QStringList groups;
    // Memberships are collected over all groups, so wrongly joining the unticked "同事" would show
    // up as a third name.
    for (const auto &g : m_store->allGroups()) {
        if (g.memberIds.contains(reported))
            groups << g.name;
    }
    groups.sort();
    EXPECT_EQ(groups, QStringList({ u8("家人"), u8("朋友") }));
    EXPECT_TRUE(m_store->groupIdsOfPerson(reported).contains(family));
    // The screen goes once the save is reported.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deletion through deleteLater() waits for a deferred-delete event, which the line above
    // delivers by hand; without it the dialog could still be found here.
    EXPECT_EQ(m_window->findChild<PersonEditorDialog *>(), nullptr);
}

// A group's name at any length stands in its tick row whole or ending in "…": the list never scrolls
// sideways to show it.
TEST_F(PersonEditorScreen, ALongGroupNameIsElidedInItsTickRow)
{
    const QString longName = u8("周末一起去爬山看日出然后吃火锅唱歌的老同学群周末一起去爬山看日出");
    m_store->addGroup(longName);
    m_store->addGroup(u8("家人"));
    platform::PersonEditor::instance()->present(m_screen, u8("新联系人"), std::nullopt, {}, [](int) {});
    auto *dialog = m_window->findChild<PersonEditorDialog *>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog->groupsLoaded(); }));
    QListWidget *list = dialog->groupList();
    EXPECT_EQ(describeFaults(m_host->faults()), "");
    // A maximum of 0 means the content is no wider than the viewport, so there is nothing to
    // scroll to.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    for (int row = 0; row < list->count(); ++row)
        EXPECT_LE(list->visualItemRect(list->item(row)).right(), list->viewport()->rect().right()) << row;
}

TEST_F(PersonEditorScreen, AnEditKeepsWhatTheScreenDoesNotShowAndCancelWritesNothing)
{
    AddressBookPerson person;
    person.lastName = u8("李");
    person.organization = QLatin1String("");
    // The second number has a null label, to check that a missing label survives an edit.
    person.phones = { { u8("_$!<Mobile>!$_"), u8("13900000002") }, { QString(), u8("95555") } };
    person.emails = { { u8("_$!<Work>!$_"), u8("li@example.org") } };
    person.birthday = QDate(1990, 1, 2);
    const int id = m_store->addPerson(person);
    const int colleagues = m_store->addGroup(u8("同事"));
    ASSERT_TRUE(m_store->addMember(colleagues, id));
    // Read back from the store so that it carries the record id and creation date; it is both the
    // card handed to the dialogs and the baseline for the checks at the end.
    const AddressBookPerson stored = *m_store->personWithId(id);

    {
        PersonEditorDialog cancelled(m_store, stored, stored, u8("编辑联系人"), m_window);
        type(cancelled.firstNameEdit(), u8("不保存"));
        int reported = 0;
        QObject::connect(&cancelled, &PersonEditorDialog::finished, [&](int r) { reported = r; });
        QTest::mouseClick(cancelled.cancelButton(), Qt::LeftButton);
        // Checked without turning the event loop, so a cancel has to report during the click
        // itself. It also must not depend on the groups, whose loading was not awaited.
        EXPECT_EQ(reported, -1);
        EXPECT_TRUE(m_store->personWithId(id)->firstName.isEmpty());
    }

    PersonEditorDialog dialog(m_store, stored, stored, u8("编辑联系人"), m_window);
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog.groupsLoaded(); }));
    ASSERT_EQ(dialog.numberRowCount(), 2);
    // The null label is shown as "电话". That text is for display only: the saved card below must
    // still have a null label, not this word.
    EXPECT_EQ(dialog.labelBox(1)->currentText(), u8("电话"));
    EXPECT_EQ(dialog.groupList()->item(0)->checkState(), Qt::Checked);
    type(dialog.numberEdit(0), u8("139 0000 0003"));
    dialog.groupList()->item(0)->setCheckState(Qt::Unchecked);
    // A true result only means that the save has begun; its outcome is known once saving() turns
    // false.
    ASSERT_TRUE(dialog.save());
    ASSERT_TRUE(testutil::waitUntil([&] { return !dialog.saving(); }));
    EXPECT_EQ(dialog.savedRecordId(), id);

    const AddressBookPerson after = *m_store->personWithId(id);
    EXPECT_EQ(after.phones,
        (QList<platform::LabeledValue> {
            { u8("_$!<Mobile>!$_"), u8("139 0000 0003") }, { QString(), u8("95555") } }));
    EXPECT_EQ(after.emails, stored.emails);
    EXPECT_EQ(after.birthday, stored.birthday);
    // QString tells null from empty, so this checks that the field is still present on the card,
    // which comparing text would not show.
    EXPECT_FALSE(after.organization.isNull());
    EXPECT_EQ(after.creationDate, stored.creationDate);
    EXPECT_TRUE(m_store->groupIdsOfPerson(id).isEmpty());
}

// A save the book refuses, wholly or in a part, keeps the screen with the user's edit and the reason;
// saving again once the book takes it stores one person, not one per attempt.
TEST_F(PersonEditorScreen, ASaveTheBookRefusesKeepsTheEditOnScreen)
{
    const int gone = m_store->addGroup(u8("旧组"));
    AddressBookPerson person;
    person.firstName = u8("新");
    PersonEditorDialog dialog(m_store, std::nullopt, person, u8("新联系人"), m_window);
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog.groupsLoaded(); }));
    // 0 is neither a saved id nor the -1 of a cancel, so it still being 0 after a failed save
    // proves that finished was not emitted.
    int reported = 0;
    int failures = 0;
    QObject::connect(&dialog, &PersonEditorDialog::finished, [&](int r) { reported = r; });
    QObject::connect(&dialog, &PersonEditorDialog::saveFailed, [&] { ++failures; });
    type(dialog.lastNameEdit(), u8("张"));
    const auto attempt = [&] {
        // Failures are compared with the count before this attempt; otherwise the first failure
        // would make every later attempt look refused too.
        const int before = failures;
        EXPECT_TRUE(dialog.save());
        EXPECT_FALSE(dialog.saveButton()->isEnabled()) << "one save at a time";
        return testutil::waitUntil([&] { return !dialog.saving(); }) && failures > before;
    };

    m_store->setAccess(AddressBookStore::Access::Denied);
    EXPECT_TRUE(attempt()) << "no access";
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(dialog.errorText(), u8("无法保存联系人，请检查通讯录的访问权限"));
    EXPECT_EQ(dialog.lastNameEdit()->text(), u8("张"));
    EXPECT_TRUE(dialog.saveButton()->isEnabled());

    // The person is taken, the group it was put in is gone meanwhile.
    m_store->setAccess(AddressBookStore::Access::Authorized);
    dialog.groupList()->item(0)->setCheckState(Qt::Checked);
    // The dialog loaded its groups earlier and still offers this one, so the ticked row now names
    // a group the book no longer has.
    ASSERT_TRUE(m_store->removeGroup(gone));
    EXPECT_TRUE(attempt()) << "a group refused";
    EXPECT_EQ(reported, 0);
    EXPECT_FALSE(dialog.errorText().isEmpty());

    // Unticking the vanished group removes the cause of the refusal. The changed first name shows
    // that this last save writes the current fields and not those of an earlier attempt.
    dialog.groupList()->item(0)->setCheckState(Qt::Unchecked);
    type(dialog.firstNameEdit(), u8("三"));
    // attempt() is not used here because it succeeds only when the save fails.
    EXPECT_TRUE(dialog.save());
    ASSERT_TRUE(testutil::waitUntil([&] { return reported != 0; }));
    EXPECT_GT(reported, 0);
    EXPECT_EQ(dialog.errorText(), QString());
    // The previous attempt had already stored the person before its group was refused, so this
    // save must update that record; adding again would give 2.
    ASSERT_EQ(m_store->personCount(), 1);
    EXPECT_EQ(m_store->personWithId(reported)->firstName, u8("三"));
    EXPECT_EQ(m_store->personWithId(reported)->lastName, u8("张"));
}

// A way in that brings a number to an existing person (the screen shows the card with the number added):
// the number is the user's change and lands on the card as another program left it meanwhile, beside the
// number that program added.
TEST_F(PersonEditorScreen, ANumberTheWayInBroughtLandsOnTheCardAsItIsNow)
{
    AddressBookPerson person;
    person.firstName = u8("旧名");
    person.phones = { { u8("_$!<Mobile>!$_"), u8("13911112222") } };
    const int id = m_store->addPerson(person);
    const AddressBookPerson stored = *m_store->personWithId(id);
    // The dialog takes the stored card and the shown card separately. Their difference, here the
    // "iPhone" number, counts as an edit although nothing is typed.
    AddressBookPerson shown = stored;
    shown.phones.append({ u8("iPhone"), u8("13900001111") });
    PersonEditorDialog dialog(m_store, stored, shown, u8("编辑联系人"), m_window);
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog.groupsLoaded(); }));
    ASSERT_EQ(dialog.numberRowCount(), 2);

    AddressBookPerson outside = stored;
    outside.phones.append({ u8("_$!<Work>!$_"), u8("010-55550040") });
    // Changes the card behind the open dialog, whose own copy still lacks the work number.
    ASSERT_TRUE(m_store->editPerson(stored, outside));
    ASSERT_TRUE(dialog.save());
    ASSERT_TRUE(testutil::waitUntil([&] { return !dialog.saving(); }));
    EXPECT_EQ(dialog.savedRecordId(), id);
    // Writing the dialog's own two rows back would lose the work number. The merged list keeps the
    // card's present order, mobile then work, and puts the brought number last.
    EXPECT_EQ(m_store->personWithId(id)->phones,
        (QList<platform::LabeledValue> { { u8("_$!<Mobile>!$_"), u8("13911112222") },
            { u8("_$!<Work>!$_"), u8("010-55550040") }, { u8("iPhone"), u8("13900001111") } }));
}

// Two screens on one person saved one right after the other: the book ends with the second.
TEST_F(PersonEditorScreen, TwoQuickSavesOfOnePersonEndWithTheSecond)
{
    AddressBookPerson person;
    person.firstName = u8("原");
    // The dialogs get this local copy rather than one read back, so the id has to be filled in for
    // them to edit the stored person.
    person.recordId = m_store->addPerson(person);
    int done = 0;
    PersonEditorDialog first(m_store, person, person, u8("编辑联系人"), m_window);
    PersonEditorDialog second(m_store, person, person, u8("编辑联系人"), m_window);
    for (PersonEditorDialog *dialog : { &first, &second })
        QObject::connect(dialog, &PersonEditorDialog::finished, [&] { ++done; });
    ASSERT_TRUE(testutil::waitUntil([&] { return first.groupsLoaded() && second.groupsLoaded(); }));
    type(first.firstNameEdit(), u8("一"));
    type(second.firstNameEdit(), u8("二"));
    ASSERT_TRUE(first.save());
    // Started without waiting for the first save, so the two may overlap; the result must follow
    // the order of the calls.
    ASSERT_TRUE(second.save());
    // Both reports are needed: after only one, the book could still hold the first name.
    ASSERT_TRUE(testutil::waitUntil([&] { return done == 2; }));
    EXPECT_EQ(m_store->personWithId(person.recordId)->firstName, u8("二"));
}

TEST(PersonEditorLabels, ShownTextsAndStoredLabelsGoBothWays)
{
    // Each stored label is turned into its shown text and back. Two labels sharing one shown text
    // would fail, since that text can lead back to only one of them. "公司" and "Custom" check that
    // custom labels pass through unchanged.
    for (const char *label :
        { "_$!<Mobile>!$_", "iPhone", "_$!<Home>!$_", "_$!<Work>!$_", "_$!<Main>!$_", "_$!<HomeFAX>!$_",
            "_$!<WorkFAX>!$_", "_$!<OtherFAX>!$_", "_$!<Pager>!$_", "_$!<Other>!$_", "公司", "Custom" })
        EXPECT_EQ(PersonEditorDialog::labelFromText(PersonEditorDialog::labelText(u8(label))), u8(label))
            << label;
    EXPECT_TRUE(PersonEditorDialog::labelFromText(PersonEditorDialog::labelText(QString())).isNull());
    // Text of blanks alone counts as no label, so clearing the box with spaces does not store a
    // label made of spaces.
    EXPECT_TRUE(PersonEditorDialog::labelFromText(u8("  ")).isNull());
}

} // namespace
