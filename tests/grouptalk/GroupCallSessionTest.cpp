// The member rows of a running group call: the conference's reports, the time-out tick, the server's
// list and the order shown.
#include <gtest/gtest.h>

#include <functional>

#include <QLoggingCategory>

#include "grouptalk/GroupCallSession.h"

namespace {

// What a signal carried, call by call (its first argument, or nothing).
struct Spy
{
    // Signal is a member function pointer such as &GroupCallSession::tip, so one Spy type serves
    // signals with and without an argument. The lambda below keeps this object's address: a Spy
    // must stay where it was built, neither copied nor moved, and must outlive the last emission
    // it is to record.
    template<typename Signal>
    Spy(GroupCallSession *sender, Signal signal)
    {
        // The sender is also the context object, so the slot runs directly inside the emission and
        // the call is recorded before the session's method returns. That is why the tests can
        // check a Spy straight after changeUserStatus() without running an event loop. The
        // connection ends with the sender, not with the Spy.
        QObject::connect(sender, signal, sender, [this](auto... args) { calls.append(first(args...)); });
    }
    // Chosen for signals without arguments: an empty string is still appended, so size() counts
    // those calls too.
    static QString first() { return {}; }
    static QString first(const QString &arg) { return arg; }
    int size() const { return int(calls.size()); }
    bool isEmpty() const { return calls.isEmpty(); }
    // Needs at least one recorded call, as does at(): QList does not check for an empty list in
    // release builds. Where a signal may not have come, ask isEmpty() first.
    QString last() const { return calls.last(); }
    QString at(int i) const { return calls.at(i); }
    QStringList calls;
};

const QString kSelf = QStringLiteral("100001");
const QString kPeer = QStringLiteral("100002");

// Builds a report in which -1 means "says nothing about this". Zero cannot serve for that, since
// online 0 is a real value that turns a row to "off". So status(-1, 1) is a bare quit, and
// status(401, 1) a join code that comes together with a quit.
UserStatus status(int join, int quit = -1, int kicked = -1, int mic = -1, int online = -1)
{
    UserStatus s;
    s.setJoin(join);
    s.setQuit(quit);
    s.setKicked(kicked);
    s.setMic(mic);
    s.setOnline(online);
    return s;
}

// googletest builds a new fixture for each test, so every test starts from a session without rows.
class SessionTest : public ::testing::Test
{
protected:
    SessionTest()
    {
        // A lookup that finds no profile leaves the group nickname as the sole source of a name
        // here, which lets the tests decide who has a name and who has none.
        session.setProfileLookup([](const QString &) { return UserBaseInfoPtr(); });
        session.setGroupId(QStringLiteral("g1"));
        // selfKicked carries this id, and the removal tests compare against it.
        session.setSessionId(QStringLiteral("meet_100001_1"));
    }
    // Rows named by their ids so the tips read plainly.
    void addNamed(const QStringList &ids)
    {
        // The rows must exist before they can be named: the loop dereferences the lookup's result
        // without a check, relying on the invitation adding its rows before it returns.
        session.addInvitedMemberAndUpdate(ids);
        for (const QString &id : ids)
            session.chatObjectByUserID(id)->groupMember->setGroupNickName(QStringLiteral("n") + id);
    }
    QString statusOf(const QString &id) const
    {
        const ChatCellObjectPtr sessionRow = session.chatObjectByUserID(id);
        return sessionRow ? sessionRow->groupMember->callStatus() : QStringLiteral("<none>");
    }
    GroupCallSession session { kSelf };
};

// The row is put into "before" directly, the report is applied once, and the rest is what must be
// seen afterwards. micType is compared only if the row is still there, and an empty tip means that
// no tip may appear.
struct ReportCase
{
    const char *name;
    QString before;
    UserStatus report;
    QString after; // "<none>" when the sessionRow is gone
    QString micType;
    QString tip;
};

// One report about another member, in a call the user has entered.
TEST_F(SessionTest, ReportRules)
{
    // The combined reports fix which part wins: join over online (183 with online 1 gives "183",
    // not "200"), join over quit (401 with quit keeps the row), quit over kicked (the tip says he
    // left). Two values are not taken over as they come: join 602 is stored as "605", and
    // microphone 2, "flow" by itself, becomes "fix" together with join 600.
    const ReportCase cases[] = {
        { "online 1 is in the call", QStringLiteral("180"), status(-1, -1, -1, -1, 1), QStringLiteral("200"),
            QStringLiteral("no"), {} },
        { "online 0 is off", QStringLiteral("200"), status(-1, -1, -1, -1, 0), QStringLiteral("off"),
            QStringLiteral("no"), {} },
        { "join 183 wins over online 1", QStringLiteral("180"), status(183, -1, -1, -1, 1),
            QStringLiteral("183"), QStringLiteral("no"), {} },
        { "join 401 with quit keeps the sessionRow", QStringLiteral("183"), status(401, 1), QStringLiteral("401"),
            QStringLiteral("no"), {} },
        { "join 402", QStringLiteral("180"), status(402), QStringLiteral("402"), QStringLiteral("no"), {} },
        { "join 405", QStringLiteral("180"), status(405), QStringLiteral("405"), QStringLiteral("no"), {} },
        { "join 600 fixes the microphone", QStringLiteral("200"), status(600, -1, -1, 2),
            QStringLiteral("600"), QStringLiteral("fix"), {} },
        { "join 601", QStringLiteral("200"), status(601), QStringLiteral("601"), QStringLiteral("no"), {} },
        { "join 602 is a low version", QStringLiteral("180"), status(602), QStringLiteral("605"),
            QStringLiteral("no"), {} },
        { "mic 2 is free", QStringLiteral("200"), status(-1, -1, -1, 2), QStringLiteral("200"),
            QStringLiteral("flow"), {} },
        { "mic 7 leaves the type", QStringLiteral("200"), status(-1, -1, -1, 7), QStringLiteral("200"),
            QStringLiteral("no"), {} },
        { "quit removes", QStringLiteral("200"), status(-1, 1), QStringLiteral("<none>"), {},
            QStringLiteral("n100002退出群聊") },
        { "kicked removes", QStringLiteral("200"), status(-1, -1, 1), QStringLiteral("<none>"), {},
            QStringLiteral("n100002被移出群聊") },
        { "quit wins over kicked", QStringLiteral("200"), status(-1, 1, 1), QStringLiteral("<none>"), {},
            QStringLiteral("n100002退出群聊") },
        { "join 1 greets", QStringLiteral("183"), status(1, -1, -1, 1, 1), QStringLiteral("200"),
            QStringLiteral("fix"), QStringLiteral("n100002加入群聊") },
    };
    for (const ReportCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A session of its own for each case, so that neither a removed row nor a changed
        // microphone type carries over into the next one.
        GroupCallSession s(kSelf);
        s.setProfileLookup([](const QString &) { return UserBaseInfoPtr(); });
        s.userEntered();
        s.addInvitedMemberAndUpdate({ kPeer });
        const ChatCellObjectPtr sessionRow = s.chatObjectByUserID(kPeer);
        sessionRow->groupMember->setGroupNickName(QStringLiteral("n") + kPeer);
        // Overwrites the "180" an invitation gives once the user has entered, so that a case can
        // start from any status without sending a report first.
        sessionRow->groupMember->setCallStatus(c.before);
        // Connected after the setup, so that only what the report itself sets off is counted.
        Spy tips(&s, &GroupCallSession::tip);
        Spy reload(&s, &GroupCallSession::meetDataReloadWanted);
        s.changeUserStatus({ { kPeer, c.report } });
        // Looked up again on purpose: sessionRow shares ownership and keeps the object alive even
        // after the session has dropped it, so it could not show a removal.
        const ChatCellObjectPtr after = s.chatObjectByUserID(kPeer);
        EXPECT_EQ(after ? after->groupMember->callStatus() : QStringLiteral("<none>"), c.after);
        if (after)
            EXPECT_EQ(after->groupMember->micType(), c.micType);
        else
            EXPECT_FALSE(s.invitedChatObjectByUserID(kPeer));
        EXPECT_EQ(tips.isEmpty() ? QString() : tips.last(), c.tip);
        // Only join 1 makes the session ask for the member list again. Status changes, microphone
        // changes and departures are applied from the report alone.
        EXPECT_EQ(reload.size(), c.report.join() == 1 ? 1 : 0);
    }
}

TEST_F(SessionTest, OwnReportsEndTheCallOrMarkTheRemoval)
{
    // The order of the reports below matters: the join brings the own row to "200", the quit must
    // leave it there, and the removal must then take it away.
    addNamed({ kSelf, kPeer });
    Spy quit(&session, &GroupCallSession::selfQuit);
    Spy kicked(&session, &GroupCallSession::selfKicked);
    Spy joined(&session, &GroupCallSession::selfJoined);
    Spy tips(&session, &GroupCallSession::tip);

    session.changeUserStatus({ { kSelf, status(1, -1, -1, -1, 1) } });
    EXPECT_EQ(joined.size(), 1);
    EXPECT_EQ(tips.last(), QStringLiteral("您已进入当前会话"));

    // The own quit ends the call but keeps the sessionRow until the call goes.
    session.changeUserStatus({ { kSelf, status(-1, 1) } });
    EXPECT_EQ(quit.size(), 1);
    EXPECT_EQ(statusOf(kSelf), QStringLiteral("200"));

    session.changeUserStatus({ { kSelf, status(-1, -1, 1) } });
    ASSERT_EQ(kicked.size(), 1);
    // The signal names the call the user was removed from, not the user.
    EXPECT_EQ(kicked.at(0), QStringLiteral("meet_100001_1"));
    EXPECT_EQ(tips.last(), QStringLiteral("您被移出当前会话"));
    EXPECT_EQ(statusOf(kSelf), QStringLiteral("<none>"));

    // A report about a user without a sessionRow changes nothing but the reload.
    Spy reload(&session, &GroupCallSession::meetDataReloadWanted);
    // Every field is set, so any branch that acted without a row would show. The reload still
    // comes, because join is 1.
    session.changeUserStatus({ { QStringLiteral("999"), status(1, 1, 1, 1, 1) } });
    EXPECT_EQ(reload.size(), 1);
    // The one row left is the peer's; the own row went with the removal above.
    EXPECT_EQ(session.groupMembers().size(), 1);
}

// Under load the room's report can beat the member list's fetch: the own removal still counts.
TEST_F(SessionTest, OwnRemovalBeforeTheMemberListIsRead)
{
    // No member is added here, unlike in the test before: the own quit and removal have to be
    // recognised by the user's id, without a row to find.
    ASSERT_TRUE(session.groupMembers().isEmpty());
    Spy quit(&session, &GroupCallSession::selfQuit);
    Spy kicked(&session, &GroupCallSession::selfKicked);
    Spy tips(&session, &GroupCallSession::tip);

    session.changeUserStatus({ { kSelf, status(-1, -1, 1) } });
    ASSERT_EQ(kicked.size(), 1);
    EXPECT_EQ(kicked.at(0), QStringLiteral("meet_100001_1"));
    EXPECT_EQ(tips.last(), QStringLiteral("您被移出当前会话"));

    session.changeUserStatus({ { kSelf, status(-1, 1) } });
    EXPECT_EQ(quit.size(), 1);

    // A join code speaks for the sessionRow, not for the removal.
    session.changeUserStatus({ { kSelf, status(401, 1, 1) } });
    // Both counts stay at 1 although this report carries quit and kicked as well: join 401 takes
    // precedence, as it does for other members.
    EXPECT_EQ(quit.size(), 1);
    EXPECT_EQ(kicked.size(), 1);
}

// Every report sorts the rows; a line per member per sort is written only when a developer turns the
// group call's debug lines on.
QStringList g_logged;

TEST_F(SessionTest, EachSortLogsItsRowsOnlyAtDebugLevel)
{
    QStringList ids;
    for (int i = 0; i < 30; ++i)
        ids << QString::number(100100 + i);
    addNamed(ids);
    // Qt takes a plain function pointer as message handler, so the lambda can capture nothing and
    // has to collect into the namespace-level g_logged.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &context, const QString &text) {
            // Other categories are left out, or an unrelated Qt message would upset the count.
            if (QLatin1String(context.category) == QLatin1String("voxlin.groupcall"))
                g_logged << text;
        });
    for (const bool debug : { false, true }) {
        QLoggingCategory::setFilterRules(debug ? QStringLiteral("voxlin.groupcall.debug=true") : QString());
        g_logged.clear();
        session.changeUserStatus({ { ids.first(), status(-1, -1, -1, -1, 1) } });
        // With 30 rows and one report the debug run must give exactly 30 lines: one sort, one line
        // for each row. A second sort for the same report would double the number and fail here.
        EXPECT_EQ(g_logged.size(), debug ? session.groupMembers().size() : 0) << (debug ? "turned on" : "by default");
    }
    QLoggingCategory::setFilterRules(QString());
    // Without this, messages of later tests would still end up in the handler above. The loop uses
    // EXPECT and not ASSERT, since a failing ASSERT would return before the handler and the filter
    // are put back.
    qInstallMessageHandler(previous);
}

