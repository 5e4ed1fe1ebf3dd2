// The contacts tab's title pull-down and its filters over a small folder of vCards: the menu's rows
// and panel, recently added, one group, no group, cities and the city screen; pictures in
// build/renders/.
#include <QApplication>
#include <QDateTime>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QtMath>

#include <memory>

#include <gtest/gtest.h>

#include "ContactsTab.h"
#include "OutsideBook.h"
#include "shell/ShellScreens.h"
#include "contacts/ContactHooks.h"
#include "contacts/ContactPullDownMenu.h"
#include "contacts/ContactsList.h"
#include "contacts/ContactsView.h"
#include "contacts/GroupCityViewController.h"
#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/TimerSource.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/CustomSearchBar.h"

namespace {

using contactstest::cardText;
using contactstest::VdirOutsideBook;

const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0));
const QString kLastSelect = QStringLiteral("PULL_DOWN_LAST_SELECT");

QStringList namesOf(const QList<ContactInfoPtr> &list)
{
    QStringList names;
    for (const ContactInfoPtr &c : list)
        names.append(c->name());
    return names;
}

// The names shown under each non-empty key, key by key in display order.
QStringList shown(const ContactsView &view)
{
    QStringList rows;
    const auto contents = view.tableContents();
    for (const QString &key : view.keys()) {
        const QStringList names = namesOf(contents.value(key));
        if (!names.isEmpty())
            rows.append(key + QStringLiteral(": ") + names.join(u','));
    }
    return rows;
}

// One card of the fixture: its name, numbers, groups and when it was made.
struct Card
{
    QString name;
    QStringList numbers;
    QString categories;
    QDateTime created;
};

class ContactsPullDown : public ::testing::Test
{
protected:
    ContactsPullDown()
    {
        clock.advance(kNow.toMSecsSinceEpoch());
        platform::TimerSource::setInstance(&clock);
        // Numbers "020…" are in 广州, "010…" in 北京, "021…" in 上海.
        auto &hooks = ContactHooks::instance();
        hooks.phoneNumberAttributionTo = [](const QString &number) {
            if (number.startsWith(QLatin1String("020")))
                return QStringLiteral("广东-广州移动");
            if (number.startsWith(QLatin1String("010")))
                return QStringLiteral("北京-北京联通");
            if (number.startsWith(QLatin1String("021")))
                return QStringLiteral("上海-上海电信");
            return QString();
        };
    }
    ~ContactsPullDown() override
    {
        host.reset();
        list.reset();
        platform::TimerSource::setInstance(nullptr);
    }

