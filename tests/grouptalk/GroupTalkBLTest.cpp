// The asynchronous group layer against the local service: when the store changes, what reaches the
// completions on the GUI thread, and a layer dropped while its request runs.
#include <gtest/gtest.h>

#include "GroupFixture.h"
#include "core/UserInfoManager.h"
#include "grouptalk/GroupChatBL.h"
#include "grouptalk/GroupTalkBL.h"
#include "platform/Dispatch.h"
#include "support/TestUtil.h"

namespace {

// Generous: the machine may be busy; a passing wait ends as soon as its event came.

using GroupLayer = GroupFixture;
using BLError = GroupTalkBL::Error;

// Asks the local store through a new object on each call, so the answer does not depend on the
// layer under test and can be polled inside a wait.
bool stored(const QString &groupId)
{
    return GroupChatBL().groupIsExistByGroupID(groupId);
}

// The layer's work has ended once nothing holds it any more.
bool waitUntilReleased(std::weak_ptr<GroupTalkBL> &layer)
{
    // The weak pointer expires when the last owner lets go. The test has to reset its own pointer
    // first, otherwise this runs until the time limit and returns false.
    return testutil::waitUntil([&] { return layer.expired(); }, testutil::kWaitMs);
}

TEST_F(GroupLayer, AFetchedGroupIsStoredOnlyAfterTheCompletionReturned)
{
    signInToService();
    // Created directly on the service, so the local store knows nothing of the group until the
    // layer writes it.
    const QString groupId
        = server.groups().createGroup(QStringLiteral("100001"), { "100002" }, QStringLiteral("取"));
    auto layer = GroupTalkBL::create();
    bool called = false;
    // The call answers twice: at once with the local copy, later through the completion with the
    // service's copy. Nothing is stored yet, so the first answer is an object without an id.
    const GroupObjectPtr now
        = layer->getGroupInfoByGroupID(groupId, true, [&](const GroupObjectPtr &g, const BLError &e) {
              called = true;
              EXPECT_TRUE(platform::isMainThread());
              ASSERT_TRUE(g && e && e->code == 0);
              EXPECT_EQ(g->members().size(), 2);
              // The worker waits for this completion before it writes.
              EXPECT_FALSE(stored(groupId));
          });
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->groupId().isNull());
    // The header and its memberships are written one after the other: wait for both.
    ASSERT_TRUE(testutil::waitUntil(
        [&] {
            // Counting two members also rules out the state where just the header is written,
            // because a header alone reads back with one blank member.
            return called && stored(groupId)
                && GroupChatBL().getGroupObjectByGroupID(groupId)->members().size() == 2;
        },
        testutil::kWaitMs));
    EXPECT_EQ(GroupChatBL().getGroupObjectByGroupID(groupId)->members().size(), 2);

    // Both ids empty: nothing at all; a failure hands (nothing, error) and the stored copy stays.
    EXPECT_EQ(
        layer->getGroupInfoByGroupIDMeetID(QString(), QString(), true, [&](auto &&...) { called = false; }),
        nullptr);
    fault(FaultInjector::Kind::ServerError, QStringLiteral("/cluster/get_groupinfo.php"), -1);
    std::optional<BLError> failed;
    layer->getGroupInfoByGroupID(groupId, true, [&](const GroupObjectPtr &g, const BLError &e) {
        EXPECT_EQ(g, nullptr);
        failed = e;
    });
    ASSERT_TRUE(testutil::waitUntil([&] { return failed.has_value(); }, testutil::kWaitMs));
    EXPECT_EQ((*failed)->code, -10000);
    // The completion passed with the two empty ids would have set this to false, so it still being
    // true shows that it was not run.
    EXPECT_TRUE(called);
    EXPECT_TRUE(stored(groupId));
}

