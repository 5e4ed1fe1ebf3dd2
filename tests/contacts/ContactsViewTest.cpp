// The contacts tab over an address book held in memory: its sections, count, favourites, search and
// letter pop-up, the members row's red dots, and pictures of its states in build/renders/.
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "ContactsTab.h"
#include "OutsideBook.h"
#include "contacts/ContactsList.h"
#include "contacts/ContactsListModel.h"
#include "contacts/ContactsView.h"
#include "contacts/SelectContactsView.h"
#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "friends/FriendContactMapObj.h"
#include "models/FriendInfo.h"
#include "models/PhoneNumber2FriendInfoContactInfo.h"
#include "models/UserBaseInfo.h"
#include "platform/gui/FakeAddressBookStore.h"
#include "platform/NotificationCenter.h"
#include "platform/TimerSource.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/CustomSearchBar.h"
#include "ui/ImageButton.h"

namespace {

using platform::AddressBookPerson;
using platform::FakeAddressBookStore;

AddressBookPerson namedPerson(const QString &first, const QStringList &numbers)
{
    return contactstest::mobilePerson(first, numbers);
}

QStringList shownNamesOf(const QList<ContactInfoPtr> &list)
{
    QStringList names;
    for (const ContactInfoPtr &c : list)
        names.append(c->name());
    return names;
}

class ContactsViewTest : public ::testing::Test
{
protected:
    ~ContactsViewTest() override
    {
        if (clock)
            platform::TimerSource::setInstance(nullptr);
    }
    // A clock of the test's own, declared first so that it outlives the screen's timers.
    void useClockAt(const QDateTime &now)
    {
        clock = std::make_unique<platform::ManualTimerSource>();
        clock->advance(now.toMSecsSinceEpoch());
        platform::TimerSource::setInstance(clock.get());
    }

    std::unique_ptr<platform::ManualTimerSource> clock;
    // Loads the book, then builds the tab over it as the address book's call does.
    void open(const QList<AddressBookPerson> &persons, const QStringList &favouriteNames = {})
    {
        for (const AddressBookPerson &p : persons)
            ids.insert(p.firstName, book->addPerson(p));
        list = std::make_unique<ContactsList>(book);
        ASSERT_TRUE(list->waitForLoadAllDone(10000));
        QVariantMap collection;
        for (const QString &name : favouriteNames)
            collection.insert(QString::number(ids.value(name)), 1);
        if (!favouriteNames.isEmpty())
            UserInfoManager::sharedInstance()->setCollection(collection);
        view = std::make_unique<ContactsView>();
        view->loadViewIfNeeded();
        ASSERT_TRUE(contactstest::buildTab(*view));
        // Then the shell shows it as the contacts tab of the app's window.
        host = std::make_unique<HostedScreen>(view.get(), 1, HostedScreen::As::TabRoot);
    }