    // Writes the cards (file names in order, so the groups are learned in that order), loads them and
    // builds the tab as the contacts tab of the app's window.
    void open(const QList<Card> &cards, const QStringList &favourites = {})
    {
        for (const Card &card : cards) {
            const QString uid = QStringLiteral("c%1").arg(ids.size() + 10);
            const QByteArray extra = card.categories.isEmpty()
                ? QByteArray()
                : "CATEGORIES:" + card.categories.toUtf8() + "\r\n";
            const int id = book.write(uid + QStringLiteral(".vcf"),
                cardText(uid, card.name, QString(), card.numbers, card.created, extra), card.created, uid);
            ASSERT_GT(id, 0) << card.name.toStdString();
            ids.insert(card.name, id);
        }
        list = std::make_unique<ContactsList>(book.store());
        ASSERT_TRUE(list->waitForLoadAllDone(10000));
        ASSERT_TRUE(testutil::waitUntil([&] { return list->isLoadAllCityDone(); }));
        QVariantMap collection;
        for (const QString &name : favourites)
            collection.insert(QString::number(ids.value(name)), 1);
        if (!favourites.isEmpty())
            UserInfoManager::sharedInstance()->setCollection(collection);
        view = new ContactsView;
        host = std::make_unique<HostedScreen>(view, 1, HostedScreen::As::TabRoot);
        stack = host->stack();
        ASSERT_TRUE(contactstest::buildTab(*view));
        HostedScreen::settle();
    }
    ContactInfoPtr contact(const QString &name) const { return list->getContactInfoByRcdId(ids.value(name)); }
    // The filters walk the book on a worker; their sections are swapped in when back.
    void filtered() const { ASSERT_TRUE(testutil::waitUntil([&] { return !view->isFiltering(); })); }
    // Runs the animations (arrow, menu fade) to their end and the deletions they leave.
    void settle()
    {
        clock.advance(400);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    platform::ManualTimerSource clock;
    VdirOutsideBook book;
    QHash<QString, int> ids;
    std::unique_ptr<ContactsList> list;
    std::unique_ptr<HostedScreen> host;
    ContactsView *view = nullptr;
    NavigationController *stack = nullptr;
};

QDateTime daysAgo(int days, int hours = 0)
{
    return kNow.addSecs(-(qint64(days) * 86400 + hours * 3600));
}

// Three groups met in the order 同学, 同事, 家人.
QList<Card> threeGroups()
{
    return {
        { "张三", { "02011111111", "02022222222" }, "同学", daysAgo(100) },
        { "张四", { "01011111111" }, "同事", daysAgo(100) },
        { "赵五", { "02033333333" }, "家人,同事", daysAgo(100) },
        { "李四", { "01022222222", "02044444444" }, "", daysAgo(100) },
        { "alice", { "13800000001" }, "", daysAgo(100) },
    };
}

} // namespace

TEST_F(ContactsPullDown, TheMenuListsTheGroupsReversedAndMarksTheLastChoice)
{
    open(threeGroups());
    EXPECT_EQ(view->shownTitle(), "全部联系人");
    UserInfoManager::sharedInstance()->setDefaultsValue(kLastSelect, QStringLiteral("同事"));
    view->onPullDownClick();
    ContactPullDownMenu *menu = view->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->parentWidget(), host->window());
    EXPECT_EQ(menu->_tableArray(),
        (QStringList { "全部联系人", "城市分组", "最近添加", "家人", "同事", "同学", "未分组" }));
    EXPECT_EQ(menu->_tableView()->currentRow(), 4);
    EXPECT_EQ(menu->_animatedView()->height(), 280);
    // Seven rows in 240 points: the list scrolls.
    EXPECT_GT(menu->_tableView()->verticalScrollBar()->maximum(), 0);
    settle();
    EXPECT_NEAR(view->arrowAngle(), M_PI, 1e-9);
    QCoreApplication::processEvents();
    renderWidget(host->window(), "contacts_pulldown_menu");

    // A touch outside the panel closes the menu and turns the arrow back.
    menu->hideAnimation();
    settle();
    EXPECT_EQ(view->menu(), nullptr);
    EXPECT_NEAR(view->arrowAngle(), 0, 1e-9);

    // The panel's height and the marked row.
    struct Height
    {
        int rows;
        int height;
    };
    for (const Height &h : { Height { 4, 200 }, Height { 5, 240 }, Height { 6, 280 }, Height { 9, 280 } })
        EXPECT_EQ(ContactPullDownMenu::panelHeight(h.rows), h.height) << h.rows;
    struct Mark
    {
        const char *stored;
        int row;
    };
    for (const Mark &m : { Mark { "最近添加", 2 }, Mark { "家人", 3 }, Mark { "未分组", 6 },
             Mark { "广州", 1 }, Mark { "已删除的组", 1 }, Mark { "", 0 } }) {
        SCOPED_TRACE(m.stored);
        UserInfoManager::sharedInstance()->setDefaultsValue(kLastSelect, QString::fromUtf8(m.stored));
        view->onPullDownClick();
        EXPECT_EQ(view->menu()->_tableView()->currentRow(), m.row);
        view->hideMenu();
        settle();
        EXPECT_EQ(view->menu(), nullptr);
    }
}

