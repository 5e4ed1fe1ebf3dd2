// The group web clients against the local service: every request, and the answers that come without an
// error object, not at all, or as failures.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "GroupFixture.h"
#include "grouptalk/GroupTalkDAO.h"
#include "grouptalk/P2PDAO.h"

namespace {

using GroupRequests = GroupFixture;
using Error = GroupTalkDAO::Error;

// Turns the Base64 value of a parameter back into its JSON text, so the checks can compare
// readable lists.
QString decodedList(const QString &base64)
{
    return QString::fromUtf8(QByteArray::fromBase64(base64.toLatin1()));
}

// One long chain in which each step builds on the service state left by those before it, so steps
// cannot be moved freely. The clients run their completion before the call returns, which is why
// results are checked without waiting.
TEST_F(GroupRequests, EveryGroupRequestAgainstTheService)
{
    signInToService();
    const GroupTalkDAO dao;
    QString groupId;
    Error error;
    dao.createGroupByUsersIdList({ "100002", "100003" }, [&](const QString &id, const Error &e) {
        groupId = id;
        error = e;
    });
    ASSERT_TRUE(error && error->code == 0);
    ASSERT_FALSE(groupId.isEmpty());
    // The JSON text has 19 bytes, one more than a multiple of three, so its Base64 form ends in
    // two "=" signs. That is what makes this list fit for the encoding check that follows.
    EXPECT_EQ(decodedList(lastParam(QStringLiteral("/cluster/create_group.php"), "userids")),
        QStringLiteral("[\"100002\",\"100003\"]"));
    // The Base64 list travels percent-encoded: its "=" padding arrives intact.
    EXPECT_TRUE(server.received().constLast().rawQuery.contains(QLatin1String("%3D")));

    GroupObjectPtr fetched;
    // Reads the group anew from the service. The old object is dropped first, so a failed request
    // gives null and not the previous state, and a change made only on the local object cannot
    // pass for a stored one.
    auto fetch = [&] {
        fetched = nullptr;
        dao.getGroupInfoByGroupID(groupId, true, [&](const GroupObjectPtr &g, const Error &e) {
            fetched = g;
            error = e;
        });
        return fetched;
    };
    ASSERT_TRUE(fetch());
    // The creator counts as a member: 100001 plus the two invited.
    EXPECT_EQ(fetched->members().size(), 3);
    EXPECT_EQ(fetched->creatorUsersID(), QStringLiteral("100001"));
    EXPECT_EQ(fetched->members().at(1)->userBaseInfo()->nickname(), QStringLiteral("演示二号"));
    EXPECT_EQ(fetched->members().at(1)->groupId(), groupId);

    // Names with "&", "+", a blank and Chinese round-trip in a form body.
    const QString name = QStringLiteral("A&B+C 群组=1");
    // Setters change the local object alone; the service learns of the new name and the receive
    // flag through the request below.
    fetched->setName(name);
    fetched->setReceiveMsg(false);
    QString content;
    dao.modifyGroupName(fetched, [&](const QString &c, const Error &e) {
        content = c;
        error = e;
    });
    ASSERT_TRUE(error && error->code == 0);
    // The text handed to the completion is the "content" field of the reply, which the error
    // object carries in full even on success.
    EXPECT_EQ(error->reply.value(QStringLiteral("content")).toString(), content);
    ASSERT_TRUE(fetch());
    EXPECT_EQ(fetched->name(), name);
    EXPECT_FALSE(fetched->receiveMsg());
    // Set by the service once a group has been given a name; the test itself never touched this
    // flag.
    EXPECT_TRUE(fetched->isGrupName());

    // The first member is the creator and also the signed-in user. The request takes the nickname
    // from the user's own entry in the list, so it has to be set there.
    fetched->members().first()->setGroupNickName(QStringLiteral("我的&昵称+"));
    dao.modifyGroupMemberName(fetched, [&](const QString &, const Error &e) { error = e; });
    ASSERT_TRUE(error && error->code == 0);
    dao.joinGroup(groupId, false, { "100004" }, [&](const QString &c, const Error &e) {
        content = c;
        error = e;
    });
    ASSERT_TRUE(error && error->code == 0);
    EXPECT_EQ(error->description, content);
    // Works on 100004, who joined in the step before; unlike the request above, this one names the
    // member explicitly.
    dao.modifyMemberInfo(groupId, QStringLiteral("100004"), QStringLiteral("四号+4"),
        [&](const QString &, const Error &e) { error = e; });
    ASSERT_TRUE(error && error->code == 0);
    ASSERT_TRUE(fetch());
    QStringList nicknames;
    for (const GroupMemberPtr &m : fetched->members())
        nicknames.append(m->groupNickName());
    // The order is that of joining: the creator, 100002 and 100003 without nicknames, then 100004.
    // Both "&" and "+" must come back unchanged from either of the two renaming requests.
    EXPECT_EQ(nicknames, (QStringList { QStringLiteral("我的&昵称+"), "", "", QStringLiteral("四号+4") }));

    QString meetCallId;
    dao.createMeetCallByGroupID(
        groupId, { "100002" }, [&](const QString &g, const QString &m, const Error &e) {
            EXPECT_EQ(g, groupId);
            meetCallId = m;
            error = e;
        });
    // The call id contains the id of the user who started the call, here 100001.
    ASSERT_TRUE(meetCallId.startsWith(QLatin1String("meet_100001_")));
    std::optional<QList<MeetCallObjectPtr>> calls;
    dao.getMeetCallInfoListByGroupId(groupId, [&](const auto &list, const Error &e) {
        calls = list;
        error = e;
    });
    ASSERT_TRUE(calls && calls->size() == 1);
    const QList<GroupMemberPtr> inCall = *calls->first()->memberList;
    // Two entries although one user was invited: the caller is the first, the invited user the
    // second, and their states differ from the start.
    ASSERT_EQ(inCall.size(), 2);
    EXPECT_EQ(inCall[0]->callStatus(), QStringLiteral("200"));
    EXPECT_EQ(inCall[1]->callStatus(), QStringLiteral("180"));
    EXPECT_EQ(inCall[1]->groupId(), groupId);
    MeetCallObjectPtr one;
    dao.getMeetCallInfoByMeetCallId(meetCallId, groupId, [&](const MeetCallObjectPtr &c, const Error &e) {
        one = c;
        error = e;
    });
    ASSERT_TRUE(one);
    EXPECT_EQ(one->creatorId, QStringLiteral("100001"));
    dao.daoRemoveUserSessionID(meetCallId, { "100002" }, [&](const Error &e) { error = e; });
    ASSERT_TRUE(error && error->code == 0);
    // Checked on the service itself: with 100002 removed, the caller is the one member left.
    EXPECT_EQ(server.groups().meetCall(meetCallId)->members.size(), 1);

    std::optional<QList<GroupObjectPtr>> groups;
    dao.getGroupList([&](const auto &list, const Error &e) {
        groups = list;
        error = e;
    });
    ASSERT_TRUE(groups);
    QStringList ids;
    for (const GroupObjectPtr &g : *groups)
        ids.append(g->groupId());
    // Looks for both ids without fixing their order or the number of groups.
    EXPECT_TRUE(ids.contains(groupId) && ids.contains(QStringLiteral("200001")));

    // The creator removes a member; then leaves himself with an empty "userids=".
    dao.quitGroup(groupId, { "100004" }, [&](const QString &, const Error &e) { error = e; });
    ASSERT_TRUE(error && error->code == 0);
    dao.quitGroup(groupId, {}, [&](const QString &, const Error &e) { error = e; });
    ASSERT_TRUE(error && error->code == 0);
    EXPECT_TRUE(server.received().constLast().rawQuery.startsWith(QLatin1String("userids=&groupid=")));
    // The creator left in the request before, so leaving again is refused. The 105 arrives with a
    // description, which tells it from a request that was never answered.
    dao.quitGroup(groupId, {}, [&](const QString &, const Error &e) { error = e; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 105);
    EXPECT_FALSE(error->description.isEmpty());

    // Dismissing removes the group itself, so afterwards the service has no entry for it, rather
    // than one without members.
    dao.dismissGroup(QStringLiteral("200001"), [&](const QString &, const Error &e) { error = e; });
    ASSERT_TRUE(error && error->code == 0);
    EXPECT_FALSE(server.groups().group(QStringLiteral("200001")));
}

// The list request has more outcomes than success and failure, so the table tracks three things
// separately: whether the completion ran, whether it got a list and whether it got an error
// object.
TEST_F(GroupRequests, OddAnswersOfTheListAndTheLimits)
{
    signInToService();
    const GroupTalkDAO dao;
    struct Case
    {
        const char *label;
        std::optional<FaultInjector::Kind> fault;
        int errnoCode;
        bool called;
        std::optional<int> code; // nothing: no error object
        bool list;
    };
    const Case cases[] = {
        { "groups", std::nullopt, 0, true, 0, true },
        { "103: no error object", FaultInjector::Kind::Errno, 103, true, std::nullopt, false },
        { "5: no answer at all", FaultInjector::Kind::Errno, 5, false, std::nullopt, false },
        { "malformed", FaultInjector::Kind::MalformedJson, 0, true, -10000, false },
        { "oversized", FaultInjector::Kind::Oversized, 0, true, -10000, false },
        { "server error on both hosts", FaultInjector::Kind::ServerError, 0, true, -10000, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Rules of the previous case must go first, or they would still shape the answer of this
        // one.
        server.faults().clear();
        if (c.fault)
            fault(*c.fault, QStringLiteral("/cluster/get_grouplist.php"), -1, c.errnoCode);
        bool called = false;
        // The list is optional here, so a missing list can be told from an empty one.
        dao.getGroupList([&](const std::optional<QList<GroupObjectPtr>> &list, const Error &e) {
            called = true;
            EXPECT_EQ(list.has_value(), c.list);
            EXPECT_EQ(e.has_value(), c.code.has_value());
            // Both sides are tested before they are dereferenced; a mismatch between them has
            // already been reported by the line above.
            if (e && c.code)
                EXPECT_EQ(e->code, *c.code);
        });
        // For errno 5 the expected value is false: the completion is not called at all, so a
        // caller must not rely on it for cleaning up.
        EXPECT_EQ(called, c.called);
    }
    server.faults().clear();

    // A user without groups: errno 0 and no entries, which the layer reads as "none left".
    storeAccount("13800000008");
    signInToService();
    bool empty = false;
    // Here the list is missing but the error object is present with code 0. With 103 both are
    // missing, and this difference is what tells "no groups" from "no usable answer".
    dao.getGroupList([&](const auto &list, const Error &e) { empty = !list && e && e->code == 0; });
    EXPECT_TRUE(empty);

    // "[]" for a creation without members, and the service's refusal; 101 past the limit.
    Error error;
    dao.createGroupByUsersIdList({}, [&](const QString &, const Error &e) { error = e; });
    EXPECT_EQ(
        decodedList(lastParam(QStringLiteral("/cluster/create_group.php"), "userids")), QStringLiteral("[]"));
    ASSERT_TRUE(error);
    EXPECT_NE(error->code, 0);
    // Back to the user who belongs to 200001; the account without groups was needed just for the
    // checks above.
    storeAccount("13800000001");
    signInToService();
    // Four members and a limit of 5 leave one place, so adding two would make 6.
    server.groups().setMaxUserCount(QStringLiteral("200001"), 5);
    dao.joinGroup(QStringLiteral("200001"), false, { "100005", "100006" },
        [&](const QString &, const Error &e) { error = e; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 101);
    // Still four: the request is refused as a whole, and 100005 is not let in to fill the last
    // place.
    EXPECT_EQ(server.groups().members(QStringLiteral("200001")).size(), 4);
}

// Changes of a group get one token renewal and never go to the fallback host.
TEST_F(GroupRequests, AChangeRefusedWith489IsAFailureWithoutFallback)
{
    signInToService();
    auto g = group(QStringLiteral("200001"), QStringLiteral("新名"),
        { member(QStringLiteral("100001"), QStringLiteral("200001")) });
    // The fault stays in force, so the attempt after the token renewal is refused as well.
    fault(FaultInjector::Kind::TokenExpired, QStringLiteral("/cluster/mod_groupinfo.php"), -1);
    Error error;
    GroupTalkDAO().modifyGroupName(g, [&](const QString &, const Error &e) { error = e; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, -10000);
    EXPECT_EQ(error->description, QStringLiteral("服务器忙，请稍后再试！"));
    // The first attempt and one repeat with the renewed token; a larger number would mean that the
    // client keeps trying.
    EXPECT_EQ(requestsTo(QStringLiteral("/cluster/mod_groupinfo.php")), 2);
    for (const ApiRequest &r : server.received())
        EXPECT_FALSE(r.listener == u"fallback" && r.path == u"/cluster/mod_groupinfo.php");
    // The service keeps the old name, so the reported failure matches its state.
    EXPECT_NE(server.groups().group(QStringLiteral("200001"))->name, QStringLiteral("新名"));

    // Without the user among the members nothing is sent.
    server.clearReceived();
    // The signed-in user is 100001, but the list holds 100002 only. There is no own entry to take
    // a nickname from, so the client reports the failure itself, through the same completion.
    GroupTalkDAO().modifyGroupMemberName(group(QStringLiteral("200001"), QString(),
                                             { member(QStringLiteral("100002"), QStringLiteral("200001")) }),
        [&](const QString &, const Error &e) { error = e; });
    EXPECT_EQ(error->description, QStringLiteral("客户端数据非法"));
    EXPECT_EQ(server.received().size(), 0);
}

TEST_F(GroupRequests, TheGroupCallQuestionKnowsOnlySuccessAndFailure)
{
    signInToService();
    struct Case
    {
        const char *label;
        int errnoCode; // 0: no fault
        int code;
    };
    // Two results are possible for the caller: code 0 with the reply, or the general failure code
    // in place of the service's own errno.
    const Case cases[] = { { "able", 0, 0 }, { "refused with errno 1", 1, -10000 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        server.faults().clear();
        if (c.errnoCode)
            fault(
                FaultInjector::Kind::Errno, QStringLiteral("/cluster/get_userversion.php"), -1, c.errnoCode);
        std::optional<ApiError> answer;
        // The "&" in the call id is deliberate: sent unencoded it would end the value after "a"
        // and start a new parameter.
        P2PDAO().judgeEnableP2P2GroupChatInDao(QStringLiteral("100002"), QStringLiteral("group"),
            QStringLiteral("a&b"), [&](const ApiError &e) { answer = e; });
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->code, c.code);
        // Holds in both cases, since the refused request also reaches the service with its
        // parameters intact.
        EXPECT_EQ(lastParam(QStringLiteral("/cluster/get_userversion.php"), "callid"), QStringLiteral("a&b"));
        if (c.code == 0)
            EXPECT_EQ(answer->reply.value(QStringLiteral("group")).toString(), QStringLiteral("true"));
    }
}

} // namespace
