// The contacts tab pulled down against the local service: the release past the threshold fetches the
// roster, the header closes when the answer is back and the rows show the new friend's mark.
#include <QLabel>

#include <gtest/gtest.h>

#include "ContactsTab.h"
#include "OutsideBook.h"
#include "contacts/ContactsList.h"
#include "contacts/ContactsView.h"
#include "core/UserInfoManager.h"
#include "friends/FriendList.h"
#include "friends/PeopleFixture.h"
#include "platform/gui/FakeAddressBookStore.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/RosterSeesTheBook.h"
#include "support/TestUtil.h"

namespace {


class ContactsViewRefresh : public PeopleFixture
{
protected:
    void SetUp() override
    {
        PeopleFixture::SetUp();
        book->addPerson(
            contactstest::mobilePerson(QStringLiteral("李四"), { QStringLiteral("13800000002") }));
        book->addPerson(
            contactstest::mobilePerson(QStringLiteral("王五"), { QStringLiteral("13911112222") }));
        list = std::make_unique<ContactsList>(book);
        ASSERT_TRUE(list->waitForLoadAllDone(testutil::kWaitMs));
        letTheRosterSeeTheBook();
        FriendList::sharedInstance()->setFriendComplete(true);
        signInToService();
    }
    void TearDown() override
    {
        host.reset();
        EXPECT_TRUE(FriendList::sharedInstance()->waitForQueues(testutil::kWaitMs));
        list.reset();
        PeopleFixture::TearDown();
    }
    // What the person's row shows as it is painted, by the name the book gives it.
    std::optional<PaintedRow> rowOf(const QString &name) const
    {
        for (int i = 0; i < view->rowCount(); ++i) {
            if (!view->rowContact(i) || view->rowContact(i)->name() != name)
                continue;
            return view->paintedRow(i);
        }
        return std::nullopt;
    }

    std::shared_ptr<platform::FakeAddressBookStore> book = std::make_shared<platform::FakeAddressBookStore>();
    std::unique_ptr<ContactsList> list;
    std::unique_ptr<HostedScreen> host;
    ContactsView *view = nullptr;
};

TEST_F(ContactsViewRefresh, APullPastTheThresholdFetchesTheRosterAndTheRowsFollow)
{
    // Made and filled before the shell shows it as the contacts tab, as the app starts.
    view = new ContactsView;
    view->loadViewIfNeeded();
    ASSERT_TRUE(contactstest::buildTab(*view));
    host = std::make_unique<HostedScreen>(view, 1, HostedScreen::As::TabRoot);
    ASSERT_TRUE(rowOf(QStringLiteral("李四")));
    EXPECT_FALSE(rowOf(QStringLiteral("李四"))->mark.shown()) << "no friend yet";
    server.database().addFriendRelation("100001", "100002");

    // Short of the threshold nothing is fetched.
    RefreshListView *table = view->refreshList();
    YmrRefreshTableHeaderView *header = view->refreshHeaderView();
    ASSERT_NE(header, nullptr);
    table->beginDragging();
    table->dragBy(YmrRefreshTableHeaderView::kPullThreshold - 5);
    table->endDragging();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isFetching());
    EXPECT_FALSE(trail().contains(QStringLiteral("main /contacts/getfriends.php")));

    table->beginDragging();
    table->dragBy(YmrRefreshTableHeaderView::kPullThreshold + 5);
    EXPECT_TRUE(renderWidget(view, QStringLiteral("contacts_tab_pulled")));
    table->endDragging();
    EXPECT_EQ(header->state(), YmrRefreshTableHeaderView::StateLoading);
    // The fetch may start and end within one turn of the loop: its request, then its end, tell.
    ASSERT_TRUE(testutil::waitUntil(
        [&] {
            return trail().contains(QStringLiteral("main /contacts/getfriends.php")) && !view->isFetching();
        },
        testutil::kWaitMs));
    EXPECT_EQ(FriendList::sharedInstance()->count(), 1);
    EXPECT_FALSE(UserInfoManager::sharedInstance()->getLastmodified().toString().isEmpty());
    EXPECT_NE(header->state(), YmrRefreshTableHeaderView::StateLoading) << "the header leaves its loading";
    ASSERT_TRUE(testutil::waitUntil([&] { return table->gap() == 0; }, testutil::kWaitMs)) << "and closes";

    // The reload after the fetch shows the friend's mark on the person with that number only.
    ASSERT_TRUE(testutil::waitUntil(
        [&] {
            const auto row = rowOf(QStringLiteral("李四"));
            return row && row->mark.shown();
        },
        testutil::kWaitMs));
    EXPECT_FALSE(rowOf(QStringLiteral("王五"))->mark.shown());
    EXPECT_TRUE(renderWidget(view, QStringLiteral("contacts_tab_after_refresh")));
}

} // namespace