// Group names are typed by users: one too long for the panel ends in "…", markup shows as typed.
TEST_F(ContactsPullDown, ALongGroupNameEndsInAnEllipsis)
{
    for (const QString &name : { QStringLiteral("13800000002abc12345"), QStringLiteral("<b>很长很长很长的分组名字</b>") }) {
        ContactPullDownCell cell;
        cell.setRowText(name);
        const QLabel *label = cell._labelName();
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << name.toStdString();
        EXPECT_TRUE(label->text().endsWith(u'…')) << label->text().toStdString();
    }
}

TEST_F(ContactsPullDown, WithoutGroupsThePanelHoldsTheFourRowsAndDoesNotScroll)
{
    open({ { "alice", { "13800000001" }, "", daysAgo(1) } });
    view->onPullDownClick();
    ContactPullDownMenu *menu = view->menu();
    EXPECT_EQ(menu->_tableArray(), (QStringList { "全部联系人", "城市分组", "最近添加", "未分组" }));
    EXPECT_EQ(menu->_animatedView()->height(), 200);
    EXPECT_EQ(menu->_tableView()->verticalScrollBar()->maximum(), 0);
    // Choosing a row runs its filter and is remembered.
    menu->didSelectRow(3);
    settle();
    EXPECT_EQ(view->currentTitle(), "未分组");
    EXPECT_EQ(view->shownTitle(), "未分组");
    EXPECT_EQ(UserInfoManager::sharedInstance()->defaultsValue(kLastSelect).toString(), "未分组");
}

// 60 days and 23 hours is still recent, 61 days is not, no date never is; one section per day, newest
// first, a favourite once; a deletion keeps the list.
TEST_F(ContactsPullDown, RecentlyAddedListsTheLastSixtyDaysByDayNewestFirst)
{
    open(
        {
            { "老王", { "13800000001" }, "", daysAgo(61) },
            { "边界", { "13800000002" }, "", daysAgo(60, 23) },
            { "昨天甲", { "13800000003" }, "", daysAgo(1) },
            { "昨天乙", { "13800000004" }, "", daysAgo(1, 1) },
            { "今天", { "13800000005" }, "", daysAgo(0, 1) },
            { "无日期", { "13800000006" }, "", daysAgo(2) },
        },
        { "昨天甲" });
    contact("无日期")->setCreateDate(QDateTime());
    ASSERT_TRUE(contactstest::buildTab(*view));

    view->showRecentAdd();
    filtered();
    EXPECT_EQ(view->contactsViewMode(), 1);
    const QString today = kNow.addSecs(-3600).toString(QStringLiteral("yyyy-MM-dd"));
    const QString yesterday = daysAgo(1).toString(QStringLiteral("yyyy-MM-dd"));
    const QString edge = daysAgo(60, 23).toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(view->keys(), (QStringList { "{search}", today, yesterday, edge }));
    QStringList yesterdays = namesOf(view->tableContents().value(yesterday));
    yesterdays.sort();
    EXPECT_EQ(yesterdays, (QStringList { "昨天乙", "昨天甲" }));
    EXPECT_EQ(namesOf(view->tableContents().value(edge)), QStringList { "边界" });
    EXPECT_EQ(view->getContctCount(), 4);
    EXPECT_EQ(view->searchBar()->placeholderText(), "共4个联系人");
    // Headers for the dates, no index.
    EXPECT_EQ(view->sectionHeaderCount(), 3);
    EXPECT_FALSE(view->searchIndexAllowed());
    QCoreApplication::processEvents();
    renderWidget(host->window(), "contacts_recently_added");

    // A contact deleted while the list shows: the list stays, without it.
    list->deleteOneContact(ids.value("昨天乙"));
    ASSERT_TRUE(contactstest::buildTab(*view));
    platform::NotificationCenter::defaultCenter()->postNotification(QStringLiteral("nfDeleteContact"));
    QCoreApplication::processEvents();
    filtered();
    EXPECT_EQ(view->shownTitle(), "最近添加");
    EXPECT_EQ(view->contactsViewMode(), 1);
    EXPECT_EQ(namesOf(view->tableContents().value(yesterday)), QStringList { "昨天甲" });
    EXPECT_EQ(view->getContctCount(), 3);

    // Opening the menu brings the letters back.
    view->onPullDownClick();
    EXPECT_EQ(view->contactsViewMode(), 0);
    EXPECT_EQ(view->keys(), ContactsView::sectionKeys());
    view->menu()->didSelectRow(0);
    settle();
    EXPECT_EQ(view->getContctCount(), 5);
}

