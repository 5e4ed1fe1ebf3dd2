// The conference engine between a scripted wrapper and a recording receiver, on a clock that moves
// only when told: result codes that must leave the state alone, the 486 rules, the switch from a
// two-party call in both directions with its 0.5 s and 15 s timers, and the commands it obeys.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <memory>

#include "calls/conference/ZQConference.h"
#include "sip/confcodec/ConfCodec.h"

namespace {

// Headers are kept as the raw bytes the engine handed over; tests decode them with
// confcodec::parseHeaderList to get the header list and the tag.
struct SentMessage
{
    QByteArray body;
    QString to;
    QByteArray headers;
};

// Takes the place of the SIP wrapper: it writes down each call, answer, hang-up and message and
// returns a scripted result. It never calls the engine back by itself, so a test has to deliver
// every call state and message status by hand.
class ScriptedSua : public ConfSuaPort
{
public:
    // Holds the test's receiver before attaching and the engine afterwards; the engine forwards to
    // the earlier delegate what it does not handle itself.
    PjsuaCallback *delegate = nullptr;
    QString user = QStringLiteral("1001");
    QString peer;
    bool registered = true;
    // Returned by makeCall2 and by the one-argument answerCall. Hanging up the current call and
    // sending a message report 0 whatever is set here.
    int callResult = 0;
    QStringList actions; // "call <to>", "answer <code>", "end"
    QList<QByteArray> callHeaders;
    QList<SentMessage> messages;

    PjsuaCallback *callbackDelegate() const override { return delegate; }
    void setDelegate(PjsuaCallback *d) override { delegate = d; }
    QString userName() override { return user; }
    QString peerUserName() override { return peer; }
    bool isUserRegistered() override { return registered; }
    // The SIP Call-ID of the call in progress; a script that names none lets any id through.
    QString current;
    // The attempt is recorded even when it fails, but only a successful one becomes the current
    // call, under an id such as "out-meet_1001_1700000000". The engine can read that id through
    // currentCallId and pass it back when it hangs up.
    int makeCall2(const QString &to, const QByteArray &headers) override
    {
        actions.append("call " + to);
        callHeaders.append(headers);
        if (callResult == 0)
            current = "out-" + to;
        return callResult;
    }
    bool isCurrent(const std::string &callId) const
    {
        return current.isEmpty() || current == QString::fromStdString(callId);
    }
    // The form with a call id acts only if that id is the current call's. A mismatch leaves its
    // own text in the action list, so a test can tell a refused answer from one that was never
    // tried. endCall follows the same scheme.
    int answerCall(int status, const std::string &callId) override
    {
        if (!isCurrent(callId)) {
            actions.append("answer of another call refused");
            return -32;
        }
        return answerCall(status);
    }
    int endCall(const std::string &callId) override
    {
        if (!isCurrent(callId)) {
            actions.append("end of another call refused");
            return -32;
        }
        return endCall();
    }
    std::string currentCallId() override { return current.toStdString(); }
    using ConfSuaPort::answerCall;
    using ConfSuaPort::endCall;
    int answerCall(int status) override
    {
        actions.append("answer " + QString::number(status));
        return callResult;
    }
    int endCall() override
    {
        actions.append("end");
        return 0;
    }
    int sendMessageEx(const QByteArray &body, const QString &to, const QByteArray &headers) override
    {
        messages.append({ body, to, headers });
        return 0;
    }
};

// Plays both the conference receiver and the delegate that was there before the engine. Both write
// to one list, so tests can check the order between the two kinds of event; the word "passed"
// marks what the engine merely forwarded.
class RecordingReceiver : public ConfCallback, public PjsuaCallback
{
public:
    QStringList events;

