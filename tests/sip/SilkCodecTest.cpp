/*
 * Tests the SILK codec wrapper, its settings and its silence suppression by encoding generated
 * signals and decoding the payloads. paramsFor turns a clock rate, bit rate and packet length into
 * open parameters, roundTrip runs a signal through an opened codec and records the outcome, and
 * sentCount counts what was sent in a range of packets. The mode settings, the suppression switch
 * and the voice detector belong to the whole process, not to one codec. A value set by one test
 * therefore stays for the next, so the suppression tests set the switch before they encode.
 */
#include "AudioSignals.h"

#include "sip/audio/vad_wrapper.h"
#include "sip/stack/pjmedia-codec/SilkCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace audiotest;

namespace {

// The lists run differently: payloadSizes has an entry for each packet encoded, so its index is
// the packet's place in the signal, while tocs and decoded skip suppressed packets and cannot be
// indexed that way.
struct RoundTrip
{
    Samples decoded;
    std::vector<uint8_t> tocs; // first byte of each payload sent
    std::vector<size_t> payloadSizes; // 0: suppressed
};

// Encodes a signal packet by packet with RTP timestamps from `firstTimestamp`, decoding every
// payload that would have been sent.
RoundTrip roundTrip(SilkCodec &codec, const Samples &in, uint64_t firstTimestamp = 1000)
{
    RoundTrip result;
    const size_t packet = size_t(codec.samplesPerPacket());
    uint8_t payload[kSilkMaxPacketBytes];
    Samples pcm(packet);
    // Only whole packets are encoded, and a shorter rest is dropped: 3000 samples in packets of
    // 160 give 18 packets and leave 120 samples out. The timestamp advances by samples, not by
    // packets.
    for (size_t off = 0; off + packet <= in.size(); off += packet) {
        const int bytes
            = codec.encode(in.data() + off, packet, firstTimestamp + off, payload, sizeof payload);
        // Zero is a valid result and means the packet was suppressed; a negative one is an error.
        // The error is recorded as 0, since a cast of the negative value to size_t would give a
        // huge size.
        EXPECT_GE(bytes, 0);
        result.payloadSizes.push_back(size_t(std::max(bytes, 0)));
        if (bytes > 0) {
            result.tocs.push_back(payload[0]);
            EXPECT_EQ(codec.decode(payload, size_t(bytes), pcm.data(), pcm.size()), int(packet));
            result.decoded.insert(result.decoded.end(), pcm.begin(), pcm.end());
        }
    }
    return result;
}

// Counts over the half-open packet range [from, to). The default end is cut to the number of
// packets, so a call without a range covers the whole signal.
size_t sentCount(const RoundTrip &r, size_t from = 0, size_t to = SIZE_MAX)
{
    size_t n = 0;
    for (size_t i = from; i < std::min(to, r.payloadSizes.size()); ++i)
        n += r.payloadSizes[i] > 0;
    return n;
}

// The settings must be written first, because silk_default_attr reads them back. The bit rate
// changes only the mode of this rate, but the frames per packet change for all modes, and both
// outlast the call.
SilkCodecParam paramsFor(unsigned rate, int bitRate, int frames)
{
    pjmedia_silk_set_param(rate, bitRate, frames);
    return silk_default_attr(silk_mode_for_clock_rate(rate));
}

} // namespace

