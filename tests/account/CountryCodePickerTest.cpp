/*
 * Opens the country picker from the login entry screen and checks its letter index, its search and
 * what a chosen row hands back. The fixture launches the app signed out and keeps pointers to the
 * entry screen and to the picker on its navigation stack. Choosing a row fills in the entry's
 * dialling title, stored code and country name and pops the picker, so a test must open it again
 * for another choice. The last two tests launch no app: they cover the static code lookups, the
 * backdrop's notification and the shared profile holder.
 */
#include <gtest/gtest.h>

#include <QListView>
#include <QScrollBar>
#include <QTest>

#include "account/AccountScreens.h"
#include "account/CountryCodeSelectViewController.h"
#include "account/LoginBackView.h"
#include "account/LoginEntryViewController.h"
#include "account/UserinfoEntity.h"
#include "shell/AppServices.h"
#include "shell/ShellScreens.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/NotificationCenter.h"
#include "support/Renders.h"
#include "support/WebServiceFixture.h"
#include "ui/ImageButton.h"
#include "ui/NavigationStack.h"
#include "ui/SearchLetterIndex.h"

namespace {

// The picker as a user reaches it: pushed from the login entry's country button.
class CountryCodePicker : public WebServiceFixture
{
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can use entry and
    // picker without checking them.
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        installAccountServices();
        auto *app = VoxlAppDelegate::sharedInstance();
        app->didFinishLaunching();
        entry = qobject_cast<LoginEntryViewController *>(app->entryViewController());
        ASSERT_NE(entry, nullptr);
        entry->selectCountryCode();
        ASSERT_NE(entry->navigationController(), nullptr);
        // The push is finished when selectCountryCode() returns, so the top of the stack is
        // already the picker.
        picker = qobject_cast<CountryCodeSelectViewController *>(
            entry->navigationController()->topViewController());
        ASSERT_NE(picker, nullptr);
    }
    void TearDown() override
    {
        VoxlAppDelegate::shutDown();
        WebServiceFixture::TearDown();
    }

    // Gives each match as name/code, such as 中国/86. The rows come from searchRows() and not from
    // the table, whose model is checked separately.
    QStringList shownNames(const QString &search)
    {
        picker->setSearchText(search);
        QStringList names;
        // Inside this loop entry is a row and hides the fixture's member of the same name.
        for (const auto &entry : picker->searchRows(search))
            names.append(entry.name + u'/' + entry.code);
        return names;
    }

    LoginEntryViewController *entry = nullptr;
    // Set to null once a row has been chosen, since the popped picker must not be used again.
    CountryCodeSelectViewController *picker = nullptr;
};

} // namespace

TEST_F(CountryCodePicker, IndexListsTheLettersBetweenTheSearchSymbolAndHash)
{
    // I, O, Q, U and V are absent: a letter without countries gets no entry. The 21 letters and
    // the two symbols make 23 titles.
    const QStringList letters = QStringLiteral("A B C D E F G H J K L M N P R S T W X Y Z").split(u' ');
    QStringList expected { CountryCodeSelectViewController::indexSearchKey() };
    expected += letters;
    expected += QStringLiteral("#");
    EXPECT_EQ(picker->keyList(), expected);
    // Rows are filed by the pinyin of their first character: 阿 (a), 安 (an), 埃 and 爱 (ai), 澳 and 奥
    // (ao) all come under A. Both lists are sorted, so only the set of characters is compared, not
    // the row order.
    QStringList firstChars;
    for (const auto &row : picker->rowsForKey(QStringLiteral("A")))
        if (!firstChars.contains(row.name.left(1)))
            firstChars.append(row.name.left(1));
    firstChars.sort();
    QStringList aChars = QStringLiteral("阿 安 埃 爱 澳 奥").split(u' ');
    aChars.sort();
    EXPECT_EQ(firstChars, aChars);
    EXPECT_EQ(picker->indexView()->titles().size(), expected.size());
    EXPECT_TRUE(
        renderWidget(VoxlAppDelegate::sharedInstance()->window(), QStringLiteral("CountryCodeSelect")));

    // "#" stands for no section: touching it leaves the list where it was.
    picker->selectIndex(QStringLiteral("Z"));
    // Z has moved the list away from the top, so an unchanged value also rules out a jump back to
    // the start.
    const int atZ = picker->tableView()->verticalScrollBar()->value();
    picker->selectIndex(QStringLiteral("#"));
    EXPECT_EQ(picker->tableView()->verticalScrollBar()->value(), atZ);
    // The search symbol has no rows of its own either, but it scrolls to the very top.
    picker->selectIndex(expected.first());
    EXPECT_EQ(picker->tableView()->verticalScrollBar()->value(), 0);
}

