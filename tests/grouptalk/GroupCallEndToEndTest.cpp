// Group voice calls end to end: three app processes (the app's own start-up, sign-in, SIP, hub and
// group-call screen, offscreen, with a WAV microphone and no sound device) in the demo group, through
// the service's web API and conference rooms run in this process.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "service/GroupCallRecords.h"
#include "service/sip/SipService.h"
#include "sip/stack/pjmedia/wav_file.h"
#include "support/GroupCallPeer.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "tests/support/ToneAmplitude.h"

namespace {

constexpr int kRate = 16000;
const QString kGroup = QStringLiteral("200001");

class GroupCallEndToEnd : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        records.install(sip.rooms());
        const std::uint16_t port = sip.start(0);
        ASSERT_NE(port, 0);
        server.setSipServers({ { QStringLiteral("127.0.0.1"), port } });
        server.setSipSide({ [this](const QString &user) { return sip.groupCapable(user); },
            [this](
                const QString &user, const QJsonObject &command) { return sip.pushCommand(user, command); },
            [this](const QString &meetCallId, const QString &user) {
                sip.rooms().cancelInvitation(meetCallId.toStdString(), user.toStdString());
            } });
    }
    void TearDown() override
    {
        peers.clear();
        sip.stop();
        WebServiceFixture::TearDown();
    }

    // Demo user n (1…8), signed in and registered.
    GroupCallPeer &addApp(int n)
    {
        const QString home = dir.filePath(QStringLiteral("home-%1").arg(n));
        QDir().mkpath(home);
        peers.push_back(
            std::make_unique<GroupCallPeer>(server.baseUrl(), home, QStringLiteral("1380000000%1").arg(n)));
        GroupCallPeer &peer = *peers.back();
        EXPECT_EQ(peer.next("me "), "me 10000" + std::to_string(n));
        return peer;
    }

    std::optional<GroupStore::CallMember> callRow(const std::string &session, const QString &user)
    {
        const auto call = server.groups().meetCall(QString::fromStdString(session));
        if (call) {
            for (const GroupStore::CallMember &m : call->members)
                if (m.userId == user)
                    return m;
        }
        return std::nullopt;
    }
    bool serviceRowBecomes(const std::string &session, const QString &user, const QString &status)
    {
        return testutil::waitUntil([&] {
            const auto row = callRow(session, user);
            return status.isEmpty() ? !row.has_value() : row && row->callStatus == status;
        });
    }

    // A looping 1 kHz microphone.
    std::string toneFile()
    {
        const std::string path = dir.filePath(QStringLiteral("tone.wav")).toStdString();
        WavWriter w;
        w.open(path, kRate);
        std::vector<std::int16_t> tone(std::size_t(kRate) * 2);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = std::int16_t(std::lround(8000 * std::sin(2 * M_PI * 1000.0 * double(i) / kRate)));
        w.write(tone.data(), tone.size());
        return path;
    }
    // Records what the peer hears until it holds about two seconds, then the 1 kHz amplitude of the
    // second half.
    double heardTone(GroupCallPeer &peer, const QString &name)
    {
        const std::string path = dir.filePath(name).toStdString();
        peer.send("record " + path);
        peer.next("result record");
        const qint64 enough = qint64(kRate) * 2 * 2 + 44;
        EXPECT_TRUE(testutil::waitUntil(
            [&] { return QFileInfo(QString::fromStdString(path)).size() > enough; }, 10000));
        peer.send("record -");
        peer.next("result record");
        WavData wav;
        if (!wav_read(path, &wav) || wav.samples.size() < std::size_t(wav.rate))
            return -1;
        return toneAmplitude(wav.samples, wav.samples.size() / 2, wav.rate, 1000.0);
    }
    // After a change at the speaker's end (a mute), what he said before it still plays out of the
    // buffers between the two apps, for longer than half a recording on a busy machine: records
    // again until the amplitude falls below `quiet`, bounded. The last amplitude, -1 when unreadable.
    double heardToneFallsBelow(GroupCallPeer &peer, const QString &name, double quiet)
    {
        double last = -1;
        testutil::waitUntil(
            [&] {
                last = heardTone(peer, name);
                return last >= 0 && last < quiet;
            },
            GroupCallPeer::kLineWaitMs);
        return last;
    }

    QTemporaryDir dir;
    SipService sip { server.database() };
    GroupCallRecords records { server.groups(), server.database(),
        [this](const QString &user, const QJsonObject &command) { return sip.pushCommand(user, command); } };
    std::vector<std::unique_ptr<GroupCallPeer>> peers;
};