// The same request is made with three outcomes: an answer that must leave the store alone, one
// that empties it, and one that fills it again.
TEST_F(GroupLayer, TheListAnswerSynchronisesTheStore)
{
    GroupChatBL store;
    for (const char *id : { "g1", "g2" }) {
        store.addGroupChatObject(group(
            QLatin1String(id), QStringLiteral("旧"), { member(QStringLiteral("1"), QLatin1String(id)) }));
        // The value is set to something other than 0, so that its return to 0 shows the
        // synchronisation clearing it along with the group.
        UserInfoManager::sharedInstance()->setGroupFavarityValye(QLatin1String(id), 3);
    }
    struct Case
    {
        const char *label;
        const char *mobile;
        int errnoFault; // 0: none
        bool wiped;
    };
    // 103 answers without an error object, which is no success: the store stays.
    const Case cases[] = { { "103", "13800000008", 103, false }, { "no groups", "13800000008", 0, true } };
    auto layer = GroupTalkBL::create();
    // The order of the cases matters: the first expects both old groups to be there still, and the
    // second removes them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        storeAccount(c.mobile);
        signInToService();
        server.faults().clear();
        if (c.errnoFault)
            fault(FaultInjector::Kind::Errno, QStringLiteral("/cluster/get_grouplist.php"), -1, c.errnoFault);
        // The optional tells "not answered yet" from "answered with an empty list"; the list alone
        // could not, as both cases deliver an empty one.
        std::optional<QList<GroupObjectPtr>> got;
        BLError error;
        layer->getGroupListFromWeb([&](const QList<GroupObjectPtr> &list, const BLError &e) {
            got = list;
            error = e;
        });
        ASSERT_TRUE(testutil::waitUntil([&] { return got.has_value(); }, testutil::kWaitMs));
        EXPECT_TRUE(got->isEmpty());
        if (c.wiped) {
            // The store may change after the completion has run, so the result is waited for
            // rather than read straight away.
            EXPECT_TRUE(testutil::waitUntil(
                [&] {
                    return store.getAllGroupIds().isEmpty()
                        && UserInfoManager::sharedInstance()->getFavarityValueByGroupID(QStringLiteral("g1"))
                        == 0;
                },
                testutil::kWaitMs));
            // members() can be called directly, because reading an id that is no longer stored
            // still yields an object.
            EXPECT_TRUE(store.getGroupObjectByGroupID(QStringLiteral("g2"))->members().isEmpty());
        } else {
            // With 103 the caller gets an empty list and no error object. An empty list alone
            // therefore does not mean that the groups are gone; the error has to be there with
            // code 0.
            EXPECT_FALSE(error.has_value());
            EXPECT_EQ(store.getAllGroupIds().size(), 2);
        }
    }

    // A user with groups gets them stored, and the list answer from the store comes at once.
    storeAccount("13800000001");
    signInToService();
    server.faults().clear();
    // Empty because the last case wiped the store. The same call also starts the request whose
    // answer brings 200001 in.
    EXPECT_TRUE(layer->getGroupList().isEmpty());
    ASSERT_TRUE(testutil::waitUntil([&] { return stored(QStringLiteral("200001")); }, testutil::kWaitMs));
    EXPECT_EQ(layer->getGroupListFromLocal().size(), 1);
}

// Creating a group always reaches the service, but the local copy depends on whether a completion
// was passed; the two halves show one case each.
TEST_F(GroupLayer, CreationStoresTheGroupOnlyForACaller)
{
    signInToService();
    auto layer = GroupTalkBL::create();
    std::weak_ptr<GroupTalkBL> running = layer;
    layer->createGroupByMemberList({ "100002" });
    layer.reset();
    // Waiting for the release means that the work has ended. Without it, the check for an empty
    // store could pass simply because it came too early.
    ASSERT_TRUE(waitUntilReleased(running));
    // Two groups: the one the user has from the start and the new one. The creation did succeed,
    // so the empty store below is not the result of a failure.
    ASSERT_EQ(server.groups().groupIdsOf(QStringLiteral("100001")).size(), 2);
    EXPECT_EQ(GroupChatBL().getAllGroupIds(), QStringList());

    layer = GroupTalkBL::create();
    GroupObjectPtr made;
    layer->createGroupByMemberList({ "100003" }, [&](const GroupObjectPtr &g, const BLError &e) {
        // A failed ASSERT leaves just this lambda; made then stays empty and the wait below fails
        // the test.
        ASSERT_TRUE(g && e && e->code == 0);
        // Stored before the completion runs.
        EXPECT_TRUE(stored(g->groupId()));
        made = g;
    });
    ASSERT_TRUE(testutil::waitUntil([&] { return made != nullptr; }, testutil::kWaitMs));
    EXPECT_EQ(GroupChatBL().getGroupObjectByGroupID(made->groupId())->members().size(), 2);
}