TEST_F(SessionTest, RowsStartByWhoAndWhetherTheUserIsInside)
{
    // The peer is named twice and must still get one row, in the shown list and in the invited
    // list alike.
    session.addInvitedMemberAndUpdate({ kSelf, kPeer, kPeer });
    EXPECT_EQ(session.groupMembers().size(), 2);
    EXPECT_EQ(session.invitedMembers().size(), 2);
    // Before the user is inside, the own row starts at "170" and another member's at "160".
    // Entering moves the waiting "160" to "180" and leaves the own "170" alone; whoever is invited
    // after that starts at "180" directly.
    EXPECT_EQ(statusOf(kSelf), QStringLiteral("170"));
    EXPECT_EQ(statusOf(kPeer), QStringLiteral("160"));
    EXPECT_EQ(session.chatObjectByUserID(kPeer)->groupMember->micType(), QStringLiteral("no"));

    session.userEntered();
    EXPECT_EQ(statusOf(kPeer), QStringLiteral("180"));
    EXPECT_EQ(statusOf(kSelf), QStringLiteral("170"));
    session.addInvitedMemberAndUpdate({ QStringLiteral("100003") });
    EXPECT_EQ(statusOf(QStringLiteral("100003")), QStringLiteral("180"));
}

// A waiting sessionRow turns "no answer" on its 17th tick, the own sessionRow too; a refresh only when one did.
TEST_F(SessionTest, NoAnswerOnTheSeventeenthTick)
{
    session.addInvitedMemberAndUpdate({ kSelf, kPeer, QStringLiteral("100003") });
    // A member already in the call is the control: "200" does not count down, so no number of
    // ticks may change this row.
    session.chatObjectByUserID(QStringLiteral("100003"))->groupMember->setCallStatus(QStringLiteral("200"));
    Spy changed(&session, &GroupCallSession::rowsChanged);
    for (int tick = 1; tick <= 16; ++tick)
        session.timeOutTick();
    EXPECT_EQ(statusOf(kPeer), QStringLiteral("160"));
    EXPECT_EQ(changed.size(), 0);
    session.timeOutTick();
    EXPECT_EQ(statusOf(kPeer), QStringLiteral("401"));
    EXPECT_EQ(statusOf(kSelf), QStringLiteral("401"));
    EXPECT_EQ(statusOf(QStringLiteral("100003")), QStringLiteral("200"));
    // Two rows ran out on the same tick, yet the refresh comes once: it is sent per tick, not per
    // row.
    EXPECT_EQ(changed.size(), 1);

    // A redial starts the count-down again.
    EXPECT_TRUE(session.recall(kPeer));
    EXPECT_EQ(statusOf(kPeer), QStringLiteral("180"));
    // Redialling is refused for a status outside the redial set, here "200", and the return value
    // says so.
    EXPECT_FALSE(session.recall(QStringLiteral("100003")));
    // The row needs the full 17 ticks again. Had the redial kept the used-up count, it would fall
    // back to "401" at once.
    for (int tick = 1; tick <= 16; ++tick)
        session.timeOutTick();
    EXPECT_EQ(statusOf(kPeer), QStringLiteral("180"));
    session.timeOutTick();
    EXPECT_EQ(statusOf(kPeer), QStringLiteral("401"));
}