// Start from the group, the invitation on the others, accept once and refuse; the rows on the device
// and on the service; the tone and the mute; leave and the end of the call.
TEST_F(GroupCallEndToEnd, StartAcceptRefuseHearMuteLeave)
{
    GroupCallPeer &a = addApp(1);
    GroupCallPeer &b = addApp(2);
    GroupCallPeer &c = addApp(3);
    a.send("mic " + toneFile());
    a.send("start 200001 100002,100003");
    const std::string session = GroupCallPeer::sessionOf(a.next("call 1 200001 "));
    a.next("entered " + session);
    EXPECT_EQ(b.next("call 2 200001 "), "call 2 200001 " + session);
    EXPECT_EQ(c.next("call 2 200001 "), "call 2 200001 " + session);
    EXPECT_TRUE(b.saw("begin 200001"));
    EXPECT_TRUE(serviceRowBecomes(session, QStringLiteral("100002"), QStringLiteral("183")));
    // Rows of one rank keep the order their members' reports came in, which the two apps race for.
    EXPECT_TRUE(a.rowsBecomeOneOf(
        { "*100001:200:no,100002:183:no,100003:183:no", "*100001:200:no,100003:183:no,100002:183:no" }));

    b.send("accept");
    b.next("entered " + session);
    EXPECT_TRUE(serviceRowBecomes(session, QStringLiteral("100002"), QStringLiteral("200")));
    EXPECT_FALSE(callRow(session, QStringLiteral("100002"))->enterTime.isEmpty());
    c.send("refuse");
    c.next("ended");
    EXPECT_TRUE(serviceRowBecomes(session, QStringLiteral("100003"), QStringLiteral("402")));
    EXPECT_TRUE(a.rowsBecome("*100001:200:no,100002:200:no,100003:402:no"));

    EXPECT_GT(heardTone(b, QStringLiteral("b-heard.wav")), 1000.0);
    a.send("mute 1");
    a.next("result mute");
    const double muted = heardToneFallsBelow(b, QStringLiteral("b-muted.wav"), 100.0);
    EXPECT_TRUE(muted >= 0 && muted < 100.0) << "the tone stayed at " << muted;

    b.send("leave");
    b.next("ended");
    EXPECT_TRUE(a.rowsBecome("*100001:200:no,100003:402:no"));
    EXPECT_TRUE(serviceRowBecomes(session, QStringLiteral("100002"), QString()));
    a.send("leave");
    a.next("ended");
    EXPECT_TRUE(
        testutil::waitUntil([&] { return !server.groups().meetCall(QString::fromStdString(session)); }));
    EXPECT_TRUE(b.saw("end 200001"));
}

// The creator removes a member in the call; an invitee left ringing gets a missed-call tip when the
// call ends; an unanswered row turns 401 on the device's own time-out.
TEST_F(GroupCallEndToEnd, KickNoAnswerAndMissedCall)
{
    GroupCallPeer &a = addApp(1);
    GroupCallPeer &b = addApp(2);
    GroupCallPeer &c = addApp(3);
    a.send("start 200001 100002,100003");
    const std::string session = GroupCallPeer::sessionOf(a.next("call 1 200001 "));
    b.next("call 2 ");
    c.next("call 2 ");
    b.send("accept");
    b.next("entered " + session);
    EXPECT_TRUE(a.rowsBecome("*100001:200:no,100002:200:no,100003:183:no"));
    // The entry makes the app read the call again; that answer restarts every count-down.
    a.send("settled");
    a.next("settled");

    a.send("tick 17");
    EXPECT_TRUE(a.rowsBecome("*100001:200:no,100002:200:no,100003:401:no"));

    a.send("kick 100002");
    EXPECT_EQ(b.next("tip 您被移出"), "tip 您被移出当前会话");
    b.send("canjoin " + session);
    EXPECT_EQ(b.next("canjoin "), "canjoin 0");
    EXPECT_TRUE(serviceRowBecomes(session, QStringLiteral("100002"), QString()));
    EXPECT_TRUE(a.rowsBecome("*100001:200:no,100003:401:no"));

    a.send("leave");
    a.next("ended");
    const std::string tip = c.next("grouptip ");
    EXPECT_TRUE(c.saw("ended"));
    EXPECT_TRUE(tip.rfind("grouptip 200001 ", 0) == 0) << tip;
    EXPECT_NE(tip.find("邀请您加入群聊"), std::string::npos) << tip;
}