    void On_Inviting(
        const QString &inviter, const QString &gid, const QString &sid, const QString &callId) override
    {
        events.append(QStringLiteral("inviting %1 %2 %3 %4").arg(inviter, gid, sid, callId));
    }
    // An empty group id leaves two spaces in a row, hence the double space in expectations such as
    // "entered  meet_1001_1700000000".
    void On_Entered(const QString &gid, const QString &sid) override
    {
        events.append(QStringLiteral("entered %1 %2").arg(gid, sid));
    }
    // Statuses seen in the tests: 1 request sent, 2 peer accepted, 3 request received, 0 the
    // awaited room is calling, -1 peer refused, -2 the switch failed after it had been agreed.
    void On_P2P_To_Conf(const QString &user, const QString &gid, const QString &sid, int status) override
    {
        events.append(QStringLiteral("p2p %1 %2 %3 %4").arg(user, gid, sid).arg(status));
    }
    void On_Ending(const QString &gid, const QString &sid, int code) override
    {
        events.append(QStringLiteral("ending %1 %2 %3").arg(gid, sid).arg(code));
    }
    // The detail is parsed and written again in compact form, so expectations do not depend on the
    // whitespace the engine leaves in its JSON.
    void On_Error(
        const QString &user, const QString &gid, const QString &sid, int code, const QString &detail) override
    {
        events.append(QStringLiteral("error %1 %2 %3 %4 %5")
                          .arg(user, gid, sid)
                          .arg(code)
                          .arg(QString::fromUtf8(
                              QJsonDocument::fromJson(detail.toUtf8()).toJson(QJsonDocument::Compact))));
    }
    // QMap iterates in key order, so the members appear sorted by user id, whatever their order in
    // the command. Each reads id:join/mic, for instance "2001:183/-1".
    void On_User_Status(const QString &user, const QString &gid, const QString &sid,
        const QMap<QString, UserStatus> &members) override
    {
        QStringList states;
        for (auto it = members.cbegin(); it != members.cend(); ++it)
            states.append(
                QStringLiteral("%1:%2/%3").arg(it.key()).arg(it.value().join()).arg(it.value().mic()));
        events.append(QStringLiteral("status %1 %2 %3 %4").arg(user, gid, sid, states.join(u',')));
    }

    // What the engine passes on.
    int onIncomingCallNotify(const std::string &caller, const std::string &, const std::string &) override
    {
        events.append("passed incoming " + QString::fromStdString(caller));
        return 0;
    }
    int onCallStateNotify(int state) override
    {
        events.append("passed state " + QString::number(state));
        return 0;
    }
    int onRegisterStateNotify(int code) override
    {
        events.append("passed reg " + QString::number(code));
        return 0;
    }
    int onMessageRecieved(const std::string &body) override
    {
        events.append("passed message " + QString::fromStdString(body));
        return 0;
    }
    int onMessageStatus(
        const std::string &, const std::string &, const std::string &, int status, int tag) override
    {
        events.append(QStringLiteral("passed message status %1 %2").arg(status).arg(tag));
        return 0;
    }
    int onNetStateReportDuringCall(int) override { return 0; }
    int onLog(int, const std::string &) override { return 0; }
};

// A room id has three parts joined by underscores, and the form matters: the incoming call table
// shows that "meet_abc", with two parts, is treated as an ordinary caller. The middle part equals
// the scripted user's own id.
const QString kConfRoom = QStringLiteral("meet_1001_1700000000");

// Builds a message body the way the engine expects to receive it: JSON text wrapped in base64.
std::string command(const QJsonObject &object)
{
    return QJsonDocument(object).toJson().toBase64().toStdString();
}

class Conference : public ::testing::Test
{
public:
    platform::ManualTimerSource clock;
    // Not owned: the engine holds the wrapper after attaching. The pointer dangles once zq is
    // reset, until attach() sets it again.
    ScriptedSua *sua = nullptr;
    RecordingReceiver receiver; // both the conference receiver and the previous delegate
    std::unique_ptr<ZQConference> zq;

    void SetUp() override
    {
        platform::TimerSource::setInstance(&clock);
        attach();
    }
    // A fresh engine on a fresh wrapper, for the next row of a table.
    void restart()
    {
        // The old engine goes first, then events() delivers and throws away what it had queued, so
        // nothing from the previous row shows up in the next one. The clock is kept and not turned
        // back.
        zq.reset();
        events();
        attach();
    }
    // The receiver has to be the wrapper's delegate before AttachSuaObj, since the engine takes
    // that place and passes on to whoever held it. The raw pointer is fetched before the move,
    // after which port is empty.
    void attach()
    {
        zq = std::make_unique<ZQConference>();
        auto port = std::make_unique<ScriptedSua>();
        sua = port.get();
        sua->delegate = &receiver;
        ASSERT_EQ(zq->AttachSuaObj(std::move(port), &receiver), 0);
        ASSERT_EQ(sua->delegate, zq.get());
    }
    void TearDown() override
    {
        // The engine is destroyed while the manual clock is still installed, so its timers never
        // outlive their source.
        zq.reset();
        platform::TimerSource::setInstance(nullptr);
    }

    // Runs what the engine queued to the main queue and returns the events since the last call.
    QStringList events()
    {
        // The engine reports through the event queue, so a test that read receiver.events directly
        // could miss events still waiting there. Reading also empties the list, which makes each
        // call show only what is new.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QStringList out = receiver.events;
        receiver.events.clear();
        return out;
    }

    // Brings the engine into a running two-party call: an incoming call, then state 9. The wrapper
    // gets the same call id, "cid-1", because a hang-up carrying another id would be refused.
    // Events and actions of the setup are dropped, so tests see only what follows.
    void twoPartyCallFrom(const QString &peer)
    {
        zq->onIncomingCallNotify(peer.toStdString(), "0086138", "cid-1");
        zq->onCallStateNotify(9);
        sua->peer = peer;
        sua->current = "cid-1";
        events();
        sua->actions.clear();
    }