    std::shared_ptr<FakeAddressBookStore> book = std::make_shared<FakeAddressBookStore>();
    QHash<QString, int> ids;
    std::unique_ptr<ContactsList> list;
    // Before the tab: a test may delete the tab, which leaves the shell, and the shell goes after it.
    std::unique_ptr<HostedScreen> host;
    std::unique_ptr<ContactsView> view;
};

// A book whose load waits until the test lets it read.
class GatedStore : public FakeAddressBookStore
{
public:
    QList<AddressBookPerson> allPeople() const override
    {
        gate.acquire();
        gate.release();
        return FakeAddressBookStore::allPeople();
    }
    mutable QSemaphore gate;
};

// The tab made while the book still loads builds on the load's notice; meanwhile nothing on the GUI
// thread polls for it.
TEST_F(ContactsViewTest, TheTabMadeWhileTheBookLoadsBuildsOnTheLoadsNotice)
{
    useClockAt(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    auto gated = std::make_shared<GatedStore>();
    gated->addPerson(namedPerson("alice", { "13900000002" }));
    const auto open = qScopeGuard([&] { gated->gate.release(); });
    list = std::make_unique<ContactsList>(gated);
    view = std::make_unique<ContactsView>();
    view->loadViewIfNeeded();
    clock->advance(1000);
    QCoreApplication::processEvents();
    ASSERT_FALSE(list->isLoadAllDone());
    EXPECT_FALSE(view->isBuild());
    for (const QTimer *timer : view->findChildren<QTimer *>())
        EXPECT_FALSE(timer->isActive()) << timer->interval() << " ms";

    gated->gate.release();
    ASSERT_TRUE(testutil::waitUntil([&] { return view->isBuild() && !view->isBuildPending(); }));
    EXPECT_EQ(shownNamesOf(view->tableContents().value(QStringLiteral("A"))), QStringList { "alice" });
}

TEST_F(ContactsViewTest, EachContactStandsUnderTheLetterOfItsFirstCharacter)
{
    open({ namedPerson("张三", { "13800000001" }), namedPerson("alice", { "13900000002" }), namedPerson("123", { "10086" }),
        namedPerson("王五", { "1" }), namedPerson("王六", { "2" }), namedPerson("吴一", { "3" }), namedPerson("_x", { "4" }),
        namedPerson("Bob", { "5" }) });
    const auto contents = view->tableContents();
    struct Case
    {
        const char *key;
        QStringList names;
    };
    for (const Case &c : { Case { "Z", { "张三" } }, Case { "A", { "alice" } }, Case { "#", { "123", "_x" } },
             Case { "B", { "Bob" } } }) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(shownNamesOf(contents.value(QString::fromUtf8(c.key))), c.names);
    }
    // Two names beginning with 王 give one entry; the order is that of first appearance.
    EXPECT_EQ(view->tableFirstLetterContents().value("W"), (QStringList { "王", "吴" }));
    // The members row alone under the first key, never counted.
    ASSERT_EQ(contents.value(view->keys().first()).size(), 1);
    EXPECT_TRUE(ContactsView::isMembersRow(contents.value(view->keys().first()).first()));
    EXPECT_EQ(view->getContctCount(), 8);
    EXPECT_EQ(view->searchBar()->placeholderText(), "共8个联系人");
    EXPECT_EQ(view->keys().size(), 29);
}

TEST_F(ContactsViewTest, AFavouriteIsCountedOnceFoundTwiceAndNeverAddedTwice)
{
    open({ namedPerson("alice", { "13800000001" }), namedPerson("bob", { "13900000002" }) }, { "alice" });
    EXPECT_EQ(shownNamesOf(view->tableContents().value("★")), QStringList { "alice" });
    EXPECT_EQ(view->getContctCount(), 2);
    view->mySearchAction("ALI");
    EXPECT_EQ(shownNamesOf(view->searchResults()), (QStringList { "alice", "alice" }));

    view->buildTableContentsCollection(ids.value("alice"), false);
    view->buildTableContentsCollection(ids.value("bob"), false);
    EXPECT_EQ(shownNamesOf(view->tableContents().value("★")), (QStringList { "bob", "alice" }));
    view->buildTableContentsCollection(ids.value("alice"), true);
    EXPECT_EQ(shownNamesOf(view->groupDictionary().value("★")), QStringList { "bob" });
    // A favourite whose namedPerson is gone adds nothing.
    view->buildTableContentsCollection(99999, false);
    EXPECT_EQ(view->tableContents().value("★").size(), 1);
}

// Names in either case, numbers by any part; the members row never, an ordinary namedPerson with its record
// id always.
TEST_F(ContactsViewTest, TheSearchMatchesNamesAndNumbersButNeverTheMembersRow)
{
    auto make = [](const QString &name, qint32 id, const QStringList &numbers) {
        auto c = std::make_shared<ContactInfo>();
        c->setName(name);
        c->setRcdId(id);
        c->setNumList(numbers);
        return c;
    };
    QHash<QString, QList<ContactInfoPtr>> contents;
    contents.insert("{search}", { make("Voxlin好友", 1, {}) });
    contents.insert("A", { make("Alice", 7, { "13812345678" }), make("Voxlin好友", 8, { "555" }) });
    contents.insert("B", { make("bob", 1, { "0201381" }) });
    struct Case
    {
        const char *text;
        QStringList found;
    };
    for (const Case &c : { Case { "138", { "Alice", "bob" } }, Case { "aLiCe", { "Alice" } },
             Case { "voxlin", { "Voxlin好友" } }, Case { "zzz", {} } }) {
        SCOPED_TRACE(c.text);
        QList<ContactInfoPtr> found;
        ContactsView::getSearchResult(contents, QString::fromUtf8(c.text), found);
        QStringList names = shownNamesOf(found);
        names.sort();
        EXPECT_EQ(names, c.found);
        for (const ContactInfoPtr &f : found)
            EXPECT_FALSE(ContactsView::isMembersRow(f));
    }
}

// The window turning active with the tab shown (at start, back from another program or a prompt) hands
// its focus around, which must not start a search; a tap on the bar does.
TEST_F(ContactsViewTest, OnlyATapOnTheBarStartsTheSearch)
{
    open({ namedPerson("alice", { "13800000001" }) });
    SearchLetterIndex *search = view->searchIndex();
    EXPECT_FALSE(search->searchBarFocused()) << "at start";
    QWidget other;
    other.show();
    other.activateWindow();
    HostedScreen::settle();
    host->window()->activateWindow();
    HostedScreen::settle();
    ASSERT_EQ(QApplication::activeWindow(), host->window());
    EXPECT_FALSE(search->searchBarFocused()) << "back from another window";
    EXPECT_FALSE(view->indexBar()->titles().isEmpty());
    QTest::mouseClick(view->searchBar(), Qt::LeftButton);
    HostedScreen::settle();
    EXPECT_TRUE(search->searchBarFocused());
}

TEST_F(ContactsViewTest, TheSearchBarMovesThroughItsStates)
{
    open({ namedPerson("alice", { "13800000001" }), namedPerson("bob", { "13900000002" }) });
    SearchLetterIndex *search = view->searchIndex();
    ASSERT_FALSE(view->indexBar()->titles().isEmpty());
    renderWidget(view.get(), "contacts_tab_search_idle");

    search->searchBarTextDidBeginEditing();
    EXPECT_TRUE(search->searchBarFocused());
    EXPECT_FALSE(search->maskView()->isHidden());
    EXPECT_TRUE(view->indexBar()->titles().isEmpty());
    renderWidget(view.get(), "contacts_tab_search_focused");

    view->searchBar()->setText("bo");
    search->searchBarTextDidChange("bo");
    EXPECT_TRUE(search->showSearch());
    EXPECT_TRUE(search->maskView()->isHidden());
    EXPECT_EQ(view->rowCount(), 1);
    renderWidget(view.get(), "contacts_tab_search_results");

    view->searchBar()->setText("qq");
    search->searchBarTextDidChange("qq");
    EXPECT_EQ(search->noResultLabel()->text(), "无结果");

    EXPECT_FALSE(search->maskView()->isHidden());
    EXPECT_EQ(view->rowCount(), 0);
    renderWidget(view.get(), "contacts_tab_search_no_result");

    // The search button with no match: the alert names the text between double quotes.
    search->searchBarSearchButtonClicked();
    const QList<AlertView *> alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first()->message(), "未找到于\"qq\"相关的记录");
    EXPECT_EQ(alerts.first()->buttonTitleAtIndex(0), "确定");
    alerts.first()->dismissWithClickedButtonIndex(0);