// The bit rates checked here are the initial ones of settings that pjmedia_silk_set_param
// overwrites, so this has to run before a test that sets others.
TEST(SilkSettings, ModesIdsAndTheWrappersNetworkTable)
{
    struct ModeCase
    {
        unsigned rate;
        SilkModeId mode;
        int payloadType;
        int bitRate;
        bool enabled;
        const char *id;
    };
    const ModeCase modes[] = {
        { 8000, kSilkNarrowband, 100, 22000, true, "silk/8000" },
        { 12000, kSilkMediumband, 101, 28000, false, "silk/12000" },
        { 16000, kSilkWideband, 102, 36000, true, "silk/16000" },
        { 24000, kSilkSuperWideband, 103, 46000, false, "silk/24000" },
    };
    for (const ModeCase &m : modes) {
        const SilkMode mode = silk_mode(silk_mode_for_clock_rate(m.rate));
        EXPECT_EQ(silk_mode_for_clock_rate(m.rate), m.mode);
        EXPECT_EQ(mode.payloadType, m.payloadType);
        EXPECT_EQ(mode.bitRate, m.bitRate);
        EXPECT_EQ(mode.maxBitRate, m.bitRate);
        EXPECT_EQ(mode.frameMs, 20);
        EXPECT_EQ(mode.complexity, 0);
        EXPECT_EQ(mode.enabled, m.enabled);
        EXPECT_EQ(silk_codec_id(m.mode), m.id);
    }
    // Rates outside the table still select a mode: 11025 gets the 12000 Hz one, and 48000, above
    // the highest, gets the 24000 Hz one.
    EXPECT_EQ(silk_mode_for_clock_rate(11025), kSilkMediumband);
    EXPECT_EQ(silk_mode_for_clock_rate(48000), kSilkSuperWideband);

    struct NetCase
    {
        int networkType;
        SilkNetworkSettings expected;
    };
    const NetCase nets[] = {
        { 1, { 8000, 22000, 1 } },
        { 4, { 8000, 10000, 5 } },
        { 2, { 8000, 15000, 5 } },
        { 3, { 8000, 15000, 5 } },
        { 0, { 8000, 15000, 5 } },
        { -1, { 8000, 15000, 5 } },
    };
    // Types 0 and -1 expect the same settings as 2 and 3, so an unknown type falls back to 15000
    // bit/s in packets of five 20 ms frames.
    for (const NetCase &n : nets) {
        const SilkNetworkSettings s = silk_settings_for_network_type(n.networkType);
        EXPECT_EQ(s.clockRate, n.expected.clockRate) << n.networkType;
        EXPECT_EQ(s.bitRate, n.expected.bitRate) << n.networkType;
        EXPECT_EQ(s.framesPerPacket, n.expected.framesPerPacket) << n.networkType;
    }
}

TEST(SilkSettings, SetParamChangesOnlyTheSelectedModeAndTheDefaultsFollow)
{
    EXPECT_EQ(pjmedia_silk_set_param(8000, 10000, 5), 10000);
    EXPECT_EQ(silk_mode(kSilkNarrowband).bitRate, 10000);
    EXPECT_EQ(silk_mode(kSilkWideband).bitRate, 36000);

    const SilkCodecParam nb = silk_default_attr(kSilkNarrowband);
    EXPECT_EQ(nb.clockRate, 8000u);
    EXPECT_EQ(nb.payloadType, 100);
    EXPECT_EQ(nb.avgBitRate, 10000);
    EXPECT_EQ(nb.maxBitRate, 10000);
    EXPECT_EQ(nb.framesPerPacket, 5);
    EXPECT_EQ(nb.channelCount, 1);
    EXPECT_EQ(nb.bitsPerSample, 16);
    EXPECT_FALSE(nb.vad);
    EXPECT_TRUE(nb.plc);
    EXPECT_EQ(silk_format_fmtp(nb.decoderFmtp), "useinbandfec=1; maxaveragebitrate=10000");

    const SilkCodecParam wb = silk_default_attr(kSilkWideband);
    EXPECT_EQ(wb.payloadType, 102);
    EXPECT_EQ(wb.framesPerPacket, 5) << "frames per packet apply to every mode";
    EXPECT_EQ(silk_format_fmtp(wb.decoderFmtp), "useinbandfec=1; maxaveragebitrate=36000");

    // Puts the narrowband bit rate back to its initial value. The frame count is clamped at both
    // ends, 0 to 1 and 50 to the maximum, and that maximum stays set until the next call.
    EXPECT_EQ(pjmedia_silk_set_param(8000, 22000, 0), 22000);
    EXPECT_EQ(silk_frames_per_packet(), 1);
    pjmedia_silk_set_param(8000, 22000, 50);
    EXPECT_EQ(silk_frames_per_packet(), kSilkMaxFramesPerPacket);
}

// A value of -1 means the peer gave nothing usable. Missing, empty, non-numeric and overflowing
// values all end there, while blanks around names and values are accepted.
TEST(SilkSettings, PeersFormatParameters)
{
    struct Case
    {
        const char *fmtp;
        int fec;
        int maxRate;
    };
    const Case cases[] = {
        { "useinbandfec=1; maxaveragebitrate=12000", 1, 12000 },
        { "maxaveragebitrate=30000;useinbandfec=0", 0, 30000 },
        { " useinbandfec = 0 ", 0, -1 },
        { "maxaveragebitrate=abc; useinbandfec=", -1, -1 },
        { "maxaveragebitrate=99999999999999999999", -1, -1 },
        { "", -1, -1 },
        { ";;;=;", -1, -1 },
    };
    for (const Case &c : cases) {
        const SilkRemoteFmtp f = silk_parse_fmtp(c.fmtp);
        EXPECT_EQ(f.useInbandFec, c.fec) << c.fmtp;
        EXPECT_EQ(f.maxAverageBitRate, c.maxRate) << c.fmtp;
    }
    // In an overlong string even a well-formed parameter at the end is not taken.
    EXPECT_EQ(silk_parse_fmtp(std::string(5000, 'x') + ";useinbandfec=0").useInbandFec, -1);
}