TEST(GroupCallStatusCodes, RedialAndCountDownSets)
{
    // Both results are gathered in the order of this list, so the expected lists below must follow
    // it as well. "180" belongs to both sets: such a row counts down and may be redialled
    // meanwhile, whereas "160", "170" and "183" only count down.
    const QStringList all { "160", "170", "180", "183", "200", "401", "402", "403", "404", "405", "600",
        "601", "604", "605", "2", "off", "215", "225" };
    QStringList redial, counting;
    for (const QString &code : all) {
        if (GroupMemberCallStatus::redialAllowed(code))
            redial << code;
        if (GroupMemberCallStatus::countsDown(code))
            counting << code;
    }
    EXPECT_EQ(redial, QStringList({ "180", "401", "402", "403", "404", "405", "601", "604", "605" }));
    EXPECT_EQ(counting, QStringList({ "160", "170", "180", "183" }));
}

// Builds a row without a session, holding just what the sort is tested on. ChatCellObject brings
// its own groupMember, which is why it can be filled in right away.
ChatCellObjectPtr sessionRow(
    const QString &id, const QString &status, bool creator = false, const QString &entered = {})
{
    auto r = std::make_shared<ChatCellObject>();
    r->groupMember->setUserId(id);
    r->groupMember->setCallStatus(status);
    r->groupMember->setEnterTime(entered);
    r->isCreateor = creator;
    return r;
}