    view->searchBar()->setText("");
    search->searchBarTextDidChange("");
    EXPECT_FALSE(search->showSearch());
    EXPECT_FALSE(search->maskView()->isHidden());
    EXPECT_TRUE(view->indexBar()->titles().isEmpty());

    search->searchBarCancelButtonClicked();
    EXPECT_FALSE(search->searchBarFocused());
    EXPECT_TRUE(search->maskView()->isHidden());
    EXPECT_EQ(view->indexBar()->titles(), view->keys());
    EXPECT_EQ(view->searchBar()->placeholderText(), "共2个联系人");

    // Cancelled with text in it, the bar is emptied and its clear button fades with the text.
    const QList<QToolButton *> clear = view->searchBar()->findChildren<QToolButton *>();
    ASSERT_EQ(clear.size(), 1);
    view->searchBar()->setText("bo");
    search->searchBarTextDidChange("bo");
    ASSERT_TRUE(testutil::waitUntil([&] { return clear.first()->property("opacity").toReal() == 1.0; }));
    search->searchBarCancelButtonClicked();
    EXPECT_TRUE(view->searchBar()->text().isEmpty());
    EXPECT_TRUE(testutil::waitUntil([&] { return clear.first()->property("opacity").toReal() == 0.0; }))
        << clear.first()->property("opacity").toReal();
}

TEST_F(ContactsViewTest, TheLetterPopUpListsFirstCharactersUpwardsAndScrollsToThem)
{
    QList<AddressBookPerson> persons;
    for (int i = 0; i < 12; ++i)
        persons.append(namedPerson(QStringLiteral("王%1").arg(i), { QString::number(i) }));
    persons.append(namedPerson("吴一", { "99" }));
    persons.append(namedPerson("马八", { "98" }));
    open(persons);
    SearchLetterIndex *search = view->searchIndex();
    const int w = int(view->keys().indexOf("W"));
    ASSERT_EQ(search->sectionForSectionIndexTitle(view->keys(), w), w);
    QList<QPushButton *> buttons = search->characterButtons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons.at(0)->text(), "吴");
    EXPECT_EQ(buttons.at(1)->text(), "王");
    EXPECT_EQ(search->headerButton()->text(), "W");
    renderWidget(view.get(), "contacts_tab_letter_popup");

    buttons.at(1)->click();
    const int firstWang = [&] {
        for (int i = 0; i < view->rowCount(); ++i)
            if (view->rowContact(i) && view->rowContact(i)->name() == "王0")
                return i;
        return -1;
    }();
    ASSERT_GE(firstWang, 0);
    EXPECT_EQ(view->tableView()->verticalScrollBar()->value(),
        qMin(view->rowTop(firstWang), view->tableView()->verticalScrollBar()->maximum()));

    // The magnifier goes to the top and names no section; a letter without persons shows nothing.
    EXPECT_EQ(search->sectionForSectionIndexTitle(view->keys(), 0), std::nullopt);
    EXPECT_EQ(view->tableView()->verticalScrollBar()->value(), 0);
    search->sectionForSectionIndexTitle(view->keys(), int(view->keys().indexOf("Q")));
    EXPECT_TRUE(search->characterButtons().isEmpty());
    EXPECT_TRUE(search->firstLetterView()->isHidden());
}

// A test owner with as many first characters as asked, for the column's geometry.
class CharactersOwner : public SearchLetterIndexOwner
{
public:
    QString searchCountPlaceholder() const override { return {}; }
    bool searchRun(const QString &) override { return false; }
    void searchClearResults() override { }
    void searchReloadList() override { }
    void searchSetListScrollEnabled(bool) override { }
    void searchScrollListToTop() override { }
    bool searchIndexAllowed() const override { return true; }
    QStringList searchFirstCharacters(const QString &) const override { return characters; }
    bool searchScrollToFirstCharacter(const QString &, int, const QString &) override { return false; }
    QStringList characters;
};

TEST(SearchLetterIndexPopUp, TheColumnScrollsPastItsHeightLimit)
{
    struct Case
    {
        int characters;
        bool tall;
        int height;
        bool scrolls;
    };
    for (const Case c : { Case { 5, false, 230, false }, Case { 6, false, 255, true },
             Case { 7, true, 322, false }, Case { 8, true, 347, true } }) {
        SCOPED_TRACE(c.characters);
        QWidget screen;
        screen.resize(320, c.tall ? 548 : 460);
        CustomSearchBar bar(&screen);
        CharactersOwner owner;
        for (int i = 0; i < c.characters; ++i)
            owner.characters.append(QString(QChar(u'甲' + i)));
        SearchLetterIndex index(&screen, &bar, &owner);
        index.setTallScreen(c.tall);
        index.changeFirstLetterView("J", 11);
        EXPECT_EQ(index.firstLetterView()->height(), c.height);
        EXPECT_EQ(index.firstLetterView()->widget()->height(), 46 * c.characters);
        EXPECT_EQ(index.endImage()->property("scrolls").toBool(), c.scrolls);
        EXPECT_EQ(index.endImage()->height(), c.scrolls ? 20 : 3);
        // A column that scrolls shows its bar beside the characters, not over their right part.
        screen.show();
        QCoreApplication::processEvents();
        const int room = index.firstLetterView()->viewport()->width();
        for (const QPushButton *character : index.firstLetterView()->widget()->findChildren<QPushButton *>())
            EXPECT_LE(character->geometry().right(), room - 1) << character->text().toStdString();
        renderWidget(&screen, QStringLiteral("letter_popup_%1").arg(c.height));
    }
}