// Entries into a running call are seen by everyone in it: an invitee who accepts gets the tip on the
// others' lists, a member who joins on his own (the group's "加入群聊") a row read from the service,
// and each newcomer his own tip and clock. A member busy in another call reads busy, not "no answer".
TEST_F(GroupCallEndToEnd, EntriesAreTippedAndABusyInviteeReadsBusy)
{
    GroupCallPeer &a = addApp(1);
    GroupCallPeer &b = addApp(2);
    GroupCallPeer &c = addApp(3);
    GroupCallPeer &d = addApp(4);
    // d is in a call of his own, so he turns the group's invitation away as busy.
    d.send("start - 100005");
    d.next("entered ");

    a.send("start 200001 100002,100004");
    const std::string session = GroupCallPeer::sessionOf(a.next("call 1 200001 "));
    a.next("entered " + session);
    EXPECT_TRUE(a.saw("tip 您已进入当前会话"));
    EXPECT_TRUE(serviceRowBecomes(session, QStringLiteral("100004"), QStringLiteral("404")));
    b.next("call 2 200001 ");
    b.send("accept");
    b.next("entered " + session);
    EXPECT_TRUE(b.saw("tip 您已进入当前会话"));
    EXPECT_TRUE(a.saw("tip 演示二号加入群聊"));
    EXPECT_TRUE(a.rowsBecome("*100001:200:no,100002:200:no,100004:404:no"));
    EXPECT_EQ(a.rowText("100004"), "用户正忙");

    // c was not invited: he joins the running call from the group.
    c.send("join 200001 " + session);
    c.next("call 3 200001 " + session);
    c.next("entered " + session);
    EXPECT_TRUE(c.saw("tip 您已进入当前会话"));
    EXPECT_TRUE(serviceRowBecomes(session, QStringLiteral("100003"), QStringLiteral("200")));
    EXPECT_FALSE(callRow(session, QStringLiteral("100003"))->enterTime.isEmpty());
    EXPECT_TRUE(a.rowsBecomeOneOf({ "*100001:200:no,100003:200:no,100002:200:no,100004:404:no",
        "*100001:200:no,100002:200:no,100003:200:no,100004:404:no" }));
    for (GroupCallPeer *p : { &a, &b, &c, &d }) {
        p->send("leave");
        p->next("ended");
    }
}

// A two-party call turned into a group call: both screens become the group call, once, and the
// tone crosses the room.
TEST_F(GroupCallEndToEnd, TwoPartyCallBecomesAGroupCall)
{
    GroupCallPeer &a = addApp(1);
    GroupCallPeer &b = addApp(2);
    a.send("mic " + toneFile());
    a.send("p2pcall 100002 13800000002");
    a.next("p2p 1 100002");
    b.next("p2p 2 100001");
    b.send("p2paccept");
    a.next("p2pstate 9");
    a.send("togroup");
    const std::string call = a.next("call 1 - ");
    EXPECT_EQ(b.next("call 1 - "), call);
    a.next("entered ");
    // A room without a group keeps no call on the service: the rows come from the reports alone.
    EXPECT_TRUE(a.rowsBecome("100001:200:no,100002:200:no"));
    EXPECT_GT(heardTone(b, QStringLiteral("b-heard.wav")), 1000.0);
    b.send("leave");
    b.next("ended");
    a.send("leave");
    a.next("ended");
    EXPECT_TRUE(testutil::waitUntil([&] { return sip.rooms().rooms().empty(); }));
}

} // namespace