TEST_F(ContactsPullDown, AGroupOrNoGroupNarrowsTheSectionsAndPrunesFirstCharacters)
{
    open(threeGroups());
    const QStringList zBefore = view->tableFirstLetterContents().value("Z");
    EXPECT_EQ(zBefore, (QStringList { "张", "赵" }));

    view->showOneGroupList(QStringLiteral("同学"));
    filtered();
    EXPECT_EQ(shown(*view), QStringList { "Z: 张三" });
    // 张四 went, but 张三 keeps 张; 赵五 took 赵 with it.
    EXPECT_EQ(view->tableFirstLetterContents().value("Z"), QStringList { "张" });
    EXPECT_EQ(view->getContctCount(), 1);
    // The emptied sections keep their keys and show no header.
    EXPECT_EQ(view->keys(), ContactsView::sectionKeys());
    EXPECT_EQ(view->sectionHeaderCount(), 1);

    view->showOneGroupList(QStringLiteral("同事"));
    filtered();
    EXPECT_EQ(shown(*view), QStringList { "Z: 张四,赵五" });

    view->showOneGroupList(QStringLiteral("未分组"));
    filtered();
    // Neither the members row nor anyone in a group.
    EXPECT_EQ(shown(*view), (QStringList { "A: alice", "L: 李四" }));
    QCoreApplication::processEvents();
    renderWidget(host->window(), "contacts_ungrouped");

    // A title that is no group falls back by its text.
    struct Fallback
    {
        const char *title;
        const char *shownTitle;
        int mode;
    };
    for (const Fallback &f : { Fallback { "已删除的组", "全部联系人", 0 },
             Fallback { "最近添加", "最近添加", 1 }, Fallback { "城市分组", "最近添加", 1 } }) {
        SCOPED_TRACE(f.title);
        view->loadOneGruopInfo(QString::fromUtf8(f.title));
        filtered();
        EXPECT_EQ(view->shownTitle(), QString::fromUtf8(f.shownTitle));
        EXPECT_EQ(view->contactsViewMode(), f.mode);
    }
}

TEST_F(ContactsPullDown, TheGroupNamedLikeTheMembersRowOpensTheFriendList)
{
    open({ { "alice", { "13800000001" }, "Voxlin好友", daysAgo(3) } });
    ViewController *opened = nullptr;
    ShellScreens::instance().friendListViewController = [&opened] {
        opened = new ViewController(QStringLiteral("FriendListViewController"));
        return opened;
    };
    view->showOneGroupList(ContactsView::kMembersName);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(stack->topViewController(), opened);
}