TEST_F(ContactsViewTest, TheMembersRowShowsItsMarkOnlyForFlagOneAndOpeningItClearsBoth)
{
    struct Case
    {
        int flag;
        bool shown;
    };
    for (const Case c : { Case { 0, false }, Case { 1, true }, Case { 2, false } }) {
        SCOPED_TRACE(c.flag);
        UserInfoManager::sharedInstance()->saveContactRedDotIcon(c.flag);
        ContactsView tab;
        tab.resize(320, 460);
        tab.loadViewIfNeeded();
        ASSERT_TRUE(contactstest::buildTab(tab));
        const auto members = tab.paintedRow(0);
        ASSERT_TRUE(members);
        EXPECT_EQ(members->name.text, ContactsView::kMembersName);
        EXPECT_EQ(members->badge.shown(), c.shown);
    }
    UserInfoManager *store = UserInfoManager::sharedInstance();
    store->saveContactRedDotIcon(1);
    store->saveBirthdayRedDotIcon(1);
    open({});
    renderWidget(view.get(), "contacts_tab_empty");
    EXPECT_EQ(view->getContctCount(), 0);
    EXPECT_TRUE(view->indexBar()->titles().isEmpty());
    EXPECT_EQ(view->searchBar()->placeholderText(), "共0个联系人");
    // A click on the members row, where the list draws it.
    view->show();
    const QRect members = view->rowRect(0);
    ASSERT_TRUE(view->tableView()->viewport()->rect().contains(members));
    QTest::mouseClick(view->tableView()->viewport(), Qt::LeftButton, {}, members.center());
    EXPECT_EQ(store->getContactRedDotIcon(), 0);
    EXPECT_EQ(store->getBirthdayRedDotIcon(), 0);
    EXPECT_EQ(store->defaultsValue("HadReadBirthdayFriend").toString(), "1");
}

// A friend's row: member mark, the card's name, the signature under the name,
// and the cake by the friend's birthday.
TEST_F(ContactsViewTest, AFriendRowShowsMarkNameSignatureAndCake)
{
    const testutil::NoonClock clock;
    const QDate today = clock.today();
    auto friendWith = [](const QString &number, const QString &nickname, const QString &signature,
                          const QString &birthday) {
        auto profile = std::make_shared<UserBaseInfo>();
        profile->setPhoneNum(number);
        profile->setNickname(nickname);
        profile->setSignature(signature);
        profile->setBirthday(birthday);
        auto info = std::make_shared<FriendInfo>();
        info->setUserBaseInfo(profile);
        auto entry = std::make_shared<PhoneNumber2FriendInfoContactInfo>();
        entry->setFriendInfo(info);
        FriendContactMapObj::instance()->setData(entry, number);
    };
    friendWith("13800000002", "小明", "在路上", today.toString("yyyy-MM-dd"));
    friendWith("13800000003", "", "", today.addDays(3).toString("yyyy-MM-dd"));
    open({ namedPerson("alice", { "13800000001", "13800000002" }), namedPerson("bob", { "13800000003" }),
             namedPerson("carol", { "13800000004" }) },
        { "bob" });
    // What each row's cell shows as it is painted (the one cell is filled again for every row).
    struct Painted
    {
        bool mark = false;
        QString name;
        QString signature;
        bool signatureShown = false;
        bool cake = false;
        bool userNamed = false;
    };
    QHash<QString, Painted> cells;
    for (int i = 0; i < view->rowCount(); ++i) {
        const ContactInfoPtr contact = view->rowContact(i);
        if (const auto row = view->paintedRow(i); row && contact && !ContactsView::isMembersRow(contact))
            cells.insert(contact->name(),
                { row->mark.shown(), row->name.text, row->signature.text, row->signature.shown(),
                    row->cake.shown(), contact->userHaveSetUserName() });
    }
    ASSERT_EQ(cells.size(), 3);
    EXPECT_TRUE(cells.value("alice").mark);
    // The card's own name stands before the friend's nickname.
    ASSERT_TRUE(cells.value("alice").userNamed);
    EXPECT_EQ(cells.value("alice").name, "alice");
    EXPECT_EQ(cells.value("alice").signature, "在路上");
    EXPECT_TRUE(cells.value("alice").cake);
    EXPECT_EQ(cells.value("bob").name, "bob");
    EXPECT_FALSE(cells.value("bob").signatureShown);
    EXPECT_FALSE(cells.value("carol").mark);
    EXPECT_FALSE(cells.value("carol").cake);
    // Each row's picture (36 high, 9 from its top) and its lines of text are painted inside its own
    // slot, whether it shows one line or two, a mark or a cake.
    const QImage painted = paintedImage(view->tableView()->viewport());
    struct Part
    {
        const char *what;
        int left;
        int right;
        int minHeight;
    };
    for (int i = 0; i < view->rowCount(); ++i) {
        const QRect slot = view->rowRect(i);
        ASSERT_TRUE(painted.rect().contains(slot)) << i;
        for (const Part part : { Part { "picture", 10, 46, 30 }, Part { "text", 51, 235, 10 } })
            EXPECT_EQ(misplacedInk(painted, slot, part.left, part.right, part.minHeight), "")
                << part.what << " of row " << i;
    }
    renderWidget(view.get(), "contacts_tab_birthdays_favourites");
}