TEST(GroupCallSort, BucketsInShownOrder)
{
    // The ids are letters in input order, so that the sorted result reads as one word.
    const QList<ChatCellObjectPtr> rows {
        sessionRow("a", "402"),
        sessionRow("b", "off"),
        sessionRow("c", "405"),
        sessionRow("d", "605"),
        sessionRow("e", "403"),
        sessionRow("f", "401"),
        sessionRow("g", "404"),
        sessionRow("h", "180"),
        sessionRow("i", "183"),
        sessionRow("j", "200", false, "2014-01-02 09:00:00"),
        sessionRow("k", "200", false, "2014-01-02 10:00:00"),
        sessionRow("l", "401", true),
        sessionRow("m", "215"),
        sessionRow("n", "180"),
    };
    QStringList order;
    for (const ChatCellObjectPtr &r : GroupCallSession::sorted(rows))
        order << r->groupMember->userId();
    // The creator "l" leads despite "401". Of the two in the call, "k", who entered at 10:00,
    // stands before "j" from 09:00. "h" and "n" share "180" and keep their input order. After them
    // come 404, 401, 403, 605, 405, 402, "off" and last 215.
    EXPECT_EQ(order.join(QString()), QStringLiteral("lkjihngfedcabm"));
}

TEST_F(SessionTest, ServerListReplacesRowsAndHidesLeavers)
{
    addNamed({ kSelf, kPeer, QStringLiteral("100003") });
    // Uses up one tick of the count-down, so that the check for a full timeOut below proves that
    // the list starts it anew.
    session.timeOutTick();
    MeetCallObject meet;
    meet.creatorId = kSelf;
    auto member = [](const QString &id, const QString &status) {
        auto m = std::make_shared<GroupMember>();
        m->setUserId(id);
        m->setCallStatus(status);
        return m;
    };
    // Four members are listed but two rows remain: "225" and "215" are not shown. The own entry
    // stands third and still comes out first, because the creator sorts to the top.
    meet.memberList = QList<GroupMemberPtr> { member(kPeer, QStringLiteral("183")),
        member(QStringLiteral("100003"), QStringLiteral("225")), member(kSelf, QStringLiteral("200")),
        member(QStringLiteral("100004"), QStringLiteral("215")) };
    session.setCurrentMeetObj(meet);
    EXPECT_TRUE(session.isCreater());
    ASSERT_EQ(session.groupMembers().size(), 2);
    EXPECT_EQ(session.groupMembers().at(0)->groupMember->userId(), kSelf);
    EXPECT_TRUE(session.groupMembers().at(0)->isCreateor);
    EXPECT_EQ(session.groupMembers().at(1)->timeOut, ChatCellObject::kTimeOutSeconds);
    EXPECT_FALSE(session.invitedChatObjectByUserID(QStringLiteral("100003")));
    EXPECT_TRUE(session.invitedChatObjectByUserID(kPeer));

    // An empty list leaves the rows; the creator flag follows the list all the same.
    meet.creatorId = kPeer;
    // Only the rows are protected from an empty list. The changed creatorId is taken over, so
    // isCreater() turns false while both rows stay.
    meet.memberList = QList<GroupMemberPtr>();
    session.setCurrentMeetObj(meet);
    EXPECT_FALSE(session.isCreater());
    EXPECT_EQ(session.groupMembers().size(), 2);
}

