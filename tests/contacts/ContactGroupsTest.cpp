// Contact groups over a small folder of vCards, where a group is a CATEGORIES name on the cards: the
// name checks of adding and renaming, the management screen (add, rename, delete, expand, edit mode)
// and the per-contact chooser whose ticks rewrite the card at once; pictures in build/renders/.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "OutsideBook.h"
#include "contacts/ContactGroupCell.h"
#include "contacts/ContactGroupManageViewController.h"
#include "contacts/ContactInfoHooks.h"
#include "contacts/ContactInfoView.h"
#include "contacts/ContactsList.h"
#include "contacts/GroupManageViewController.h"
#include "contacts/GroupRowList.h"
#include "contacts/SelectContactsView.h"
#include "shell/NavigationController.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/AlertView.h"
#include "ui/ElidingLabel.h"
#include "ui/ExtensibleTableView.h"
#include "ui/ImageButton.h"
#include "ui/KfAlertPrompt.h"

namespace {

using contactstest::cardText;
using contactstest::VdirOutsideBook;

const QDateTime kWhen(QDate(2026, 1, 10), QTime(9, 0));

class ContactGroups : public ::testing::Test
{
protected:
    ~ContactGroups() override
    {
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->deleteLater();
        host.reset();
        // The management screen reads the groups again whenever it appears, on the book's write queue
        // and through the live list: a test may end with such a read still running.
        platform::AddressBookStore::waitForWrites(testutil::kWaitMs);
        list.reset();
    }