    // Sender and UserID are the same person here. Whether the request counts depends on that
    // person being the peer of the running call: "1002" is accepted after
    // twoPartyCallFrom("1002"), "1009" is dropped.
    void switchRequestFrom(const QString &peer, const QString &room)
    {
        zq->onMessageRecievedFrom(peer.toStdString(),
            command({ { "Command", "INVITE_USER" }, { "UserID", peer }, { "GroupID", "g5" },
                { "SessionID", room }, { "Member", QJsonArray { QJsonObject { { "UserID", "1001" } } } } }));
    }

    // What a refused operation must leave untouched. Actions and messages are compared by number,
    // which is enough because both lists only grow between two snapshots.
    struct Snapshot
    {
        QString conf, inviting, peer;
        int category;
        bool calling, entering, invitingFlag;
        QStringList users;
        qsizetype actions, messages;
        bool operator==(const Snapshot &) const = default;
    };
    // The values are matched to the fields by position. The first three are all strings and the
    // three flags all bool, so a swapped pair would still compile; keep the order in step with the
    // struct.
    Snapshot snapshot() const
    {
        return { zq->confId(), zq->onInvitingConfId(), zq->peerUserId(), zq->meCategory(), zq->onP2pCalling(),
            zq->onP2pEntering(), zq->onP2pInviting(), zq->onP2pUsers(), sua->actions.size(),
            sua->messages.size() };
    }
};

} // namespace