TEST(SilkCodec, PeersMaxAverageBitRateOnlyLowersAndFecFollowsThePeer)
{
    struct Case
    {
        const char *fmtp;
        int bitRate;
        bool fec;
    };
    // The peer's limit and our own rate combine as a minimum: 12000 against 22000 gives 12000, and
    // 30000 against 22000 stays 22000. Redundancy is on unless the peer turns it off.
    const Case cases[] = {
        { "maxaveragebitrate=12000", 12000, true },
        { "maxaveragebitrate=30000", 22000, true },
        { "useinbandfec=0", 22000, false },
        { "", 22000, true },
    };
    for (const Case &c : cases) {
        SilkCodec codec;
        ASSERT_EQ(codec.open(paramsFor(8000, 22000, 1), silk_parse_fmtp(c.fmtp)), 0) << c.fmtp;
        EXPECT_EQ(codec.bitRate(), c.bitRate) << c.fmtp;
        EXPECT_EQ(codec.inbandFec(), c.fec) << c.fmtp;
    }
}

TEST(SilkCodec, OpensOnlyTheOfferedModesAndOwnsTheDetector)
{
    SilkCodec codec;
    EXPECT_EQ(codec.open(paramsFor(12000, 28000, 1)), -1) << "mediumband is not offered";
    EXPECT_EQ(codec.open(paramsFor(24000, 46000, 1)), -1) << "super-wideband is not offered";
    // vad_wrapper_free serves as a probe: it returns -1 when there is no detector and 0 when it
    // freed one. The probe destroys what it finds, so it is used only where none should exist.
    EXPECT_EQ(vad_wrapper_free(), -1) << "a failed open leaves no detector";

    ASSERT_EQ(codec.open(paramsFor(16000, 36000, 5)), 0);
    // Five frames of 20 ms at 16000 Hz are 5 * 320 = 1600 samples, so the detector's subframe of
    // 320 is one fifth of the packet.
    EXPECT_EQ(codec.samplesPerPacket(), 1600);
    EXPECT_EQ(vad_wrapper_subframe_samples(), 320) << "detector sized for one 100 ms packet";
    codec.close();
    EXPECT_EQ(vad_wrapper_free(), -1) << "closing frees the detector";
}

// The receiving side of a stream opens only a decoder: it neither replaces the sending side's
// detector (sized for the sending packets) nor frees it when the stream's receiver closes.
TEST(SilkCodec, ADecoderLeavesTheSendersDetectorAlone)
{
    SilkCodec decoderOnly;
    ASSERT_EQ(decoderOnly.openDecoder(paramsFor(16000, 36000, 1)), 0);
    EXPECT_EQ(vad_wrapper_free(), -1) << "no detector was created for decoding";
    EXPECT_FALSE(decoderOnly.isOpen()) << "no encoder either";
    decoderOnly.close();

    SilkCodec sender;
    ASSERT_EQ(sender.open(paramsFor(8000, 15000, 5)), 0);
    SilkCodec receiver;
    ASSERT_EQ(receiver.openDecoder(paramsFor(8000, 15000, 1)), 0);
    EXPECT_EQ(vad_wrapper_subframe_samples(), 160) << "still sized for the sender's 100 ms packets";
    EXPECT_EQ(receiver.open(paramsFor(8000, 15000, 1)), -1) << "a receiving codec stays one";
    receiver.close();
    // codec_vad_detect is given no length, so the buffer must hold the sender's whole packet: 0.1
    // s at 8000 Hz is 800 samples.
    const Samples packet = speechLike(8000, 0.1, 3000);
    EXPECT_GE(codec_vad_detect(packet.data()), 0) << "the sender's detector survives the receiver";

    // What the sender encodes, the receiver decodes.
    uint8_t payload[kSilkMaxPacketBytes];
    // With suppression on, encode could return 0 and leave nothing to decode.
    pjmedia_codec_enable_vad(false);
    const int bytes = sender.encode(packet.data(), packet.size(), 0, payload, sizeof payload);
    ASSERT_GT(bytes, 0);
    // A closed receiver can be opened again. It is set up for one frame per packet, yet decodes
    // all 800 samples, because the payload itself tells how much audio it carries.
    ASSERT_EQ(receiver.openDecoder(paramsFor(8000, 15000, 1)), 0);
    Samples pcm(800);
    EXPECT_EQ(receiver.decode(payload, size_t(bytes), pcm.data(), pcm.size()), 800);
    sender.close();
    EXPECT_EQ(vad_wrapper_free(), -1) << "the sender's close freed it";
}