// The tab is made before it stands in its window: the mask and its "无结果" follow the size it gets there.
TEST_F(ContactsViewTest, TheNoResultNoticeIsCentredInTheSizeTheTabGets)
{
    book->addPerson(namedPerson("alice", { "13800000001" }));
    list = std::make_unique<ContactsList>(book);
    ASSERT_TRUE(list->waitForLoadAllDone(10000));
    view = std::make_unique<ContactsView>();
    view->loadViewIfNeeded();
    ASSERT_TRUE(contactstest::buildTab(*view));
    host = std::make_unique<HostedScreen>(view.get(), 1, HostedScreen::As::TabRoot);
    ContactsView *tab = view.get();
    SearchLetterIndex *search = tab->searchIndex();
    search->searchBarTextDidBeginEditing();
    tab->searchBar()->setText("qq");
    search->searchBarTextDidChange("qq");
    ASSERT_TRUE(search->noResultLabel()->isVisible());
    // The mask covers the list from under the search bar to the tab's bottom edge, never past it.
    const QRect mask = search->maskView()->geometry();
    EXPECT_TRUE(tab->rect().contains(mask)) << mask.y() << "+" << mask.height();
    EXPECT_EQ(mask.width(), tab->width());
    EXPECT_EQ(mask.bottom(), tab->rect().bottom());
    EXPECT_GE(mask.top(), tab->searchBar()->mapTo(tab, QPoint(0, tab->searchBar()->height())).y());
    const QRect label = search->noResultLabel()->geometry();
    EXPECT_EQ(label.center().x(), search->maskView()->rect().center().x());
    EXPECT_TRUE(search->maskView()->rect().contains(label));
}

// The table paints its rows: the same widgets stand under it for three persons as for three hundred,
// and scrolling to the end draws the last namedPerson's row in sight.
TEST_F(ContactsViewTest, TheTableHoldsNoWidgetPerRow)
{
    const auto widgetsWith = [this](int persons) {
        view.reset();
        list.reset();
        book = std::make_shared<FakeAddressBookStore>();
        ids.clear();
        QList<AddressBookPerson> all;
        for (int i = 0; i < persons; ++i)
            all.append(namedPerson(QStringLiteral("p%1").arg(i, 3, 10, QChar('0')),
                { QStringLiteral("1380000%1").arg(i, 4, 10, QChar('0')) }));
        open(all);
        view->show();
        QCoreApplication::processEvents();
        return view->findChildren<QWidget *>().size();
    };
    const qsizetype few = widgetsWith(3);
    EXPECT_EQ(widgetsWith(300), few);
    ASSERT_EQ(view->rowCount(), 301);
    QScrollBar *bar = view->tableView()->verticalScrollBar();
    bar->setValue(bar->maximum());
    const QRect last = view->rowRect(300);
    EXPECT_TRUE(view->tableView()->viewport()->rect().contains(last));
    EXPECT_EQ(view->rowContact(300)->name(), "p299");
}

// The build asked from another thread lands in the lists only on the GUI thread.
TEST_F(ContactsViewTest, ABuildFromAnotherThreadSwapsItsListsInOnTheGuiThread)
{
    open({ namedPerson("alice", { "1" }) });
    const int bob = book->addPerson(namedPerson("bob", { "2" }));
    list->addOrUpdateContactArraysToTheDic({ bob });
    std::thread worker([&] { view->buildTableContents(true); });
    worker.join();
    // Not yet: the new lists wait for the GUI thread's turn.
    EXPECT_TRUE(view->tableContents().value("B").isEmpty());
    EXPECT_TRUE(testutil::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return view->tableContents().value("B").size() == 1;
        },
        5000));
}

