// The change check end to end: a card written into the vCard folder by another program, the in-memory
// book over the folder, the edit upload to the local service on loopback, the roster and the markers.
#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "OutsideBook.h"
#include "contacts/ContactHooks.h"
#include "contacts/ContactUpload.h"
#include "contacts/ContactsChangeListener.h"
#include "contacts/ContactsList.h"
#include "core/UserInfoManager.h"
#include "friends/FriendList.h"
#include "friends/PeopleFixture.h"
#include "platform/Dispatch.h"
#include "support/RosterSeesTheBook.h"
#include "support/TestUtil.h"

namespace {

const QDateTime kLoadDay(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
const QDateTime kLaterDay(QDate(2026, 3, 5), QTime(9, 0), QTimeZone::utc());

class ContactsChangeService : public PeopleFixture
{
protected:
    void SetUp() override
    {
        PeopleFixture::SetUp();
        UserInfoManager::sharedInstance()->setUploadAddressBookStatus(true);
        wang = folder.add(QStringLiteral("王五"), { QStringLiteral("139 1111 2222") }, kLoadDay);
        list = std::make_unique<ContactsList>(folder.store());
        ASSERT_TRUE(list->waitForLoadAllDone(testutil::kWaitMs));
        letTheRosterSeeTheBook();
        FriendList::sharedInstance()->setFriendComplete(true);
        // The app's wiring of the uploads and the roster links.
        auto &h = ContactHooks::instance();
        h.uploadEditContactsIdArrays
            = [](const QStringList &ids) { ContactUpload::uploadEditContactsIdArrays(ids); };
        h.linkContactToRoster = [](const ContactInfoPtr &c) {
            FriendList::sharedInstance()->asynchronizedFriendRelationByContatInfo(c);
        };
        signInToService();
    }
    void TearDown() override
    {
        EXPECT_TRUE(ContactUpload::waitForUploads(testutil::kWaitMs));
        EXPECT_TRUE(FriendList::sharedInstance()->waitForQueues(testutil::kWaitMs));
        ContactsChangeListener::shutdown();
        list.reset();
        PeopleFixture::TearDown();
    }

    void check()
    {
        auto *listener = ContactsChangeListener::sharedInstance();
        listener->compareContactsChange();
        ASSERT_TRUE(listener->waitForChecks(testutil::kWaitMs));
        ASSERT_TRUE(ContactUpload::waitForUploads(testutil::kWaitMs));
        ASSERT_TRUE(FriendList::sharedInstance()->waitForQueues(testutil::kWaitMs));
        bool turned = false;
        platform::dispatch_main_async([&] { turned = true; });
        ASSERT_TRUE(testutil::waitUntil([&] { return turned; }, testutil::kWaitMs));
    }

    contactstest::VdirOutsideBook folder;
    std::unique_ptr<ContactsList> list;
    int wang = -1;
};

// A demo user's card synced into the folder while the app runs: the next check reads it in first place,
// sends it, the service answers the user as a friend, the person is marked, and the markers say the
// server has the book as it is now.
TEST_F(ContactsChangeService, ACardAddedOutsideGoesUpAndItsUserBecomesAFriend)
{
    const int zhang = folder.add(QStringLiteral("张三"), { QStringLiteral("138-0000-0002") }, kLaterDay);
    check();

    ASSERT_TRUE(list->getContactInfoByRcdId(zhang));
    EXPECT_EQ(list->getAt(0)->rcdId(), zhang);
    auto *roster = FriendList::sharedInstance();
    ASSERT_NE(roster->getFriendByVoxLinId(QStringLiteral("100002")), nullptr);
    EXPECT_TRUE(list->getContactInfoByRcdId(zhang)->isFriend());
    EXPECT_FALSE(list->getContactInfoByRcdId(wang)->isFriend());
    auto *settings = UserInfoManager::sharedInstance();
    EXPECT_EQ(settings->systemContactsCount(), 2);
    EXPECT_EQ(settings->getUpLoadMaxRecId(), zhang);
    EXPECT_EQ(settings->lastContactMaxModifyDate(), kLaterDay);
}

} // namespace
