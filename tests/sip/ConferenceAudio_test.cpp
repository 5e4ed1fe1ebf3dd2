// Three members in one of the service's rooms, each a SIP peer process running the conference
// engine with a tone of its own as microphone: each must hear the other two tones and not its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "service/sip/SipConfRooms.h"
#include "sip/stack/pjmedia/wav_file.h"
#include "support/SipPeerProcess.h"
#include "tests/sip/AudioSignals.h"
#include "tests/sip/RegistrarFixture.h"

namespace {

constexpr int kRate = 16000;

std::string writeTone(const QString &dir, const std::string &name, double hz)
{
    const std::string path = (dir + u'/' + QString::fromStdString(name)).toStdString();
    EXPECT_TRUE(audiotest::writeWav(path, kRate, audiotest::tone(kRate, hz, 10.0, 6000)));
    return path;
}

std::size_t recorded(const std::string &path)
{
    WavData d;
    return wav_read(path, &d) ? d.samples.size() : 0;
}

// The last `window` seconds of what was recorded, once `seconds` more than `from` samples exist.
audiotest::Samples heard(const std::string &path, std::size_t from, double seconds, double window)
{
    WavData d;
    const std::size_t want = from + std::size_t(seconds * kRate);
    testutil::waitUntil([&] { return wav_read(path, &d) && d.samples.size() >= want; }, 30000);
    if (d.samples.size() < want)
        return {};
    return audiotest::Samples(d.samples.end() - std::ptrdiff_t(window * kRate), d.samples.end());
}

} // namespace

TEST(ConferenceAudio, ThreeMembersHearTheOthersAndNotThemselves)
{
    TestRegistrar service;
    SipConfRooms rooms(service.server, service.registrar, service.router);
    rooms.install();
    const QString home = testutil::homeDir();
    const std::string room = "meet_1001_1700000009";
    struct Member
    {
        std::string user;
        double hz;
        std::unique_ptr<PeerProcess> peer;
        std::string heard;
    } members[]
        = { { "1001", 500, nullptr, {} }, { "1002", 800, nullptr, {} }, { "1003", 1300, nullptr, {} } };
    for (Member &m : members) {
        m.peer = std::make_unique<PeerProcess>(service.address(), m.user, "tok-" + m.user, "member" + m.user);
        ASSERT_EQ(m.peer->next("reg"), "reg 200");
        m.peer->send("conf attach");
        ASSERT_EQ(m.peer->next("result conf-attach"), "result conf-attach 0");
        m.peer->send("mic " + writeTone(home, m.user + "-mic.wav", m.hz));
        m.heard = (home + "/" + QString::fromStdString(m.user) + "-heard.wav").toStdString();
        // Both files take effect when the member's stream starts.
        m.peer->send("record " + m.heard);
        ASSERT_EQ(m.peer->next("result record"), "result record 0");
    }
    members[0].peer->send("conf enter - " + room + " 1002,1003");
    ASSERT_EQ(members[0].peer->next("result conf-enter"), "result conf-enter 0");
    ASSERT_EQ(members[0].peer->next("conf entered"), "conf entered - " + room);
    for (Member *m : { &members[1], &members[2] }) {
        ASSERT_EQ(m->peer->next("conf inviting").rfind("conf inviting 1001 - " + room + " ", 0), 0u);
        m->peer->send("conf invitedenter - " + room);
        ASSERT_EQ(m->peer->next("conf entered"), "conf entered - " + room);
    }
    ASSERT_TRUE(testutil::waitUntil([&] {
        const auto info = rooms.room(room);
        if (!info || info->members.size() != 3)
            return false;
        for (const auto &m : info->members)
            if (!m.joined)
                return false;
        return true;
    }));
    // Rooms turn silence suppression on, and a steady tone soon counts as silence: the mix, not
    // the suppression, is under test here.
    for (Member &m : members) {
        m.peer->send("vad 0");
        ASSERT_EQ(m.peer->next("result vad"), "result vad 0");
    }
    // A member's stream starts only once its user agent has loaded the media libraries, which on
    // a busy machine comes seconds after the room counts the member in: until then the mix holds
    // nothing of it, and the first member hears silence (its recording runs on meanwhile). So the
    // windows are measured from when the room receives a steady flow from all three; fewer packets
    // than that can be silence suppression's one in five seconds.
    constexpr std::uint64_t kSteadyPackets = 10;
    std::uint64_t received[3];
    for (int i = 0; i < 3; ++i) {
        const auto counts = rooms.mediaCounts(room, members[i].user);
        ASSERT_TRUE(counts);
        received[i] = counts->packetsReceived;
    }
    ASSERT_TRUE(testutil::waitUntil([&] {
        for (int i = 0; i < 3; ++i) {
            const auto counts = rooms.mediaCounts(room, members[i].user);
            if (!counts || counts->packetsReceived < received[i] + kSteadyPackets)
                return false;
        }
        return true;
    })) << "the room does not receive from every member";
    std::size_t start[3];
    for (int i = 0; i < 3; ++i)
        start[i] = recorded(members[i].heard);
    for (int i = 0; i < 3; ++i) {
        const Member &m = members[i];
        SCOPED_TRACE(m.user);
        const audiotest::Samples s = heard(m.heard, start[i], 2.0, 1.0);
        ASSERT_FALSE(s.empty());
        const double own = audiotest::amplitudeAt(s, kRate, m.hz);
        for (const Member &other : members) {
            if (&other == &m)
                continue;
            EXPECT_GT(audiotest::amplitudeAt(s, kRate, other.hz), 10 * std::max(own, 20.0))
                << "from " << other.user;
        }
    }
}