// An invitee's row has no name until the call's list is read, which his entry asks for: his greeting
// waits for the reads that were out and then names him; one who left meanwhile is not greeted, and a
// member with a name is greeted at once.
TEST_F(SessionTest, AJoinerWithoutANameIsGreetedOnceTheListIsRead)
{
    const QString kThird = QStringLiteral("100003");
    const QString kFourth = QStringLiteral("100004");
    session.userEntered();
    session.addInvitedMemberAndUpdate({ kPeer, kThird, kFourth });
    session.chatObjectByUserID(kFourth)->groupMember->setGroupNickName(QStringLiteral("老四"));
    Spy tips(&session, &GroupCallSession::tip);
    // Three join at once and one tip appears: the fourth member has a name, while the greetings
    // for the other two are held back.
    session.changeUserStatus({ { kPeer, status(1) }, { kThird, status(1) }, { kFourth, status(1) } });
    EXPECT_EQ(tips.calls, QStringList { QStringLiteral("老四加入群聊") });
    session.changeUserStatus({ { kThird, status(-1, 1) } });
    // Drops whatever the third member's departure said, so that the check below sees the held-back
    // greetings alone.
    tips.calls.clear();

    MeetCallObject meet;
    meet.creatorId = kSelf;
    auto named = std::make_shared<GroupMember>();
    named->setUserId(kPeer);
    named->setCallStatus(QStringLiteral("200"));
    named->setGroupNickName(QStringLiteral("演示二号"));
    meet.memberList = QList<GroupMemberPtr> { named };
    session.setCurrentMeetObj(meet);
    // Must come after setCurrentMeetObj(), which gives the peer's row the name used in the
    // greeting. The third member's row is gone by now, so his greeting is not shown.
    session.showWaitingJoinTips();
    EXPECT_EQ(tips.calls, QStringList { QStringLiteral("演示二号加入群聊") });
    session.showWaitingJoinTips();
    EXPECT_EQ(tips.size(), 1) << "each greeting once";
}