    // Cards "<name>.vcf" with their categories; the book loaded.
    void load(const QList<QPair<QString, QString>> &cards)
    {
        for (const auto &[name, categories] : cards) {
            const QByteArray extra
                = categories.isEmpty() ? QByteArray() : "CATEGORIES:" + categories.toUtf8() + "\r\n";
            const int id = book.write(name + QStringLiteral(".vcf"),
                cardText(name, name, QString(), { QStringLiteral("1380000%1").arg(ids.size() + 1000) }, kWhen,
                    extra),
                kWhen, name);
            ASSERT_GT(id, 0);
            ids.insert(name, id);
        }
        list = std::make_unique<ContactsList>(book.store());
        ASSERT_TRUE(list->waitForLoadAllDone(10000));
        // The groups are read after the persons.
        ASSERT_TRUE(testutil::waitUntil([&] { return list->isLoadAllCityDone(); }));
    }
    // Opens the screen over the contacts tab, as the app pushes it.
    void show(ViewController *screen)
    {
        host = std::make_unique<HostedScreen>(withBottomBarHidden(screen), 1);
        stack = host->stack();
        if (auto *manage = qobject_cast<GroupManageViewController *>(screen))
            groupsRead(manage);
    }
    // The management screen reads the book's groups again off the GUI thread as it appears.
    static void groupsRead(GroupManageViewController *screen)
    {
        ASSERT_TRUE(testutil::waitUntil([screen] { return !screen->isLoadingGroups(); }));
    }
    QByteArray card(const QString &name) const
    {
        QFile file(book.folder() + u'/' + name + QStringLiteral(".vcf"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList storedGroups() const
    {
        QStringList names;
        for (const auto &group : book.store()->allGroups())
            names.append(group.name);
        return names;
    }
    GroupInfo groupNamed(const QString &name) const
    {
        for (const GroupInfo &group : list->groupKeyList()) {
            if (group.groupName == name)
                return group;
        }
        return {};
    }
    // Types the name into the open prompt and confirms it; answers the refusal shown, if any.
    QString answerPrompt(GroupManageViewController *screen, const QString &name)
    {
        KfAlertPrompt *prompt = screen->namePrompt();
        if (!prompt)
            return QStringLiteral("<no prompt>");
        prompt->plainTextField()->setText(name);
        prompt->dismissWithClickedButtonIndex(1);
        const QList<AlertView *> alerts = AlertView::visibleAlerts();
        if (alerts.isEmpty())
            return {};
        AlertView *refusal = alerts.last();
        const QString message = refusal->message();
        refusal->dismissWithClickedButtonIndex(0);
        return message;
    }
    static QString rightButtonText(ViewController *screen)
    {
        const auto &items = screen->navigationItem().rightItems;
        auto *button = items.isEmpty() ? nullptr : qobject_cast<ImageButton *>(items.first().data());
        return button ? button->text() : QString();
    }
    static QString hint(ViewController *screen)
    {
        auto *label = qobject_cast<QLabel *>(
            NavigationController::viewWithTag(screen, NavigationController::kTagView));
        return label ? label->text() : QString();
    }

    VdirOutsideBook book;
    QHash<QString, int> ids;
    std::unique_ptr<ContactsList> list;
    std::unique_ptr<HostedScreen> host;
    NavigationController *stack = nullptr;
};

} // namespace

// Exact names are compared, but the cards keep a name without its outer blanks, so " 同事" is 同事.
TEST(GroupNameChecks, RefuseDuplicatesBlanksAndLongNamesOnAddAndRename)
{
    const QList<GroupInfo> groups { { 1, 0, QStringLiteral("同事"), false },
        { 2, 0, QStringLiteral("Family"), false } };
    struct Case
    {
        const char *name;
        qint32 renamed;
        const char *refusal;
    };
    const Case cases[] = {
        { "同事", 0, "群组名称不能重复" },
        { " 同事 ", 0, "群组名称不能重复" },
        { "family", 0, "" },
        { "", 0, "群组名称不能为空或者全为空格" },
        { "   ", 0, "群组名称不能为空或者全为空格" },
        { "abcdefghijk", 0, "群组名称不能大于10" },
        { "abcdefghij", 0, "" },
        { "a b c d e f g h i j", 0, "" },
        { "一二三四五六七八九十", 0, "" },
        // Renaming: to another group's name or to blanks is refused; a group keeps its own name.
        { "Family", 1, "群组名称不能重复" },
        { "  ", 1, "群组名称不能为空或者全为空格" },
        { "同事", 1, "" },
        { "abcdefghijk", 1, "群组名称不能大于10" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " renaming " + std::to_string(c.renamed));
        EXPECT_EQ(GroupManageViewController::checkGroupName(QString::fromUtf8(c.name), groups, c.renamed),
            QString::fromUtf8(c.refusal));
    }
}

// In edit mode the red control on a group uncovers its delete button; a tap anywhere else covers it again,
// on a row or on the empty screen below the rows.
TEST_F(ContactGroups, AnUncoveredDeleteButtonGoesAtATapBesideIt)
{
    load({ { "alice", "同事" }, { "bob", "家人" } });
    auto *screen = new GroupManageViewController;
    show(screen);
    screen->onEditButtonClick();
    for (const char *where : { "on another row", "below the rows" }) {
        SCOPED_TRACE(where);
        auto *first = qobject_cast<GroupManageCell *>(screen->rowWidget(0));
        ASSERT_NE(first, nullptr);
        QTest::mouseClick(first->deleteControl(), Qt::LeftButton);
        ASSERT_TRUE(testutil::waitUntil([&] { return screen->revealedGroupId() != 0; }));
        const QPoint at = QLatin1String(where) == QLatin1String("on another row")
            ? screen->rowWidget(1)->mapTo(screen, screen->rowWidget(1)->rect().center())
            : QPoint(screen->width() / 2, screen->height() - 10);
        QWidget *target = screen->childAt(at) ? screen->childAt(at) : screen;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(screen, at));
        EXPECT_TRUE(testutil::waitUntil([&] { return screen->revealedGroupId() == 0; }));
        for (int row = 0; row < screen->rowCount(); ++row)
            EXPECT_FALSE(qobject_cast<GroupManageCell *>(screen->rowWidget(row))->deleteRevealed()) << row;
    }
}

TEST_F(ContactGroups, AddingAndRenamingThroughThePromptWriteOnlyAcceptedNames)
{
    load({ { "alice", "同事" }, { "bob", "家人" } });
    auto *screen = new GroupManageViewController;
    show(screen);
    EXPECT_EQ(screen->rowCount(), 2);
    EXPECT_EQ(rightButtonText(screen), "编辑");
    auto *row = qobject_cast<GroupManageCell *>(screen->rowWidget(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->_uiLabelName()->text(), "同事(1)");

    struct Add
    {
        const char *name;
        const char *refusal;
    };
    for (const Add &a : { Add { "同事", "群组名称不能重复" }, Add { "   ", "群组名称不能为空或者全为空格" },
             Add { "十一个字符的名字太长了", "群组名称不能大于10" } }) {
        SCOPED_TRACE(a.name);
        screen->addGroupInfoClick();
        EXPECT_EQ(answerPrompt(screen, QString::fromUtf8(a.name)), QString::fromUtf8(a.refusal));
        EXPECT_EQ(storedGroups(), (QStringList { "同事", "家人" }));
        EXPECT_EQ(stack->topViewController(), screen);
    }

    // Accepted: the group exists, its member picker is up, and back here edit mode is off.
    screen->onEditButtonClick();
    EXPECT_EQ(rightButtonText(screen), "完成");
    screen->addGroupInfoClick();
    EXPECT_EQ(answerPrompt(screen, QStringLiteral("朋 友")), QString());
    groupsRead(screen);
    EXPECT_EQ(storedGroups(), (QStringList { "同事", "家人", "朋 友" }));
    auto *picker = qobject_cast<SelectContactsView *>(stack->topViewController());
    ASSERT_NE(picker, nullptr);
    stack->popViewController(false);
    groupsRead(screen);
    EXPECT_FALSE(screen->onEdit());
    EXPECT_EQ(rightButtonText(screen), "编辑");
    EXPECT_EQ(screen->rowCount(), 3);

    // Renaming 同事: to 家人 or to blanks would merge or empty the category on the cards.
    const int colleagues = groupNamed(QStringLiteral("同事")).groupID;
    auto *rename = qobject_cast<GroupManageCell *>(screen->rowWidget(0))->_uiEditButton();
    rename->setProperty("tag", colleagues);
    for (const Add &a :
        { Add { "家人", "群组名称不能重复" }, Add { "  ", "群组名称不能为空或者全为空格" } }) {
        SCOPED_TRACE(a.name);
        screen->editButtonClick(rename);
        EXPECT_EQ(screen->namePrompt()->plainTextField()->text(), "同事");
        EXPECT_EQ(answerPrompt(screen, QString::fromUtf8(a.name)), QString::fromUtf8(a.refusal));
        EXPECT_TRUE(card("alice").contains("CATEGORIES:同事"));
        EXPECT_TRUE(card("bob").contains("CATEGORIES:家人"));
    }
    screen->editButtonClick(rename);
    EXPECT_EQ(answerPrompt(screen, QStringLiteral("老同事")), QString());
    groupsRead(screen);
    EXPECT_TRUE(card("alice").contains("CATEGORIES:老同事"));
    EXPECT_EQ(groupNamed(QStringLiteral("老同事")).groupID, colleagues);
}

// A group named at length in the address book (the prompts take ten characters, a book may hold more):
// its row on the management screen gives way in the middle and keeps the count at its end, and the
// chooser's row ends in "…"; neither is cut at its edge.
TEST_F(ContactGroups, ALongGroupNameEndsInAnEllipsisOnTheGroupScreens)
{
    const QString name = QStringLiteral("a1%s") + QString(60, u'9');
    load({ { "alice", name } });
    const struct
    {
        const char *screen;
        std::function<ViewController *()> make;
        QString shows;
    } cases[] = {
        { "management", [] { return new GroupManageViewController; }, QStringLiteral("(1)") },
        { "chooser", [&] { return new ContactGroupManageViewController({}, ids.value("alice")); }, QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.screen);
        show(c.make());
        std::vector<widgetaudit::Fault> clipped;
        for (const widgetaudit::Fault &f : host->faults()) {
            if (f.kind == u"clipped")
                clipped.push_back(f);
        }
        EXPECT_EQ(describeFaults(clipped), "");
        const QList<ElidingLabel *> labels = host->window()->findChildren<ElidingLabel *>();
        const auto row = std::find_if(labels.cbegin(), labels.cend(),
            [&](const ElidingLabel *l) { return l->fullText().startsWith(name) && l->isVisible(); });
        ASSERT_NE(row, labels.cend()) << "no row shows the group";
        EXPECT_TRUE((*row)->text().contains(u'…')) << (*row)->text().toStdString();
        EXPECT_TRUE((*row)->text().endsWith(c.shows)) << (*row)->text().toStdString();
        host.reset();
    }
}

TEST_F(ContactGroups, RowsExpandOneAtATimeAndEditModeCollapsesThem)
{
    load({ { "alice", "同事" }, { "bob", "家人,同事" } });
    auto *screen = new GroupManageViewController;
    show(screen);
    screen->didSelectRow(0);
    auto *expanded = qobject_cast<GroupManageCellEx *>(screen->rowWidget(0));
    ASSERT_NE(expanded, nullptr);
    EXPECT_EQ(expanded->_uiLabelName()->text(), "同事(2)");
    EXPECT_EQ(expanded->_btnCall()->property("tag").toInt(), groupNamed(QStringLiteral("同事")).groupID);
    QCoreApplication::processEvents();
    renderWidget(host->window(), "group_manage_expanded");
    screen->didSelectRow(1);
    EXPECT_EQ(qobject_cast<GroupManageCellEx *>(screen->rowWidget(0)), nullptr);
    EXPECT_NE(qobject_cast<GroupManageCellEx *>(screen->rowWidget(1)), nullptr);
    screen->didSelectRow(1);
    EXPECT_EQ(qobject_cast<GroupManageCellEx *>(screen->rowWidget(1)), nullptr);

    screen->didSelectRow(0);
    screen->onEditButtonClick();
    EXPECT_FALSE(screen->_uiTableView()->currentIndexPath().has_value());
    auto *row = qobject_cast<GroupManageCell *>(screen->rowWidget(0));
    EXPECT_TRUE(row->_uiEditButton()->isVisibleTo(row));
    EXPECT_TRUE(row->deleteControl()->isVisibleTo(row));
    EXPECT_FALSE(row->deleteButton()->isVisibleTo(row));
    QCoreApplication::processEvents();
    renderWidget(host->window(), "group_manage_editing");

    // The banner's buttons open the group's SMS picker and its member picker.
    screen->onEditButtonClick();
    screen->didSelectRow(1);
    expanded = qobject_cast<GroupManageCellEx *>(screen->rowWidget(1));
    screen->onManageClick(expanded->_btnSMS());
    auto *picker = qobject_cast<SelectContactsView *>(stack->topViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->selectContactsMode(), SelectContactsView::GroupMembers);
}

// Deleting a group rewrites every card of its members: the edit mode's control and a swipe only
// uncover the row's delete button, a tap elsewhere covers it again, and only the button deletes.
TEST_F(ContactGroups, AGroupGoesOnlyByItsUncoveredDeleteButton)
{
    load({ { "alice", "同事" }, { "bob", "家人,同事" } });
    auto *screen = new GroupManageViewController;
    show(screen);
    const auto row = [screen](int at) { return qobject_cast<GroupManageCell *>(screen->rowWidget(at)); };
    const auto uncovered = [&](int at) { return row(at)->deleteButton()->isVisibleTo(row(at)); };

    screen->onEditButtonClick();
    QTest::mouseClick(row(0)->deleteControl(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(uncovered(0));
    EXPECT_FALSE(uncovered(1));
    EXPECT_EQ(storedGroups().size(), 2);
    QCoreApplication::processEvents();
    renderWidget(host->window(), "group_manage_delete_uncovered");
    // A second touch of the control, or a tap on a row, covers it again; neither deletes.
    QTest::mouseClick(row(0)->deleteControl(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(uncovered(0));
    QTest::mouseClick(row(0)->deleteControl(), Qt::LeftButton);
    QCoreApplication::processEvents();
    QTest::mouseClick(row(1), Qt::LeftButton, {}, QPoint(120, 20));
    QCoreApplication::processEvents();
    EXPECT_FALSE(uncovered(0));
    EXPECT_EQ(storedGroups().size(), 2);
    screen->onEditButtonClick();

    // Outside edit mode a swipe to the left uncovers the button instead of expanding the row.
    QWidget *second = row(1);
    QTest::mousePress(second, Qt::LeftButton, {}, QPoint(280, 20));
    QTest::mouseMove(second, QPoint(200, 21));
    QTest::mouseMove(second, QPoint(120, 22));
    QTest::mouseRelease(second, Qt::LeftButton, {}, QPoint(120, 22));
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->_uiTableView()->currentIndexPath().has_value());
    ASSERT_TRUE(uncovered(1));
    const QString name = row(1)->_uiLabelName()->text().section(u'(', 0, 0);
    EXPECT_EQ(storedGroups().size(), 2);
    QTest::mouseClick(row(1)->deleteButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    groupsRead(screen);
    EXPECT_EQ(storedGroups().size(), 1);
    EXPECT_FALSE(storedGroups().contains(name));
    EXPECT_EQ(screen->rowCount(), 1);
}

TEST_F(ContactGroups, DeletingTheLastGroupEmptiesTheCardsAndShowsTheHint)
{
    load({ { "alice", "同事" }, { "bob", "家人" } });
    auto *screen = new GroupManageViewController;
    show(screen);
    QCoreApplication::processEvents();
    renderWidget(host->window(), "group_manage");
    screen->onEditButtonClick();
    // Asked while the screen reads the groups again (as on its return from a picker): the deletion
    // waits for the read, which would otherwise bring the group back.
    screen->viewWillAppear(false);
    ASSERT_TRUE(screen->isLoadingGroups());
    screen->deleteRow(0);
    groupsRead(screen);
    EXPECT_EQ(storedGroups(), QStringList { "家人" });
    EXPECT_EQ(screen->rowCount(), 1);
    EXPECT_FALSE(card("alice").contains("CATEGORIES"));
    EXPECT_EQ(hint(screen), QString());
    screen->deleteRow(0);
    groupsRead(screen);
    EXPECT_TRUE(storedGroups().isEmpty());
    EXPECT_TRUE(list->groupKeyList().isEmpty());
    EXPECT_FALSE(card("bob").contains("CATEGORIES"));
    EXPECT_EQ(screen->rowCount(), 0);
    EXPECT_EQ(hint(screen), GroupManageViewController::kNoGroupsHint);
    EXPECT_TRUE(screen->navigationItem().rightItems.isEmpty());
    EXPECT_FALSE(screen->onEdit());
    QCoreApplication::processEvents();
    renderWidget(host->window(), "group_manage_empty");
}

// Each tick joins or leaves the group on the card there and then; the counts follow, never below 0.
TEST_F(ContactGroups, AChooserTickRewritesTheCardAtOnce)
{
    load({ { "alice", "同事" }, { "bob", "家人" } });
    const ContactInfoPtr alice = list->getContactInfoByRcdId(ids.value("alice"));
    auto *chooser = new ContactGroupManageViewController(alice->groupDateArray(), alice->rcdId());
    show(chooser);
    ASSERT_EQ(chooser->_uiTableView()->rowCount(), 2);
    EXPECT_FALSE(chooser->_uiAddGroupInfoView()->isVisibleTo(chooser));
    auto ticked = [&](int row) {
        auto *cell = qobject_cast<ContactGroupManageCell *>(chooser->_uiTableView()->rowAt(row));
        return cell && cell->imageIcon()->isVisibleTo(cell);
    };
    EXPECT_TRUE(ticked(0));
    EXPECT_FALSE(ticked(1));
    QCoreApplication::processEvents();
    renderWidget(host->window(), "contact_group_chooser");

    chooser->didSelectRow(1);
    EXPECT_TRUE(ticked(1));
    EXPECT_TRUE(card("alice").contains("CATEGORIES:同事,家人"));
    EXPECT_EQ(groupNamed(QStringLiteral("家人")).contactCount, 2);
    EXPECT_TRUE(
        alice->groupDateArray().contains(QString::number(groupNamed(QStringLiteral("家人")).groupID)));

    chooser->didSelectRow(0);
    EXPECT_FALSE(ticked(0));
    EXPECT_TRUE(card("alice").contains("CATEGORIES:家人"));
    EXPECT_FALSE(card("alice").contains("同事"));
    EXPECT_EQ(groupNamed(QStringLiteral("同事")).contactCount, 0);
    list->removeOneMemberOfSelf(alice->rcdId(), groupNamed(QStringLiteral("同事")).groupID);
    EXPECT_EQ(groupNamed(QStringLiteral("同事")).contactCount, 0);

    // A card the book can no longer write (gone behind its back): no tick, no count.
    QFile::remove(book.folder() + QStringLiteral("/alice.vcf"));
    chooser->didSelectRow(0);
    EXPECT_FALSE(ticked(0));
    EXPECT_EQ(groupNamed(QStringLiteral("同事")).contactCount, 0);
}

TEST_F(ContactGroups, WithoutGroupsTheChooserOffersTheManagementScreen)
{
    load({ { "alice", "" } });
    auto *chooser = new ContactGroupManageViewController({}, ids.value("alice"));
    show(chooser);
    EXPECT_EQ(chooser->_uiTableView()->rowCount(), 0);
    EXPECT_TRUE(chooser->_uiAddGroupInfoView()->isVisibleTo(chooser));
    chooser->addContactButtonClick();
    auto *manage = qobject_cast<GroupManageViewController *>(stack->topViewController());
    ASSERT_NE(manage, nullptr);
    groupsRead(manage);
    EXPECT_EQ(hint(manage), GroupManageViewController::kNoGroupsHint);
    // A group added there is offered, unticked, back in the chooser.
    manage->addGroupInfoClick();
    EXPECT_EQ(answerPrompt(manage, QStringLiteral("同学")), QString());
    groupsRead(manage);
    stack->popViewController(false);
    stack->popViewController(false);
    EXPECT_EQ(stack->topViewController(), chooser);
    EXPECT_EQ(chooser->_uiTableView()->rowCount(), 1);
    EXPECT_FALSE(chooser->_uiAddGroupInfoView()->isVisibleTo(chooser));
}

// The detail's "分组" row opens the chooser (the maker the app installs); a tick there shows in the row
// once back.
TEST_F(ContactGroups, TheDetailsGroupRowOpensTheChooserAndShowsItsTicksOnceBack)
{
    load({ { "alice", "同事" }, { "bob", "家人" } });
    ContactInfoHooks::instance().makeContactGroupManage
        = [](const QStringList &groupIds, int rcdId) -> ViewController * {
        return new ContactGroupManageViewController(groupIds, rcdId);
    };
    const ContactInfoPtr alice = list->getContactInfoByRcdId(ids.value("alice"));
    auto *detail = new ContactInfoView;
    detail->showContact(alice, QStringLiteral("alice"));
    show(detail);
    auto groupRow = [&]() -> ContactGroupCell * {
        for (auto *cell : detail->findChildren<ContactGroupCell *>()) {
            if (cell->property("groupRow").toInt() == 0 && cell->_lblName()->text() == QStringLiteral("分组"))
                return cell;
        }
        return nullptr;
    };
    ASSERT_NE(groupRow(), nullptr);
    EXPECT_EQ(groupRow()->_lblValue()->fullText().trimmed(), "同事");
    // A click on the row's text, as a user taps it.
    QTest::mouseClick(groupRow()->_lblValue(), Qt::LeftButton);
    QCoreApplication::processEvents();
    auto *chooser = qobject_cast<ContactGroupManageViewController *>(stack->topViewController());
    ASSERT_NE(chooser, nullptr);
    chooser->didSelectRow(1);
    chooser->goBack();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(stack->topViewController(), detail);
    ASSERT_NE(groupRow(), nullptr);
    EXPECT_EQ(groupRow()->_lblValue()->fullText().trimmed(), "同事 , 家人");
    EXPECT_TRUE(card("alice").contains("CATEGORIES:同事,家人"));
}