// A tone survives the codec at both rates: same frequency, nearly the same level, and a clean
// sinusoid once the encoder has settled.
TEST(SilkCodec, RoundTripKeepsAToneAtBothRates)
{
    // Every packet is wanted here: the process-wide suppression is off whatever ran before.
    pjmedia_codec_enable_vad(false);
    struct Case
    {
        unsigned rate;
        int bitRate;
        double hz;
    };
    for (const Case &c :
        { Case { 8000, 22000, 440 }, Case { 16000, 36000, 1000 }, Case { 8000, 10000, 700 } }) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz at " << c.bitRate << " bit/s");
        SilkCodec codec;
        ASSERT_EQ(codec.open(paramsFor(c.rate, c.bitRate, 1)), 0);
        const Samples in = tone(int(c.rate), c.hz, 3.0, 8000);
        const RoundTrip r = roundTrip(codec, in);
        // Three seconds divide into whole packets (24000 / 160 = 150 at 8000 Hz), so equal sizes
        // show that none was suppressed or cut off.
        ASSERT_EQ(r.decoded.size(), in.size());
        // One second of samples is as many as the rate. Measuring only the last second keeps the
        // encoder's settling out of the results.
        const size_t second = c.rate;
        const int16_t *tail = r.decoded.data() + r.decoded.size() - second;
        EXPECT_NEAR(zeroCrossingHz(tail, second, int(c.rate)), c.hz, c.hz * 0.01);
        EXPECT_NEAR(dbfs(rms(tail, second)), dbfs(rms(in)), 2.0);
        EXPECT_GT(sineFitSnrDb(tail, second, int(c.rate), c.hz), 15);
        // Every packet is of the SILK layer at the mode's bandwidth: configurations 0-3 are
        // narrowband, 8-11 wideband.
        const int firstConfig = c.rate == 8000 ? 0 : 8;
        // The configuration is in the upper five bits of the payload's first byte, hence the shift
        // by 3. Wideband thus accepts first bytes from 0x40 to 0x5f.
        for (uint8_t toc : r.tocs)
            ASSERT_TRUE(toc >> 3 >= firstConfig && toc >> 3 <= firstConfig + 3) << int(toc >> 3);
    }
}

// On 2G the packets carry 100 ms at about 10000 bit/s; on Wi-Fi 20 ms at about 22000 bit/s.
TEST(SilkCodec, PacketsFollowTheNetworksSettings)
{
    for (int networkType : { 4, 1 }) {
        SCOPED_TRACE(networkType);
        const SilkNetworkSettings s = silk_settings_for_network_type(networkType);
        SilkCodec codec;
        ASSERT_EQ(codec.open(paramsFor(s.clockRate, s.bitRate, s.framesPerPacket)), 0);
        // A 50th of the clock rate is one 20 ms frame: 8000 / 50 * 5 = 800 samples on 2G and 160
        // on Wi-Fi.
        EXPECT_EQ(codec.samplesPerPacket(), int(s.clockRate) / 50 * s.framesPerPacket);
        const Samples talk = speechLike(int(s.clockRate), 6.0, 9000);
        const RoundTrip r = roundTrip(codec, talk);
        size_t bytes = 0;
        for (size_t n : r.payloadSizes)
            bytes += n;
        // The payload bytes are averaged over the 6 s of signal. The 25% margin accepts 7500 to
        // 12500 bit/s for a setting of 10000.
        const double bitsPerSecond = double(bytes) * 8 / 6.0;
        EXPECT_NEAR(bitsPerSecond, s.bitRate, s.bitRate * 0.25);
        EXPECT_EQ(r.decoded.size(), talk.size());
    }
}

TEST(SilkCodec, BadInputIsRefusedNotTrusted)
{
    SilkCodec codec;
    uint8_t payload[kSilkMaxPacketBytes];
    Samples pcm(160);
    EXPECT_LT(codec.encode(pcm.data(), pcm.size(), 0, payload, sizeof payload), 0) << "not open";
    ASSERT_EQ(codec.open(paramsFor(8000, 22000, 1)), 0);
    EXPECT_LT(codec.encode(pcm.data(), 159, 0, payload, sizeof payload), 0) << "wrong packet length";

    const uint8_t garbage[] = { 0xff, 0xff, 0xff, 0xff, 0x00 };
    EXPECT_LT(codec.decode(garbage, sizeof garbage, pcm.data(), pcm.size()), 0);
    EXPECT_LT(codec.decode(payload, 0, pcm.data(), pcm.size()), 0);
    // A valid 20 ms payload does not fit a 10 ms buffer.
    const int bytes = codec.encode(tone(8000, 440, 0.02, 5000).data(), 160, 0, payload, sizeof payload);
    ASSERT_GT(bytes, 0);
    EXPECT_LT(codec.decode(payload, size_t(bytes), pcm.data(), 80), 0);
    EXPECT_EQ(codec.recover(nullptr, 0, pcm.data(), 160), 160) << "concealment of a lost packet";
    EXPECT_EQ(codec.recover(payload, size_t(bytes), pcm.data(), 160), 160) << "redundancy of the next one";
}