// One who joins a running call has his own row from the start; the service's list, read as he comes
// in, may not name him yet. His row stays, and his entry's report greets him.
TEST_F(SessionTest, TheOwnRowOutlivesAListReadBeforeTheEntry)
{
    session.addInvitedMemberAndUpdate({ kSelf });
    // The stamp is taken when the read goes out and handed back with its answer; from it the
    // session can tell which rows changed in between. The own row is added before the stamp, so a
    // later change is not what preserves it here.
    const quint64 readStarted = session.meetReadStarted();
    MeetCallObject meet;
    meet.creatorId = kPeer;
    auto running = std::make_shared<GroupMember>();
    running->setUserId(kPeer);
    running->setCallStatus(QStringLiteral("200"));
    meet.memberList = QList<GroupMemberPtr> { running };
    session.setCurrentMeetObj(meet, readStarted);
    ASSERT_TRUE(session.chatObjectByUserID(kSelf));
    EXPECT_TRUE(session.chatObjectByUserID(kPeer));
    Spy tips(&session, &GroupCallSession::tip);
    Spy joined(&session, &GroupCallSession::selfJoined);
    // The own greeting contains no name, so it appears at once and needs no list, even though this
    // row was never named.
    session.changeUserStatus({ { kSelf, status(1) } });
    EXPECT_EQ(tips.calls, QStringList { QStringLiteral("您已进入当前会话") });
    EXPECT_EQ(joined.size(), 1);
}