// One person added, renamed or deleted moves only that person's rows (and a header its section gains or
// loses): the other rows stay where the view has them, the list is never reset and its scroll stays.
TEST_F(ContactsViewTest, OneEditMovesOnlyItsOwnRowsAndKeepsTheScroll)
{
    QList<AddressBookPerson> persons;
    for (const char *letter : { "a", "m", "z" }) {
        for (int i = 0; i < 15; ++i)
            persons.append(namedPerson(QStringLiteral("%1%2").arg(letter).arg(i, 2, 10, QChar(u'0')),
                { QStringLiteral("1380000%1").arg(persons.size(), 4, 10, QChar(u'0')) }));
    }
    open(persons);
    ContactsListModel *model = view->rowModel();
    QScrollBar *scroll = view->tableView()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 400);
    scroll->setValue(400);
    struct Case
    {
        const char *edit;
        std::function<void()> apply;
        int inserted;
        int removed;
    };
    auto rename = [this](const QString &from, const QString &to) {
        AddressBookPerson person = *book->personWithId(ids.value(from));
        person.firstName = to;
        ASSERT_TRUE(book->editPerson(*book->personWithId(person.recordId), person));
        list->addOrUpdateContactArraysToTheDic({ ids.value(from) });
    };
    auto add = [this](const char *name) {
        list->addOrUpdateContactArraysToTheDic({ book->addPerson(namedPerson(name, { "1" })) });
    };
    const Case cases[] = {
        { "added to its letter", [&] { add("a99"); }, 1, 0 },
        { "added under a new letter", [&] { add("b01"); }, 2, 0 },
        { "renamed to another letter", [&] { rename("m05", "c05"); }, 2, 1 },
        { "deleted", [this] { list->deleteOneContact(ids.value("m06")); }, 0, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edit);
        // The last person, below every edit: the view keeps it the same person however rows above move.
        const QPersistentModelIndex last = model->index(model->rowCount() - 2);
        const ContactInfoPtr lastContact = model->row(last.row()).contact;
        ASSERT_TRUE(lastContact);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(model, &QAbstractItemModel::rowsRemoved);
        c.apply();
        ASSERT_TRUE(contactstest::buildTab(*view));
        EXPECT_EQ(resets.count(), 0);
        int inserted = 0;
        int removed = 0;
        for (const QList<QVariant> &signal : inserts)
            inserted += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        for (const QList<QVariant> &signal : removes)
            removed += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        EXPECT_EQ(inserted, c.inserted);
        EXPECT_EQ(removed, c.removed);
        ASSERT_TRUE(last.isValid());
        EXPECT_EQ(model->row(last.row()).contact, lastContact);
        EXPECT_EQ(scroll->value(), 400);
    }
    QStringList shown;
    for (int i = 0; i < view->rowCount(); ++i)
        shown.append(view->rowContact(i)->name());
    EXPECT_TRUE(shown.contains("c05") && shown.contains("b01") && shown.contains("a99"));
    EXPECT_FALSE(shown.contains("m05") || shown.contains("m06"));
}