TEST_F(CountryCodePicker, SearchMatchesNamesAndCodes)
{
    // A leading 00 or + keeps the digits from matching inside a longer code: 0086 and +86 find
    // only 86, while a bare 86 is also found in 886, 1868 and 386. An empty search gives no rows,
    // not the whole list.
    const struct
    {
        const char *text;
        QStringList expectedContains;
        // The exact number of matches, so an unexpected extra row fails even when the wanted ones
        // are there.
        int count;
    } cases[] = {
        { "0086", { "中国/86" }, 1 },
        { "+86", { "中国/86" }, 1 },
        { "中", { "中国/86", "中非共和国/236" }, 2 },
        { "86", { "中国/86", "台湾省/886", "特立尼达和多巴哥/1868", "斯洛文尼亚/386" }, 4 },
        { "China", {}, 0 }, // English names are not searched
        { "", {}, 0 },
        { "684", { "东萨摩亚美/684" }, 1 },
    };
    for (const auto &c : cases) {
        const QStringList names = shownNames(QString::fromUtf8(c.text));
        for (const auto &want : c.expectedContains)
            EXPECT_TRUE(names.contains(want)) << c.text << " " << want.toStdString();
        EXPECT_EQ(names.size(), c.count) << c.text;
    }
    picker->setSearchText(QStringLiteral("中"));
    EXPECT_TRUE(picker->isSearching());
    // The table's model follows the search too: the same two rows as for 中 in the cases above.
    EXPECT_EQ(picker->tableView()->model()->rowCount(), 2);
    EXPECT_TRUE(
        renderWidget(VoxlAppDelegate::sharedInstance()->window(), QStringLiteral("CountryCodeSearch")));
}

TEST_F(CountryCodePicker, ChoosingARowAnswersTheEntryAndLeaves)
{
    // One code takes two forms: 684 is shown as +684 and stored as 00684. 美国 also shows that part
    // of a name is enough to find 美国/加拿大.
    const struct
    {
        const char *search;
        const char *title;
        const char *stored;
        const char *name;
    } cases[] = {
        { "美国", "+1", "001", "美国/加拿大" },
        { "684", "+684", "00684", "东萨摩亚美" },
    };
    for (const auto &c : cases) {
        // The first round uses the picker opened by SetUp; later rounds open a new one.
        if (!picker) {
            entry->selectCountryCode();
            picker = qobject_cast<CountryCodeSelectViewController *>(
                entry->navigationController()->topViewController());
            ASSERT_NE(picker, nullptr);
        }
        picker->setSearchText(QString::fromUtf8(c.search));
        // With a single match, row 0 can only be the wanted country.
        ASSERT_EQ(picker->tableView()->model()->rowCount(), 1) << c.search;
        picker->selectRow(0);
        EXPECT_EQ(entry->countryCodeTitle->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(entry->countryCode, QString::fromUtf8(c.stored));
        EXPECT_EQ(entry->showCountryCodeBtn->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(entry->navigationController()->topViewController(), entry);
        picker = nullptr;
    }
}

// The class operations the screens use without opening the picker.
TEST(CountryCodeClassOperations, StoredCodesGiveTheirDiallingCodeAndChineseName)
{
    // The 00 is required and is cut off: 001758 gives 1758, which is looked up whole and not taken
    // for the 1 of 美国/加拿大. 86 and +86 lack it and give an empty code and name, as does an empty
    // string.
    const struct
    {
        const char *stored;
        const char *code;
        const char *name;
    } cases[] = {
        { "0086", "86", "中国" },
        { "00233", "233", "加纳" },
        { "001758", "1758", "圣卢西亚" },
        { "001784", "1784", "圣文森特岛" },
        { "00684", "684", "东萨摩亚美" },
        { "86", "", "" },
        { "+86", "", "" },
        { "", "", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(CountryCodeSelectViewController::processCountryCode(QString::fromUtf8(c.stored)),
            QString::fromUtf8(c.code));
        EXPECT_EQ(CountryCodeSelectViewController::getCountryByCode(QString::fromUtf8(c.stored)),
            QString::fromUtf8(c.name));
    }
}

// The signed-out screens' backdrop takes a press for itself and says so; the profile holder is one.
TEST(AccountNamedParts, LoginBackViewPostsItsPressAndTheProfileHolderIsShared)
{
    LoginBackView back;
    back.resize(100, 100);
    int posted = 0;
    QObject observer;
    platform::NotificationCenter::defaultCenter()->addObserver(
        &observer, QStringLiteral("nfJFjkej"), [&](const platform::Notification &) { ++posted; });
    QTest::mousePress(&back, Qt::LeftButton, {}, QPoint(10, 10));
    // Read straight after the press with no event loop in between, so the notification has to be
    // delivered synchronously.
    EXPECT_EQ(posted, 1);

    // The instance is fetched again for each call, so the values can be read back only if every
    // call reaches the same object.
    UserinfoEntity::sharedInstance()->setNickName(QStringLiteral("小明"));
    UserinfoEntity::sharedInstance()->setAccount(QStringLiteral("13800000001"));
    EXPECT_EQ(UserinfoEntity::sharedInstance()->nickName(), QStringLiteral("小明"));
    EXPECT_EQ(UserinfoEntity::sharedInstance()->account(), QStringLiteral("13800000001"));
    EXPECT_TRUE(UserinfoEntity::sharedInstance()->headImage().isNull());
}