TEST_F(GroupLayer, JoiningStartsASilentListSynchronisation)
{
    signInToService();
    auto layer = GroupTalkBL::create();
    BLError error;
    bool called = false;
    layer->joinGroup(QStringLiteral("200001"), false, { "100005" }, [&](const QString &, const BLError &e) {
        called = true;
        error = e;
    });
    ASSERT_TRUE(testutil::waitUntil([&] { return called; }, testutil::kWaitMs));
    ASSERT_TRUE(error && error->code == 0);
    // The test asks for no list itself, so the group can reach the store only through the
    // synchronisation that joining starts.
    ASSERT_TRUE(testutil::waitUntil([&] { return stored(QStringLiteral("200001")); }, testutil::kWaitMs));
    // The list brings headers; the memberships come with the group's own read.
    EXPECT_EQ(GroupChatBL().getGroupNameByGroupID(QStringLiteral("200001")), QStringLiteral("Voxlin演示群"));
    // The group had four members, and 100005 makes five.
    EXPECT_EQ(server.groups().members(QStringLiteral("200001")).size(), 5);
}

TEST_F(GroupLayer, LeavingAGroupThatHasNoSuchMemberDeletesItToo)
{
    signInToService();
    // This group exists in the local store alone, so the service is bound to refuse the request.
    GroupChatBL().addGroupChatObject(group(QStringLiteral("g9"), QStringLiteral("旧"), {}));
    auto layer = GroupTalkBL::create();
    BLError error;
    layer->quitGroup(QStringLiteral("g9"), {}, [&](const QString &, const BLError &e) { error = e; });
    // Both conditions are waited for together, since the local deletion need not be finished when
    // the completion runs.
    ASSERT_TRUE(
        testutil::waitUntil([&] { return error.has_value() && !stored(QStringLiteral("g9")); }, testutil::kWaitMs));
    // The refusal is still handed to the caller although the group was removed locally, so an
    // error here does not mean that nothing changed.
    EXPECT_EQ(error->code, 105);
}

TEST_F(GroupLayer, ADroppedLayerStillAnswersItsRunningRequest)
{
    signInToService();
    FaultInjector::Rule slow;
    slow.kind = FaultInjector::Kind::Slow;
    slow.path = QStringLiteral("/cluster/get_grouplist.php");
    // A minute's delay keeps the request open while the layer is dropped; the test does not sit it
    // out, because it releases the reply itself.
    slow.delayMs = 60000;
    server.faults().add(slow);
    auto layer = GroupTalkBL::create();
    std::weak_ptr<GroupTalkBL> running = layer;
    bool called = false;
    layer->getGroupListFromWeb([&](const QList<GroupObjectPtr> &list, const BLError &e) {
        called = true;
        EXPECT_TRUE(e && e->code == 0);
        EXPECT_EQ(list.size(), 1);
    });
    // The request must have arrived before the layer is dropped, otherwise the test would cover a
    // layer that goes before its request is under way.
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return requestsTo(QStringLiteral("/cluster/get_grouplist.php")) == 1; }, testutil::kWaitMs));
    layer.reset();
    // The test holds no owner any more, so the running work itself must be keeping the layer
    // alive.
    EXPECT_FALSE(running.expired());
    // The reply may not be held back yet when the first release comes: release until it went.
    ASSERT_TRUE(testutil::waitUntil(
        [&] {
            server.releaseSlowReplies();
            return called;
        },
        testutil::kWaitMs));
    // Once the completion has run, the work must give up its hold too, or the layer would stay in
    // memory.
    EXPECT_TRUE(waitUntilReleased(running));
}

TEST_F(GroupLayer, TheGroupCallQuestionAnswersOnTheGuiThread)
{
    signInToService();
    fault(FaultInjector::Kind::Errno, QStringLiteral("/cluster/get_userversion.php"), 1, 1);
    std::optional<ApiError> answer;
    // The object is a temporary that the test does not keep, so the running request has to hold
    // what it needs until the answer arrives.
    P2PBL::create()->judgeEnableP2P2GroupChat(
        QStringLiteral("100002"), QStringLiteral("group"), QStringLiteral("_1"), [&](const ApiError &e) {
            EXPECT_TRUE(platform::isMainThread());
            answer = e;
        });
    ASSERT_TRUE(testutil::waitUntil([&] { return answer.has_value(); }, testutil::kWaitMs));
    // The service's errno 1 is not passed on; the caller gets the general failure code and its
    // text.
    EXPECT_EQ(answer->code, -10000);
    EXPECT_EQ(answer->description, QStringLiteral("服务器忙，请稍后再试！"));
}

} // namespace