// Builds asked in a burst hand over only the latest: an older build that comes back after a newer one
// was asked is dropped, so a person deleted meanwhile never shows, not even for a moment.
TEST_F(ContactsViewTest, AnOlderBuildNeverShowsOverANewerOne)
{
    open({ namedPerson("alice", { "1" }) });
    const int carl = book->addPerson(namedPerson("carl", { "3" }));
    list->addOrUpdateContactArraysToTheDic({ carl });
    QSignalSpy inserts(view->rowModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(view->rowModel(), &QAbstractItemModel::modelReset);
    view->buildTableContents(true);
    list->deleteOneContact(carl);
    ASSERT_TRUE(contactstest::buildTab(*view));
    EXPECT_EQ(inserts.count(), 0);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(view->tableContents().value("C").isEmpty());
}

// The search compares what the last build read of each person: a name changed since is found by its new
// name once the tab was rebuilt, and no longer by the old one.
TEST_F(ContactsViewTest, TheSearchFollowsANameChangedSinceTheLastBuild)
{
    open({ namedPerson("alice", { "13800000001" }), namedPerson("bob", { "13900000002" }) });
    view->mySearchAction("ali");
    EXPECT_EQ(shownNamesOf(view->searchResults()), QStringList { "alice" });
    AddressBookPerson person = *book->personWithId(ids.value("alice"));
    person.firstName = "carol";
    ASSERT_TRUE(book->editPerson(*book->personWithId(person.recordId), person));
    list->addOrUpdateContactArraysToTheDic({ ids.value("alice") });
    ASSERT_TRUE(contactstest::buildTab(*view));
    view->mySearchAction("ali");
    EXPECT_TRUE(view->searchResults().isEmpty());
    view->mySearchAction("CAR");
    EXPECT_EQ(shownNamesOf(view->searchResults()), QStringList { "carol" });
    view->mySearchAction("1390");
    EXPECT_EQ(shownNamesOf(view->searchResults()), QStringList { "bob" });
}

// The birthday notices: a friend's birthday today sets the dot and marks it a friend's; another day
// changes nothing. A namedPerson's own birthday counts only for a friend without one, and today marks it a
// namedPerson's.
TEST_F(ContactsViewTest, BirthdayNoticesSetTheRedDotByTheirRules)
{
    useClockAt(QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
    auto profile = std::make_shared<UserBaseInfo>();
    auto info = std::make_shared<FriendInfo>();
    info->setUserBaseInfo(profile);
    auto entry = std::make_shared<PhoneNumber2FriendInfoContactInfo>();
    entry->setFriendInfo(info);
    FriendContactMapObj::instance()->setData(entry, "13800000001");
    AddressBookPerson today = namedPerson("alice", { "13800000001" });
    today.birthday = QDate(1990, 6, 15);
    AddressBookPerson later = namedPerson("bob", { "13800000001" });
    later.birthday = QDate(1990, 6, 18);
    open({ today, later });
    UserInfoManager *store = UserInfoManager::sharedInstance();
    auto post = [](const char *name, const QVariant &object) {
        platform::NotificationCenter::defaultCenter()->postNotification(QString::fromLatin1(name), object);
        QCoreApplication::processEvents();
    };
    struct Case
    {
        const char *notice;
        QVariant object;
        const char *hadReadBefore;
        int dot;
        const char *hadReadAfter;
    };
    for (const Case &c : {
             Case { "nfAddOrModifyFriendForBirthdayRedDot", "1990-06-16", "1", 0, "1" },
             Case { "nfAddOrModifyFriendForBirthdayRedDot", "1990-06-15", "1", 1, "2" },
             Case { "nfAddOrModifyContactForBirthdayRedDot", ids.value("alice"), "1", 1, "0" },
             Case { "nfAddOrModifyContactForBirthdayRedDot", ids.value("bob"), "2", 1, "2" },
             Case { "nfAddOrModifyContactForBirthdayRedDot", ids.value("bob"), "0", 0, "0" },
         }) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2 %3").arg(c.notice, c.object.toString(), c.hadReadBefore).toStdString());
        store->saveBirthdayRedDotIcon(0);
        store->setDefaultsValue("HadReadBirthdayFriend", QString::fromLatin1(c.hadReadBefore));
        post(c.notice, c.object);
        EXPECT_EQ(store->getBirthdayRedDotIcon(), c.dot);
        EXPECT_EQ(
            store->defaultsValue("HadReadBirthdayFriend").toString(), QString::fromLatin1(c.hadReadAfter));
    }
    // A friend with a birthday of its own: the namedPerson's edit changes nothing.
    profile->setBirthday("1990-01-01");
    store->saveBirthdayRedDotIcon(0);
    post("nfAddOrModifyContactForBirthdayRedDot", ids.value("alice"));
    EXPECT_EQ(store->getBirthdayRedDotIcon(), 0);
}

// The "more" button and its sheet follow the view shown; the filters without a group of their own have
// neither, and the members view has the button only with the show-me flag.
TEST(ContactsViewBar, TheMoreButtonAndItsSheetFollowTheViewShown)
{
    struct Case
    {
        const char *title;
        bool shownWithoutShowMe, shownWithShowMe;
        QStringList entries;
    };
    const QStringList addAndSms { "添加联系人", "群发短信" };
    for (const Case &c : {
             Case { "全部联系人", true, true, addAndSms },
             Case { "", true, true, addAndSms },
             Case { "未分组", false, false, addAndSms },
             Case { "城市分组", false, false, {} },
             Case { "最近添加", false, false, {} },
             Case { "深圳", false, false, {} },
             Case { "Voxlin好友", false, true, { "邀请好友", "群发短信" } },
             Case { "同事", true, true, { "群发短信", "群组成员管理" } },
         }) {
        SCOPED_TRACE(c.title);
        const QString title = QString::fromUtf8(c.title);
        EXPECT_EQ(ContactsView::rightButtonShown(title, "深圳", false), c.shownWithoutShowMe);
        EXPECT_EQ(ContactsView::rightButtonShown(title, "深圳", true), c.shownWithShowMe);
        EXPECT_EQ(ContactsView::actionSheetEntries(title, "深圳"), c.entries);
    }
    // A group that happens to share the current city's name only while no city is shown.
    EXPECT_TRUE(ContactsView::rightButtonShown("深圳", QString(), false));
}

// In the app: the share button opens the share page; the sheet's bulk SMS opens the picker over every
// namedPerson, none chosen beforehand; a city view drops the button.
TEST_F(ContactsViewTest, TheBarButtonsOpenTheSharePageAndTheBulkSmsPicker)
{
    UserInfoManager::sharedInstance()->setShowMeFlag(1);
    int shares = 0;
    ContactsViewHooks::instance().shareViewController = [&shares] {
        ++shares;
        return new ViewController(QStringLiteral("ShareViewController2"));
    };
    open({ namedPerson("alice", { "13800000001" }), namedPerson("bob", { "13900000002" }) });
    list->contactsDic().value(QString::number(ids.value("alice")))->setSelected(true);
    // The window's stack owns the tab.
    ContactsView *root = view.release();
    NavigationController &window = *host->stack();

    ASSERT_EQ(root->navigationItem().leftItems.size(), 1);
    auto *share = qobject_cast<ImageButton *>(root->navigationItem().leftItems.first().data());
    ASSERT_NE(share, nullptr);
    share->click();
    EXPECT_EQ(shares, 1);
    ASSERT_TRUE(
        testutil::waitUntil([&] { return window.topViewController()->nibName() == "ShareViewController2"; }));
    window.popViewController(false);
    ASSERT_TRUE(testutil::waitUntil([&] { return window.topViewController() == root; }));

    ASSERT_EQ(root->navigationItem().rightItems.size(), 1);
    qobject_cast<ImageButton *>(root->navigationItem().rightItems.first().data())->click();
    ActionSheet *sheet = root->actionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(renderWidget(host->window(), "contacts_tab_more_sheet"));
    ASSERT_EQ(sheet->buttonAtIndex(1)->text(), "群发短信");
    sheet->buttonAtIndex(1)->click();
    ASSERT_TRUE(
        testutil::waitUntil([&] { return window.topViewController()->nibName() == "SelectContactsView"; }));
    auto *picker = qobject_cast<SelectContactsView *>(window.topViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->selectContactsMode(), SelectContactsView::BulkSms);
    EXPECT_EQ(shownNamesOf(picker->contactArray()), (QStringList { "alice", "bob" }));
    for (const ContactInfoPtr &c : picker->contactArray())
        EXPECT_FALSE(c->selected());
    window.popViewController(false);
    ASSERT_TRUE(testutil::waitUntil([&] { return window.topViewController() == root; }));

    // A theme change makes the bar again from the current flags.
    UserInfoManager::sharedInstance()->setShowMeFlag(0);
    platform::NotificationCenter::defaultCenter()->postNotification("nfThemePackChange004");
    ASSERT_TRUE(testutil::waitUntil([&] { return root->navigationItem().leftItems.isEmpty(); }));
    EXPECT_EQ(root->navigationItem().rightItems.size(), 1);

    root->setContactsCityStr("深圳");
    EXPECT_TRUE(root->navigationItem().rightItems.isEmpty());
    ContactsViewHooks::instance().shareViewController = nullptr;
}

// Scrolling down through the results puts the keyboard away; at the top it stays.
TEST_F(ContactsViewTest, ScrollingTheResultsHidesTheKeyboard)
{
    QList<AddressBookPerson> persons;
    for (int i = 0; i < 20; ++i)
        persons.append(namedPerson(
            QStringLiteral("anna%1").arg(i), { QStringLiteral("1380000%1").arg(i, 4, 10, QChar('0')) }));
    open(persons);
    view->show();
    view->searchIndex()->searchBarTextDidBeginEditing();
    view->searchBar()->setText("anna");
    view->searchIndex()->searchBarTextDidChange("anna");
    ASSERT_TRUE(view->searchIndex()->showSearch());
    ASSERT_GT(view->rowCount(), 10);
    view->searchIndex()->searchBarTextDidBeginEditing();
    ASSERT_TRUE(view->searchIndex()->searchBarFocused());
    QScrollBar *bar = view->tableView()->verticalScrollBar();
    bar->setValue(0);
    EXPECT_TRUE(view->searchIndex()->searchBarFocused());
    ASSERT_TRUE(testutil::waitUntil([bar] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    EXPECT_FALSE(view->searchIndex()->searchBarFocused());
}

// An empty members view and an empty group each get their notice; the fixed views none, and a view with
// contacts neither.
TEST_F(ContactsViewTest, AnEmptyMembersViewOrGroupShowsItsNotice)
{
    open({});
    view->show();
    struct Case
    {
        const char *title;
        bool noFriend, addGroup;
    };
    for (const Case &c : { Case { "Voxlin好友", true, false }, Case { "同事", false, true },
             Case { "全部联系人", false, false }, Case { "最近添加", false, false } }) {
        SCOPED_TRACE(c.title);
        view->setCurrentTitle(QString::fromUtf8(c.title));
        view->rloadTable();
        const auto shown = [](QLabel *notice) { return notice && notice->isVisible(); };
        EXPECT_EQ(shown(view->noFriendInfoView()), c.noFriend);
        EXPECT_EQ(shown(view->addGroupInfoView()), c.addGroup);
        if (c.noFriend)
            EXPECT_TRUE(renderWidget(view.get(), "contacts_tab_members_empty"));
    }
    // The same group name with contacts shown: no notice.
    view.reset();
    open({ namedPerson("alice", { "13800000001" }) });
    view->show();
    view->setCurrentTitle("同事");
    view->rloadTable();
    EXPECT_FALSE(view->addGroupInfoView() && view->addGroupInfoView()->isVisible());
}

// Without access to the address book the notice stays in sight and no index is offered; granted, the
// notice goes when the tab shows again.
TEST_F(ContactsViewTest, WithoutAccessTheNoticeStaysAndNoIndexIsOffered)
{
    book->setAccess(platform::AddressBookStore::Access::Denied);
    open({});
    view->show();
    ASSERT_NE(view->accessNotice(), nullptr);
    EXPECT_TRUE(view->accessNotice()->isVisible());
    EXPECT_TRUE(view->indexBar()->titles().isEmpty());
    EXPECT_TRUE(renderWidget(view.get(), "contacts_tab_no_access"));

    book->setAccess(platform::AddressBookStore::Access::Authorized);
    book->addPerson(namedPerson("alice", { "13800000001" }));
    view->viewWillAppear(false);
    EXPECT_FALSE(view->accessNotice()->isVisible());

    // The tab is made at start-up, before the book knows its access: the build after the load looks
    // again.
    book->setAccess(platform::AddressBookStore::Access::Denied);
    view->viewWillAppear(false);
    ASSERT_TRUE(view->accessNotice()->isVisible());
    book->setAccess(platform::AddressBookStore::Access::Authorized);
    ASSERT_TRUE(contactstest::buildTab(*view));
    EXPECT_FALSE(view->accessNotice()->isVisible());
    for (QLabel *label : view->findChildren<QLabel *>())
        EXPECT_FALSE(label->isVisible() && label->text().contains(QStringLiteral("通讯录")))
            << "no part of the notice stays: " << label->objectName().toStdString() << " "
            << label->geometry().x() << "," << label->geometry().y();
}

// The pop-up stays four seconds after the last touch on it, and goes at once when the list is dragged.
TEST(SearchLetterIndexPopUp, ItHidesFourSecondsAfterTheLastTouch)
{
    platform::ManualTimerSource clock;
    platform::TimerSource::setInstance(&clock);
    QWidget screen;
    screen.resize(320, 460);
    CustomSearchBar bar(&screen);
    CharactersOwner owner;
    owner.characters = QStringList { "王", "吴" };
    SearchLetterIndex index(&screen, &bar, &owner);
    index.changeFirstLetterView("W", 24);
    clock.advance(3000);
    index.columnWillBeginDragging();
    clock.advance(3999);
    EXPECT_FALSE(index.firstLetterView()->isHidden());
    EXPECT_FALSE(index.headerButton()->isHidden());
    clock.advance(1);
    EXPECT_TRUE(index.firstLetterView()->isHidden());
    EXPECT_TRUE(index.headerButton()->isHidden());
    EXPECT_TRUE(index.endImage()->isHidden());

    index.changeFirstLetterView("W", 24);
    index.listWillBeginDragging();
    QCoreApplication::processEvents();
    EXPECT_TRUE(index.firstLetterView()->isHidden());
    platform::TimerSource::setInstance(nullptr);
}

} // namespace