TEST_F(Conference, RefusedOperationsChangeNoState)
{
    struct Case
    {
        const char *name;
        std::function<void(Conference &)> setup;
        std::function<int(ZQConference &)> operation;
        int expected;
    };
    // No state 9 is delivered here. The rows using this setup show that the engine counts itself
    // as in the conference from the moment the room is called, not only once the call is answered.
    const auto inConference = [](Conference &t) {
        ASSERT_EQ(t.zq->Enter2({}, kConfRoom, {}), 0);
        t.sua->actions.clear();
    };
    const auto idle = [](Conference &) {};
    // Codes by cause: 32770 for a missing room or an empty user list, 32772 for a wrong state,
    // 32773 for a conference already under way, 32774 when not registered. An empty own user id
    // also gives 32772, as does switching a call whose peer id begins with "meet_".
    const Case cases[] = {
        { "enter without a room", idle, [](ZQConference &e) { return e.Enter2("g", {}, { "2" }); }, 32770 },
        { "invited enter without a room", idle, [](ZQConference &e) { return e.InvitedEnter("g", {}); },
            32770 },
        { "enter without own id", [](Conference &t) { t.sua->user.clear(); },
            [](ZQConference &e) { return e.Enter2("g", kConfRoom, {}); }, 32772 },
        { "enter during a conference", inConference,
            [](ZQConference &e) { return e.Enter2("g", "meet_2_2", {}); }, 32773 },
        { "enter unregistered", [](Conference &t) { t.sua->registered = false; },
            [](ZQConference &e) { return e.Enter2("g", kConfRoom, {}); }, 32774 },
        { "switch a call with a room", [](Conference &t) { t.twoPartyCallFrom("meet_abc"); },
            [](ZQConference &e) { return e.P2PEnter2({}, kConfRoom, { "3" }); }, 32772 },
        { "invite nobody", inConference, [](ZQConference &e) { return e.Invite({}); }, 32770 },
        { "kick nobody", inConference, [](ZQConference &e) { return e.Kick({}); }, 32770 },
        { "invite outside a conference", idle, [](ZQConference &e) { return e.Invite({ "2" }); }, 32772 },
        { "kick outside a conference", idle, [](ZQConference &e) { return e.Kick({ "2" }); }, 32772 },
        { "grab outside a conference", idle, [](ZQConference &e) { return e.GrabMic(1); }, 32772 },
        { "release outside a conference", idle, [](ZQConference &e) { return e.ReleaseMic(); }, 32772 },
        { "refuse with nothing", idle, [](ZQConference &e) { return e.Refuse(0); }, 32772 },
        { "leave with nothing", idle, [](ZQConference &e) { return e.Leave(); }, 32772 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        c.setup(*this);
        // Taken after the setup, so the state changes and wrapper actions the setup caused are not
        // blamed on the operation.
        const Snapshot before = snapshot();
        EXPECT_EQ(c.operation(*zq), c.expected);
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(events().isEmpty());
    }
    // A detached engine refuses everything as a wrong state.
    ZQConference detached;
    EXPECT_EQ(detached.Enter2({}, kConfRoom, {}), 32772);
    EXPECT_EQ(detached.Leave(), 32772);
}

TEST_F(Conference, AWrapperFailureWhileCallingTheRoomIsReturnedAndForgotten)
{
    // An arbitrary non-zero code, to show that Enter2 hands the wrapper's own result back instead
    // of turning it into one of the engine's codes. The room must not stay behind, or the next
    // attempt would be refused as a second conference.
    sua->callResult = 7;
    EXPECT_EQ(zq->Enter2("g1", kConfRoom, { "2001" }), 7);
    EXPECT_TRUE(zq->confId().isEmpty());
    EXPECT_EQ(zq->meCategory(), ZQConference::kCategoryInvited);
}

TEST_F(Conference, EnteringCallsTheRoomWithItsHeaders)
{
    ASSERT_EQ(zq->Enter2("g1", kConfRoom, { "2001", "2002" }), 0);
    EXPECT_EQ(sua->actions, QStringList { "call " + kConfRoom });
    QList<confcodec::Header> headers;
    // The headers reach the wrapper already encoded, so they are decoded and compared with the
    // codec's own list for this group and these members instead of with fixed bytes.
    ASSERT_TRUE(confcodec::parseHeaderList(sua->callHeaders.first(), &headers));
    EXPECT_EQ(headers, confcodec::roomCallHeaders("g1", { "2001", "2002" }));
    EXPECT_EQ(zq->meCategory(), ZQConference::kCategoryStarter);

    zq->onCallStateNotify(7); // ringing: nothing
    zq->onCallStateNotify(9);
    // The group id "g1" went out in the call headers but does not come back: for a conference
    // entered from this side the event carries an empty group.
    EXPECT_EQ(events(), QStringList { "entered  " + kConfRoom });
    // While in the conference no other call gets through.
    zq->onIncomingCallNotify("1002", "x", "cid-2");
    EXPECT_EQ(sua->actions.last(), "answer 486");
    EXPECT_TRUE(events().isEmpty());
    // The state that ended the call becomes the code of the ending event, here 10, and the room is
    // forgotten so that a new one can be entered.
    zq->onCallStateNotify(10);
    EXPECT_EQ(events(), QStringList { "ending  " + kConfRoom + " 10" });
    EXPECT_TRUE(zq->confId().isEmpty());
}

// Who rings through while a conference runs or a switch is pending, and what the receiver hears.
TEST_F(Conference, IncomingCallRules)
{
    struct Case
    {
        const char *name;
        std::function<void(Conference &)> setup;
        const char *caller;
        const char *display;
        QString answer; // the wrapper action, empty for none
        QStringList reported;
    };
    const auto idle = [](Conference &) {};
    // The switch request makes the engine hang up the two-party call and report status 3. Both are
    // cleared here, so a row sees only its reaction to the new incoming call.
    const auto pending = [](Conference &t) {
        t.twoPartyCallFrom("1002");
        t.switchRequestFrom("1002", kConfRoom);
        t.events();
        t.sua->actions.clear();
    };
    const auto conference = [](Conference &t) {
        ASSERT_EQ(t.zq->Enter2({}, kConfRoom, {}), 0);
        t.sua->actions.clear();
    };
    // The display name of a room's call carries inviter and group split by a bar: "1002|g5" gives
    // inviter 1002 and group g5, while "1002" without a bar leaves both empty. The awaited room is
    // reported as status 0 and not answered yet; the answer comes later through InvitedEnter.
    const Case cases[] = {
        { "conference, two-party caller", conference, "1003", "x", "answer 486", {} },
        { "conference, another room", conference, "meet_5_5", "1005|g", "answer 486", {} },
        { "switch pending, two-party caller", pending, "1003", "x", "answer 486", {} },
        { "switch pending, another room", pending, "meet_5_5", "1005|g", "answer 486", {} },
        { "switch pending, the awaited room", pending, "meet_1001_1700000000", "1002|g5", {},
            { "p2p 1002 g5 " + kConfRoom + " 0" } },
        { "idle, a room", idle, "meet_1001_1700000000", "1002|g5", {},
            { "inviting 1002 g5 " + kConfRoom + " cid-9" } },
        { "idle, a room without inviter", idle, "meet_1001_1700000000", "1002", {},
            { "inviting   " + kConfRoom + " cid-9" } },
        { "idle, meet_ with two parts", idle, "meet_abc", "x", {}, { "passed incoming meet_abc" } },
        { "idle, two-party caller", idle, "1003", "x", {}, { "passed incoming 1003" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        c.setup(*this);
        zq->onIncomingCallNotify(c.caller, c.display, "cid-9");
        EXPECT_EQ(sua->actions, c.answer.isEmpty() ? QStringList() : QStringList { c.answer });
        EXPECT_EQ(events(), c.reported);
    }
}

TEST_F(Conference, SwitchRequestAcceptedCallsTheRoomHalfASecondLater)
{
    twoPartyCallFrom("1002");
    ASSERT_TRUE(zq->onP2pCalling());
    // With a two-party call running, the room is not called yet. The peer first gets a message
    // asking it to move over, and everything after this line depends on how it answers.
    ASSERT_EQ(zq->P2PEnter2({}, kConfRoom, { "1002", "1003" }), 0);
    ASSERT_EQ(sua->messages.size(), 1);
    EXPECT_EQ(sua->messages[0].to, "1002");
    std::optional<int> tag;
    QList<confcodec::Header> headers;
    ASSERT_TRUE(confcodec::parseHeaderList(sua->messages[0].headers, &headers, &tag));
    // The tag comes back with the message status and tells the engine which kind of message was
    // answered, so a 200 for a room command is not mistaken for consent to switch.
    EXPECT_EQ(tag, confcodec::kTagSwitchRequest);
    EXPECT_EQ(headers, (QList<confcodec::Header> { { "Message-Type", "None" } }));
    confcodec::Command sent;
    ASSERT_EQ(confcodec::decode(sua->messages[0].body, &sent), confcodec::Decoded::Command);
    EXPECT_EQ(sent.command, "INVITE_USER");
    EXPECT_EQ(sent.userId, "1001");
    EXPECT_EQ(sent.members.size(), 2);
    EXPECT_EQ(events(), QStringList { "p2p 1001  " + kConfRoom + " 1" });

    // Answers to room commands are ignored; others go on.
    zq->onMessageStatus("-1", "x", "b", 200, confcodec::kTagRoomCommand);
    // Tag 5 is none of the engine's own, so this status goes on to the previous delegate.
    zq->onMessageStatus("-1", "x", "b", 200, 5);
    EXPECT_EQ(events(), QStringList { "passed message status 200 5" });

    // The peer's 200 ends the two-party call at once and starts the entering delay; the room is
    // called only when that delay runs out.
    zq->onMessageStatus("-1", "1002", "b", 200, confcodec::kTagSwitchRequest);
    EXPECT_EQ(sua->actions, QStringList { "end" });
    EXPECT_EQ(events(), QStringList { "p2p 1001  " + kConfRoom + " 2" });
    // The peer's hang-up of the two-party call, queued before our own, ends nothing of the switch.
    zq->onCallStateNotify(10);
    EXPECT_TRUE(events().isEmpty());
    // Stops one millisecond short of the delay and then takes the last step, so the test fails if
    // the timer fires early as well as late.
    clock.advance(ZQConference::kEnteringDelayMs - 1);
    EXPECT_EQ(sua->actions, QStringList { "end" });
    clock.advance(1);
    EXPECT_EQ(sua->actions, (QStringList { "end", "call " + kConfRoom }));
    // The members given to P2PEnter2 were kept through the delay and now go into the room's call
    // headers, with the same empty group.
    ASSERT_TRUE(confcodec::parseHeaderList(sua->callHeaders.last(), &headers));
    EXPECT_EQ(headers, confcodec::roomCallHeaders({}, { "1002", "1003" }));

    zq->onCallStateNotify(9);
    EXPECT_EQ(events(), QStringList { "entered  " + kConfRoom });
    // Entering the room closes the switch: the former call and its peer are forgotten, so later
    // operations concern the conference alone.
    EXPECT_FALSE(zq->onP2pCalling());
    EXPECT_TRUE(zq->peerUserId().isEmpty());
}

TEST_F(Conference, SwitchRequestRefusedDropsTheRoom)
{
    twoPartyCallFrom("1002");
    ASSERT_EQ(zq->P2PEnter2({}, kConfRoom, { "1002" }), 0);
    events();
    // Here 486 is the answer to the switch request, not to a call. The engine gives up the room,
    // while the two-party call is left running and no delay timer is started.
    zq->onMessageStatus("-1", "1002", "b", 486, confcodec::kTagSwitchRequest);
    EXPECT_EQ(events(), QStringList { "p2p 1001  " + kConfRoom + " -1" });
    EXPECT_TRUE(zq->confId().isEmpty());
    EXPECT_FALSE(zq->onP2pEntering());
    EXPECT_TRUE(sua->actions.isEmpty()); // the two-party call goes on
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(Conference, RoomCallFailingAfterASwitchReportsTheSwitchFailedFirst)
{
    twoPartyCallFrom("1002");
    ASSERT_EQ(zq->P2PEnter2({}, kConfRoom, { "1002" }), 0);
    zq->onMessageStatus("-1", "1002", "b", 200, confcodec::kTagSwitchRequest);
    clock.advance(ZQConference::kEnteringDelayMs);
    events();
    // State 3 arrives in place of 9, so the room's call failed after the peer had already agreed.
    // The receiver hears that the switch failed (-2) and then that the conference ended, with the
    // state 3 as its code.
    zq->onCallStateNotify(3);
    EXPECT_EQ(events(), (QStringList { "p2p 1001  " + kConfRoom + " -2", "ending  " + kConfRoom + " 3" }));
}

TEST_F(Conference, SwitchRequestReceivedWaitsFifteenSecondsForTheRoom)
{
    twoPartyCallFrom("1002");
    switchRequestFrom("1002", kConfRoom);
    // The request is followed without asking the user: the two-party call is hung up straight away
    // and the engine starts waiting for the room to call.
    EXPECT_EQ(sua->actions, QStringList { "end" });
    EXPECT_EQ(events(), QStringList { "p2p 1002 g5 " + kConfRoom + " 3" });
    EXPECT_TRUE(zq->onP2pInviting());
    // The ended two-party call reports nothing.
    zq->onCallStateNotify(10);
    clock.advance(ZQConference::kInvitingWaitMs - 1);
    EXPECT_TRUE(events().isEmpty());
    clock.advance(1);
    // No room called in time. The switch is reported as failed and then the conference as ended,
    // with code 10. The group is g5 here because the peer's request named it.
    EXPECT_EQ(events(), (QStringList { "p2p 1002 g5 " + kConfRoom + " -2", "ending g5 " + kConfRoom + " 10" }));
    // The session manager answers the end with a leave, which clears what is left.
    zq->Leave();
    EXPECT_FALSE(zq->onP2pInviting());
    EXPECT_TRUE(zq->onInvitingConfId().isEmpty());
}

TEST_F(Conference, SwitchRequestReceivedThenTheRoomCallIsAccepted)
{
    twoPartyCallFrom("1002");
    switchRequestFrom("1002", kConfRoom);
    events();
    // Without this the wrapper would still hold "cid-1", since ending a call does not clear the
    // id, and it would refuse the answer that InvitedEnter gives under "cid-room".
    sua->current = "cid-room"; // the wrapper took the room's call
    zq->onIncomingCallNotify(kConfRoom.toStdString(), "1002|g5", "cid-room");
    EXPECT_EQ(events(), QStringList { "p2p 1002 g5 " + kConfRoom + " 0" });
    // The room's arrival cancels the waiting timer; left running, it would report a failed switch
    // in the middle of the conference.
    EXPECT_EQ(clock.pendingCount(), 0u);
    ASSERT_EQ(zq->InvitedEnter("g5", kConfRoom), 0);
    EXPECT_EQ(sua->actions.last(), "answer 200");
    zq->onCallStateNotify(9);
    EXPECT_EQ(events(), QStringList { "entered  " + kConfRoom });
    EXPECT_EQ(zq->confId(), kConfRoom);
    EXPECT_FALSE(zq->onP2pInviting());
}

TEST_F(Conference, RefusingASwitchTellsThePeer)
{
    twoPartyCallFrom("1002");
    switchRequestFrom("1002", kConfRoom);
    events();
    ASSERT_EQ(zq->Refuse(1), 0);
    ASSERT_EQ(sua->messages.size(), 1);
    // The refusal goes to the peer and not to the room. Its UserID names the peer, while the
    // refusing user appears as the member: entry "1001" with join 402.
    EXPECT_EQ(sua->messages[0].to, "1002");
    confcodec::Command sent;
    ASSERT_EQ(confcodec::decode(sua->messages[0].body, &sent), confcodec::Decoded::Command);
    EXPECT_EQ(sent.command, "USER_STATUS");
    EXPECT_EQ(sent.userId, "1002");
    EXPECT_EQ(sent.sessionId, kConfRoom);
    EXPECT_EQ(confcodec::userStatuses(sent).value("1001").join(), 402);
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_TRUE(zq->onInvitingConfId().isEmpty());
    // The two-party call does not come back after a refusal, since it was hung up when the request
    // arrived.
    EXPECT_FALSE(zq->onP2pCalling());
}

// Commands act only on our own conference and only from the call's peer; bodies that are no
// conference command go on only from the service.
TEST_F(Conference, CommandsAreCheckedAgainstTheirSender)
{
    twoPartyCallFrom("1002");
    // A switch request naming someone other than the peer is dropped.
    switchRequestFrom("1009", kConfRoom);
    EXPECT_TRUE(sua->actions.isEmpty());
    EXPECT_TRUE(events().isEmpty());
    EXPECT_FALSE(zq->onP2pInviting());
    sua->actions.clear();

    restart();
    ASSERT_EQ(zq->Enter2({}, kConfRoom, {}), 0);
    const std::string room = kConfRoom.toStdString();
    // Three members for three cases: one with only a join value, one without any status, one with
    // only a microphone value. The second is left out of the report and a missing value reads -1,
    // giving "2001:183/-1,2003:-1/2".
    const auto status = [](const QString &sid) {
        return command({ { "Command", "USER_STATUS" }, { "UserID", "1001" }, { "SessionID", sid },
            { "Member",
                QJsonArray {
                    QJsonObject { { "UserID", "2001" }, { "Status", QJsonObject { { "join", "183" } } } },
                    QJsonObject { { "UserID", "2002" } },
                    QJsonObject {
                        { "UserID", "2003" }, { "Status", QJsonObject { { "flowmic", "1" } } } } } } });
    };
    // The sender is the right room but the session is another one, so the command is dropped.
    zq->onMessageRecievedFrom(room, status("meet_other_1"));
    zq->onMessageRecievedFrom(room, status(kConfRoom));
    zq->onMessageRecievedFrom(room,
        command({ { "Command", "ON_ERROR" }, { "SessionID", kConfRoom }, { "Error", "606" },
            { "Detail", QJsonObject { { "Content", "full" } } } }));
    // The same error with its number written as a JSON number instead of a string brings no event;
    // the expected list holds just one error.
    zq->onMessageRecievedFrom(
        room, command({ { "Command", "ON_ERROR" }, { "SessionID", kConfRoom }, { "Error", 606 } }));
    // The key is "cmd" and not "Command", so this is no conference command. The same body is sent
    // from the room, from a user and from the service, and only the last is passed on.
    const std::string push = command({ { "cmd", "happy_birthday" } });
    zq->onMessageRecievedFrom(room, push);
    zq->onMessageRecievedFrom("1002", push);
    zq->onMessageRecievedFrom("voxlin", push);
    // One byte over the size limit: dropped even though the service sent it.
    zq->onMessageRecievedFrom("voxlin", std::string(confcodec::kMaxBodyBytes + 1, 'A'));
    EXPECT_EQ(events(),
        (QStringList { "status 1001  " + kConfRoom + " 2001:183/-1,2003:-1/2",
            "error   " + kConfRoom + R"( 606 {"Content":"full"})",
            "passed message " + QString::fromStdString(push) }));
}

// A room refuses a caller with ON_ERROR and a final answer, in either order.
TEST_F(Conference, ARefusalReportAfterTheRoomCallEndedStillArrives)
{
    ASSERT_EQ(zq->Enter2("g3", kConfRoom, {}), 0);
    // State 5 ends the room's call before its reason arrives. The ending event is thrown away, so
    // that only the late error remains to be checked.
    zq->onCallStateNotify(5);
    events();
    // The session inside Detail names a different room on purpose: what is matched is the outer
    // SessionID, and the inner one merely travels along in the detail text.
    zq->onMessageRecievedFrom(kConfRoom.toStdString(),
        command({ { "Command", "ON_ERROR" }, { "SessionID", kConfRoom }, { "UserID", "1001" }, { "Error", "603" },
            { "Detail", QJsonObject { { "SessionID", "meet_2_2" } } } }));
    // Sender and session agree with each other here, but it is not the room just called, so
    // nothing is reported.
    zq->onMessageRecievedFrom(
        "meet_5_5", command({ { "Command", "ON_ERROR" }, { "SessionID", "meet_5_5" }, { "Error", "606" } }));
    EXPECT_EQ(events(), QStringList { "error 1001  " + kConfRoom + R"( 603 {"SessionID":"meet_2_2"})" });
}

TEST_F(Conference, RoomCommandsGoToTheRoom)
{
    ASSERT_EQ(zq->Enter2({}, kConfRoom, {}), 0);
    ASSERT_EQ(zq->Invite({ "2001" }), 0);
    ASSERT_EQ(zq->Kick({ "2002" }), 0);
    ASSERT_EQ(zq->GrabMic(1), 0);
    ASSERT_EQ(zq->ReleaseMic(), 0);
    // In the order of the four calls above. GrabMic and ReleaseMic both send CHANGE_MIC; this
    // table tells them apart only by position and does not look at what else they carry.
    const struct
    {
        const char *command;
        const char *type;
    } expected[] = { { "INVITE_USER", "Web" }, { "KICK_USER", "None" }, { "CHANGE_MIC", "None" },
        { "CHANGE_MIC", "None" } };
    ASSERT_EQ(sua->messages.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sua->messages[i].to, kConfRoom);
        confcodec::Command sent;
        ASSERT_EQ(confcodec::decode(sua->messages[i].body, &sent), confcodec::Decoded::Command);
        EXPECT_EQ(sent.command, expected[i].command);
        QList<confcodec::Header> headers;
        std::optional<int> tag;
        ASSERT_TRUE(confcodec::parseHeaderList(sua->messages[i].headers, &headers, &tag));
        EXPECT_EQ(headers.first().value, expected[i].type);
        EXPECT_EQ(tag, confcodec::kTagRoomCommand);
    }
    ASSERT_EQ(zq->Leave(), 0);
    EXPECT_EQ(sua->actions.last(), "end");
    EXPECT_TRUE(zq->confId().isEmpty());
}

// A room's invitation still ringing when a newer call took the wrapper's line (a restart of the
// service left it hanging, the wrapper dropped it): answering, refusing or leaving it never reaches
// that newer call, and a screen of an older room cannot end the invitation ringing now.
TEST_F(Conference, ARoomActsOnItsOwnCallOnly)
{
    // Same user and an earlier number, so it is a well-formed room id that differs from the
    // ringing one only in its last part.
    const QString older = QStringLiteral("meet_1001_1600000000");
    struct Case
    {
        const char *name;
        std::function<int(ZQConference &)> operation;
        QStringList actions;
    };
    const Case cases[] = {
        { "accept", [](ZQConference &e) { return e.InvitedEnter("g5", kConfRoom); },
            { "answer of another call refused" } },
        { "refuse", [](ZQConference &e) { return e.Refuse(0, kConfRoom); },
            { "end of another call refused" } },
        { "leave", [](ZQConference &e) { return e.Leave(kConfRoom); }, { "end of another call refused" } },
        { "leave, whatever room", [](ZQConference &e) { return e.Leave(); },
            { "end of another call refused" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        zq->onRegisterStateNotify(200); // the engine learns the user's id
        sua->current = "cid-room";
        zq->onIncomingCallNotify(kConfRoom.toStdString(), "1002|g5", "cid-room");
        ASSERT_EQ(
            events(), (QStringList { "passed reg 200", "inviting 1002 g5 " + kConfRoom + " cid-room" }));
        // The wrapper now holds another call, while the engine still remembers "cid-room" as the
        // id of its invitation.
        sua->current = "cid-newer";
        EXPECT_NE(c.operation(*zq), 0);
        // The refusal texts prove that the engine passed the invitation's call id. Had it used the
        // forms without an id, the list would read "answer 200" or "end", and the newer call would
        // have been hit.
        EXPECT_EQ(sua->actions, c.actions);
    }

    // The screen of an older room leaves or refuses while a newer invitation rings: nothing happens to
    // the ringing one, which is then answered as usual.
    for (const bool leave : { true, false }) {
        SCOPED_TRACE(leave ? "older room leaves" : "older room refuses");
        restart();
        zq->onRegisterStateNotify(200);
        sua->current = "cid-room";
        zq->onIncomingCallNotify(kConfRoom.toStdString(), "1002|g5", "cid-room");
        events();
        // The room is compared before the wrapper is touched: a name that does not match gives
        // WrongState, leaves the action list empty and keeps the invitation ringing.
        EXPECT_EQ(leave ? zq->Leave(older) : zq->Refuse(0, older), ZQConference::WrongState);
        EXPECT_TRUE(sua->actions.isEmpty());
        EXPECT_EQ(zq->onInvitingConfId(), kConfRoom);
        EXPECT_EQ(zq->InvitedEnter("g5", kConfRoom), 0);
        EXPECT_EQ(sua->actions, QStringList { "answer 200" });
        EXPECT_EQ(zq->Leave(kConfRoom), 0);
        EXPECT_EQ(sua->actions.last(), "end");
    }
}

// A two-party call hung up on this side ends with no state from the wrapper; a group call started
// after it calls its room as from an idle line, instead of asking that call's former peer to switch
// (which would put the room in no group).
TEST_F(Conference, AGroupCallAfterATwoPartyCallHungUpHereCallsItsRoom)
{
    twoPartyCallFrom("1002");
    // An empty id is how the engine can notice that the two-party call is gone: no call state was
    // delivered, so its own record of the call and the peer is still the one left by the setup.
    sua->current.clear(); // the wrapper holds no call any more
    ASSERT_EQ(zq->Enter2("g1", kConfRoom, { "2001" }), 0);
    // The room is called immediately, with no hang-up before it and no message to 1002, and the
    // headers below still carry group g1.
    EXPECT_EQ(sua->actions, QStringList { "call " + kConfRoom });
    EXPECT_TRUE(sua->messages.isEmpty());
    QList<confcodec::Header> headers;
    ASSERT_TRUE(confcodec::parseHeaderList(sua->callHeaders.last(), &headers));
    EXPECT_EQ(headers, confcodec::roomCallHeaders("g1", { "2001" }));
}