// A conference room with the suppression on: after the talk and the 20-packet window, continuous
// silence sends one packet about every 5 s; talk that resumes is sent at once.
TEST(SilenceSuppression, SilentConferenceSendsOnePacketEveryFiveSeconds)
{
    pjmedia_codec_enable_vad(true);
    SilkCodec codec;
    ASSERT_EQ(codec.open(paramsFor(8000, 22000, 1)), 0);
    Samples signal = speechLike(8000, 1.0, 9000);
    const Samples quiet = noise(8000, 21.0, 2);
    signal.insert(signal.end(), quiet.begin(), quiet.end());
    const Samples talk = speechLike(8000, 0.5, 9000, 5);
    signal.insert(signal.end(), talk.begin() + 1000, talk.end());

    // The RTP timestamp wraps in the middle of the silence.
    const RoundTrip r = roundTrip(codec, signal, (uint64_t(1) << 32) - 8000 * 8);
    const size_t perSecond = 50;
    // Packets 10 to 49 are 40 in number, so at most one of them may be missing.
    EXPECT_GE(sentCount(r, 10, 50), 39u) << "talk is sent";
    // The talk fills packets 0 to 49. Thirty more are skipped: 20 for the window and 10, or 200
    // ms, for the hangover.
    const size_t silenceStart = 50 + 30; // past the window and the detector's hangover
    const size_t silenceEnd = 50 + 21 * perSecond;
    // The range covers packets 80 to 1099. One packet in 250 makes about four in those 1020, and
    // the bounds allow one either way.
    const size_t keepAlive = sentCount(r, silenceStart, silenceEnd);
    EXPECT_GE(keepAlive, 3u);
    EXPECT_LE(keepAlive, 5u);
    size_t last = 0;
    for (size_t i = silenceStart; i < silenceEnd; ++i) {
        if (r.payloadSizes[i] == 0)
            continue;
        // Zero stands for no packet seen yet, which cannot be confused with an index because the
        // loop starts at 80. The spacing must be exact, 250 packets of 160 samples, also across
        // packet 400, where the timestamp passes 2^32.
        if (last) {
            EXPECT_EQ(i - last, 5 * perSecond) << "one packet per 5 s of samples";
        }
        last = i;
    }
    // silenceEnd is exclusive, so it is also the index of the first talk packet: (8000 + 168000) /
    // 160 = 1100.
    EXPECT_GT(r.payloadSizes[silenceEnd], 0u) << "the first packet of new talk goes out";
}

// A two-party call switches the suppression off: every silent packet is sent.
TEST(SilenceSuppression, TwoPartyCallSendsEveryPacket)
{
    pjmedia_codec_enable_vad(false);
    SilkCodec codec;
    ASSERT_EQ(codec.open(paramsFor(8000, 15000, 5)), 0);
    // Twelve seconds of zeros are 96000 samples, or 120 packets of 800, and even this digital
    // silence must give a payload for each.
    const RoundTrip r = roundTrip(codec, Samples(8000 * 12, 0));
    EXPECT_EQ(sentCount(r), r.payloadSizes.size());
    EXPECT_EQ(r.payloadSizes.size(), 120u);
}

// Without a working detector, packets count as speech and are sent rather than lost.
TEST(SilenceSuppression, DetectorErrorsCountAsSpeech)
{
    pjmedia_codec_enable_vad(true);
    SilkCodec codec;
    ASSERT_EQ(codec.open(paramsFor(8000, 22000, 1)), 0);
    // Takes away the detector that open created while the codec stays open; the result 0 proves
    // there was one. The 100 silent packets that follow go well past the 20-packet window, so
    // suppression would show if they counted as silence.
    ASSERT_EQ(vad_wrapper_free(), 0);
    const RoundTrip r = roundTrip(codec, Samples(8000 * 2, 0));
    EXPECT_EQ(sentCount(r), r.payloadSizes.size());
}