// A contact with two numbers in one city counts once there; a city nobody has any more stays with 0;
// a choice filters the tab by the city; back without one restores the title.
TEST_F(ContactsPullDown, TheCityScreenCountsContactsOnceAndFiltersByTheChosenCity)
{
    QList<Card> cards = threeGroups();
    cards.append({ "孙七", { "02155555555" }, "", daysAgo(5) });
    open(cards);
    view->showOneGroupList(QStringLiteral("同事"));
    filtered();

    auto cityScreen = [&] {
        view->showCityGroup();
        EXPECT_EQ(view->shownTitle(), "城市分组");
        EXPECT_EQ(view->currentTitle(), "同事");
        auto *screen = qobject_cast<GroupCityViewController *>(stack->topViewController());
        EXPECT_NE(screen, nullptr);
        // Counted on a worker; the list fills when the counts are back.
        EXPECT_TRUE(screen && testutil::waitUntil([screen] { return screen->isCounted(); }));
        return screen;
    };
    // The rows as the list shows them, and the counts they stand for.
    auto counts = [](const GroupCityViewController *screen) {
        QStringList rows;
        const QAbstractItemModel *model = screen->_uiTableView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows.append(model->index(row, 0).data().toString());
        QStringList cities;
        for (const CityInfo &city : screen->cities())
            cities.append(QStringLiteral("%1(%2)").arg(city.cityName).arg(city.cityCount));
        EXPECT_EQ(rows, cities);
        return rows;
    };
    GroupCityViewController *screen = cityScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(counts(screen), (QStringList { "广州(3)", "北京(2)", "上海(1)" }));
    QCoreApplication::processEvents();
    renderWidget(host->window(), "contacts_city_screen");
    // Back without a choice: the group's title and list again.
    screen->goBack();
    EXPECT_EQ(stack->topViewController(), view);
    EXPECT_EQ(view->shownTitle(), "同事");
    EXPECT_EQ(shown(*view), QStringList { "Z: 张四,赵五" });

    list->deleteOneContact(ids.value("孙七"));
    screen = cityScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(counts(screen), (QStringList { "广州(3)", "北京(2)", "上海(0)" }));
    // A tap on the first row, as the user's.
    QListView *cities = screen->_uiTableView();
    cities->doItemsLayout();
    QTest::mouseClick(cities->viewport(), Qt::LeftButton, {}, cities->visualRect(cities->model()->index(0, 0)).center());
    ASSERT_TRUE(testutil::waitUntil([&] { return stack->topViewController() == view; }));
    filtered();
    EXPECT_EQ(view->shownTitle(), "广州");
    EXPECT_EQ(view->currentCity(), "广州");
    EXPECT_EQ(shown(*view), (QStringList { "L: 李四", "Z: 张三,赵五" }));
    EXPECT_EQ(UserInfoManager::sharedInstance()->defaultsValue(kLastSelect).toString(), "广州");
    // The city's filter survives a rebuild of the sections.
    ASSERT_TRUE(contactstest::buildTab(*view));
    filtered();
    EXPECT_EQ(shown(*view), (QStringList { "L: 李四", "Z: 张三,赵五" }));
    // And the menu marks the city row for it.
    view->onPullDownClick();
    EXPECT_EQ(view->menu()->_tableView()->currentRow(), 1);
}

TEST_F(ContactsPullDown, ASwapOfSectionsKeepsTheGroupFilterInForce)
{
    open(threeGroups());
    view->showOneGroupList(QStringLiteral("家人"));
    filtered();
    EXPECT_EQ(shown(*view), QStringList { "Z: 赵五" });
    ASSERT_TRUE(contactstest::buildTab(*view));
    filtered();
    EXPECT_EQ(shown(*view), QStringList { "Z: 赵五" });
    EXPECT_EQ(view->getContctCount(), 1);
}

// The filters are made off the GUI thread: whatever the user chose last is what shows, even when an
// earlier choice comes back after it.
TEST_F(ContactsPullDown, TheLastChoiceWinsOverAFilterStillBeingMade)
{
    open(threeGroups());
    view->showOneGroupList(QStringLiteral("同学"));
    view->showOneGroupList(QStringLiteral("家人"));
    filtered();
    EXPECT_EQ(shown(*view), QStringList { "Z: 赵五" });

    view->showOneGroupList(QStringLiteral("同学"));
    view->showAllContacts();
    filtered();
    EXPECT_EQ(view->shownTitle(), "全部联系人");
    const QStringList all { SearchLetterIndex::kSearchSymbol + QStringLiteral(": Voxlin好友"), "A: alice", "L: 李四",
        "Z: 张三,张四,赵五" };
    EXPECT_EQ(shown(*view), all);
    // Nothing comes back later to narrow the list again.
    testutil::settleQueuedWork();
    EXPECT_EQ(shown(*view), all);
}