// A list read while reports came in is older than those reports: it may not undo them, while the
// rows nothing has touched since the read began follow it.
TEST_F(SessionTest, AListReadBeforeAReportDoesNotUndoIt)
{
    const QString kThird = QStringLiteral("100003");
    const QString kFourth = QStringLiteral("100004");
    // Each case is a race: the list is asked for, something happens, and then the older answer
    // arrives. The last two fields say what must be left of both.
    struct Case
    {
        const char *name;
        std::function<void(GroupCallSession &)> meanwhile; // between the read going out and its answer
        QString listedThird; // the third member's status in the answer
        QString third; // the third member's row after the answer; "<none>" when gone
        QString fourth;
    };
    // For instance, the leaver: the stamp is taken, the third member quits, and the answer still
    // lists him as "200". His quit is newer, so no row may come back. In the redial case the
    // list's "402" must likewise not replace the fresh "180".
    const Case cases[] = {
        { "nothing happened", [](GroupCallSession &) {}, QStringLiteral("183"), QStringLiteral("183"),
            QStringLiteral("<none>") },
        { "a refusal stays",
            [&](GroupCallSession &s) { s.changeUserStatus({ { kThird, status(402) } }); },
            QStringLiteral("183"), QStringLiteral("402"), QStringLiteral("<none>") },
        { "a leaver stays gone",
            [&](GroupCallSession &s) { s.changeUserStatus({ { kThird, status(-1, 1) } }); },
            QStringLiteral("200"), QStringLiteral("<none>"), QStringLiteral("<none>") },
        { "a new invitation stays",
            [&](GroupCallSession &s) { s.addInvitedMemberAndUpdate({ kFourth }); }, QStringLiteral("183"),
            QStringLiteral("183"), QStringLiteral("180") },
        { "a redial stays",
            [&](GroupCallSession &s) { s.recall(kThird); }, QStringLiteral("402"), QStringLiteral("180"),
            QStringLiteral("<none>") },
    };
    auto member = [](const QString &id, const QString &callStatus) {
        auto m = std::make_shared<GroupMember>();
        m->setUserId(id);
        m->setCallStatus(callStatus);
        m->setGroupNickName(QStringLiteral("listed ") + id);
        return m;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GroupCallSession s { kSelf };
        s.setProfileLookup([](const QString &) { return UserBaseInfoPtr(); });
        s.addInvitedMemberAndUpdate({ kSelf, kPeer, kThird });
        s.userEntered();
        s.changeUserStatus({ { kThird, status(183) } });
        // The redial case needs a row that may be redialled, and "183" is not in that set. The
        // refusal is reported before the stamp, so it does not count as a change during the read.
        if (c.listedThird == QStringLiteral("402"))
            s.changeUserStatus({ { kThird, status(402) } });
        // Has to stand between the preparation and the change: any earlier, and the preparation
        // itself would count as newer than the list; any later, and the change would be undone.
        const quint64 readStartedAt = s.meetReadStarted();
        c.meanwhile(s);
        MeetCallObject meet;
        meet.creatorId = kSelf;
        meet.memberList = QList<GroupMemberPtr> { member(kSelf, QStringLiteral("200")),
            member(kPeer, QStringLiteral("200")), member(kThird, c.listedThird) };
        s.setCurrentMeetObj(meet, readStartedAt);
        // Converted to std::string so that a failing check prints readable text and can be
        // compared with plain literals.
        auto statusIn = [&](const QString &id) {
            const ChatCellObjectPtr row = s.chatObjectByUserID(id);
            return (row ? row->groupMember->callStatus() : QStringLiteral("<none>")).toStdString();
        };
        // The peer's row was untouched since the read: the list speaks for it.
        EXPECT_EQ(statusIn(kPeer), "200");
        EXPECT_EQ(statusIn(kThird), c.third.toStdString());
        EXPECT_EQ(statusIn(kFourth), c.fourth.toStdString());
        // Whatever the status, a listed row shows the list's name (the tips use it).
        if (const ChatCellObjectPtr row = s.chatObjectByUserID(kThird))
            EXPECT_EQ(row->groupMember->showName(), QStringLiteral("listed 100003"));
        // A later read, sent after every change, is the whole truth again.
        s.setCurrentMeetObj(meet, s.meetReadStarted());
        EXPECT_EQ(statusIn(kThird), c.listedThird.toStdString());
        EXPECT_EQ(statusIn(kFourth), "<none>");
    }
}

TEST(NSQueueWindow, KeepsTenAndAverages)
{
    NSQueue q;
    // An empty queue must answer 0 and not divide by a count of zero.
    EXPECT_EQ(q.dequeue(), 0.0f);
    for (int i = 1; i <= 12; ++i)
        q.enqueue(float(i));
    // Adding does not trim: all 12 values are still there, and it is dequeue() that lets the old
    // ones go.
    EXPECT_EQ(q.count(), 12);
    // Drops only the oldest: 2..12 averages 7.
    EXPECT_FLOAT_EQ(q.dequeue(), 7.0f);
    EXPECT_EQ(q.count(), 11);
    // The second call drops the 2 as well, leaving 3..12: 75 / 10 = 7.5. Each of the two calls
    // removes one value first and then averages the rest.
    EXPECT_FLOAT_EQ(q.dequeue(), 7.5f);
    q.clear();
    EXPECT_EQ(q.count(), 0);
    EXPECT_EQ(q.dequeue(), 0.0f);
}

} // namespace
