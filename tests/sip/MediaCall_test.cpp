// The first real voice call: two voxlin-sip-peer processes call each other through the service.
// Each microphone is a WAV tone; each side records what it hears. The tones must come through the
// whole pipeline (capture, gain control, effect, silk, scrambled RTP, jitter buffer, playback).
#include <gtest/gtest.h>

#include <QDir>

#include <cmath>
#include <memory>
#include <sstream>

#include "sip/stack/pjmedia/wav_file.h"
#include "support/SipPeerProcess.h"
#include "tests/sip/AudioSignals.h"
#include "tests/sip/RegistrarFixture.h"

namespace {

constexpr int kCallRate = 16000;

std::string writeCallTone(const QString &dir, const char *name, double hz)
{
    const std::string path = (dir + u'/' + QString::fromLatin1(name)).toStdString();
    EXPECT_TRUE(audiotest::writeWav(path, kCallRate, audiotest::tone(kCallRate, hz, 3.0, 8000)));
    return path;
}

// What a side has heard so far.
class Recording
{
public:
    explicit Recording(std::string path)
        : m_path(std::move(path))
    {
    }
    std::size_t samples()
    {
        WavData d;
        return wav_read(m_path, &d) ? d.samples.size() : 0;
    }
    // Waits until `seconds` more audio arrived after `from` samples, then returns the last
    // `window` seconds of it (empty when it never came).
    audiotest::Samples after(std::size_t from, double seconds, double window)
    {
        WavData d;
        const std::size_t want = from + std::size_t(seconds * kCallRate);
        testutil::waitUntil([&] { return wav_read(m_path, &d) && d.samples.size() >= want; }, 30000);
        if (d.samples.size() < want)
            return {};
        return audiotest::Samples(d.samples.begin() + std::ptrdiff_t(want - std::size_t(window * kCallRate)),
            d.samples.begin() + std::ptrdiff_t(want));
    }

private:
    std::string m_path;
};

double hz(const audiotest::Samples &s)
{
    return s.empty() ? 0.0 : audiotest::dominantHz(s.data(), s.size(), kCallRate);
}

std::vector<unsigned long long> stats(PeerProcess &peer)
{
    peer.send("stats");
    std::istringstream in(peer.next("stats"));
    std::string word;
    in >> word;
    std::vector<unsigned long long> values;
    for (unsigned long long v; in >> v;)
        values.push_back(v);
    return values;
}

} // namespace

TEST(MediaCall, TwoPeersHearEachOtherWithMuteVoiceChangeNoticesAndQuality)
{
    TestRegistrar service;
    const QString home = testutil::homeDir();
    auto alice = std::make_unique<PeerProcess>(service.address(), "1001", "tok-1001", "Alice");
    auto bob = std::make_unique<PeerProcess>(service.address(), "1002", "tok-1002", "Bob");
    ASSERT_EQ(alice->next("reg"), "reg 200");
    ASSERT_EQ(bob->next("reg"), "reg 200");
    const std::string aliceHeard = (home + "/alice-heard.wav").toStdString();
    const std::string bobHeard = (home + "/bob-heard.wav").toStdString();
    alice->send("mic " + writeCallTone(home, "alice-mic.wav", 700));
    bob->send("mic " + writeCallTone(home, "bob-mic.wav", 1000));
    alice->send("record " + aliceHeard);
    bob->send("record " + bobHeard);
    EXPECT_EQ(alice->next("result record"), "result record 0");
    EXPECT_EQ(bob->next("result record"), "result record 0");

    alice->send("call 1002");
    EXPECT_NE(bob->next("incoming"), "");
    bob->send("answer 200");
    EXPECT_EQ(alice->next("state 9"), "state 9 main");
    EXPECT_EQ(bob->next("state 9"), "state 9 main");
    Recording atAlice(aliceHeard);
    Recording atBob(bobHeard);

    // Each hears the other's tone, not its own.
    const auto bobHears = atBob.after(0, 1.5, 0.5);
    const auto aliceHears = atAlice.after(0, 1.5, 0.5);
    EXPECT_NEAR(hz(bobHears), 700, 25);
    EXPECT_NEAR(hz(aliceHears), 1000, 30);
    EXPECT_GT(audiotest::rms(bobHears), 500);

    // Every RTP datagram either side sent or took went through the scrambling modifier.
    for (PeerProcess *peer : { alice.get(), bob.get() }) {
        const auto s = stats(*peer);
        ASSERT_EQ(s.size(), 7u);
        EXPECT_EQ(s[0], 1u);
        EXPECT_GT(s[1], 40u);
        EXPECT_GT(s[2], 40u);
        EXPECT_EQ(s[3], s[1]); // sent by the session == scrambled on the way out
        EXPECT_GE(s[4], s[2]); // everything received was unscrambled first
    }

    // The voice change shifts the pitch the peer hears (type 1: about +5 semitones, 1.23 times).
    alice->send("voice 1");
    EXPECT_NEAR(hz(atBob.after(atBob.samples(), 1.2, 0.4)), 700 * 1.228, 45);
    alice->send("voice 0");

    // Muted, Alice sends silence; Bob's side goes quiet while the call goes on.
    alice->send("mute 1");
    EXPECT_LT(audiotest::rms(atBob.after(atBob.samples(), 1.0, 0.4)), 100);

    // A notice reaches the local side only: with both microphones muted Alice hears the busy
    // tone (450 Hz) and Bob still hears nothing.
    bob->send("mute 1");
    const std::size_t bobBefore = atBob.samples();
    alice->send("notice call_busy");
    // The busy pattern is 0.35 s of tone and 0.35 s of pause: a 0.7 s window holds one tone.
    const auto noticeAtAlice = atAlice.after(atAlice.samples(), 1.0, 0.7);
    EXPECT_GT(audiotest::amplitudeAt(noticeAtAlice, kCallRate, 450), 1000);
    EXPECT_GT(audiotest::amplitudeAt(noticeAtAlice, kCallRate, 450),
        5 * audiotest::amplitudeAt(noticeAtAlice, kCallRate, 1000));
    EXPECT_LT(audiotest::rms(atBob.after(bobBefore, 0.6, 0.4)), 100);

    // The quality level came at once and then every second, always 0..5.
    int reports = 0;
    for (; reports < 3; ++reports) {
        const std::string line = alice->next("quality", 30000);
        ASSERT_FALSE(line.empty());
        const int level = std::stoi(line.substr(8));
        EXPECT_GE(level, 0);
        EXPECT_LE(level, 5);
    }

    // The reports of each side reach the other: RTCP listens where the offer implies it does.
    for (PeerProcess *peer : { alice.get(), bob.get() }) {
        EXPECT_TRUE(testutil::waitUntil([&] { return stats(*peer).at(6) > 0; }, 30000));
        EXPECT_GT(stats(*peer).at(5), 0u);
    }

    alice->send("hangup");
    EXPECT_EQ(bob->next("state 10"), "state 10 main");
}
