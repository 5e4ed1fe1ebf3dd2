#pragma once

// One instance of the "silk" voice codec: encodes one RTP packet's worth of 16-bit mono PCM into a
// payload and decodes payloads back, with loss concealment. The bitstream is libopus forced into
// its SILK layer (VoIP application, narrowband at 8 kHz, wideband at 16 kHz), so it is understood
// by this codec only, not by the original SILK SDK.
//
// While the process-wide silence suppression is on, packets the voice-activity detector calls
// silent are kept off the network, except one every 5 s so the peer knows the call is alive.
// One instance may be open at a time, because the detector it opens is process-wide.

#include "sip/stack/pjmedia-codec/silk.h"

#include <cstddef>
#include <cstdint>

struct OpusEncoder;
struct OpusDecoder;

// Opus's recommended bound for one packet.
inline constexpr size_t kSilkMaxPacketBytes = 4000;

class SilkCodec
{
public:
    SilkCodec() = default;
    ~SilkCodec();
    SilkCodec(const SilkCodec &) = delete;
    SilkCodec &operator=(const SilkCodec &) = delete;

    // Opens with the attributes (silk_default_attr) and the peer's format parameters: in-band FEC
    // unless the peer says "useinbandfec=0", the bit rate lowered to the peer's
    // "maxaveragebitrate" when that is smaller. Only the enabled modes (8 and 16 kHz) open.
    // Returns 0, or -1 when the detector or the codec cannot be created. Opening twice does nothing.
    int open(const SilkCodecParam &param, const SilkRemoteFmtp &remote = {});
    // Opens the decoding half only, for the receiving side of a stream: no encoder and no
    // voice-activity detector, so the sending side's detector is neither replaced nor freed.
    // Returns 0, or -1 for a mode that is not offered or when the decoder cannot be created.
    int openDecoder(const SilkCodecParam &param);
    void close();
    bool isOpen() const { return m_encoder != nullptr; }
    bool canDecode() const { return m_decoder != nullptr; }

    unsigned clockRate() const { return m_clockRate; }
    int bitRate() const { return m_bitRate; }
    bool inbandFec() const { return m_fec; }
    int framesPerPacket() const { return m_framesPerPacket; }
    // The packet loss the encoder expects, in percent: with in-band FEC, each packet carries a
    // redundant copy of the previous frame only while this is above 0. It starts at the loss a
    // call is assumed to have until the peer reports its own; 0..100, -1 when not open.
    int expectedLoss() const { return m_expectedLoss; }
    // Sets it (clamped to 0..100); returns 0, or -1 when the encoder is not open or refuses.
    int setExpectedLoss(int percent);
    // framesPerPacket() x 20 ms of samples.
    int samplesPerPacket() const { return m_samplesPerPacket; }

    // Encodes one packet of samplesPerPacket() samples taken at `timestamp` (in samples). Returns
    // the payload length, 0 for a packet suppressed as silence (nothing is sent), or a negative
    // error for a wrong sample count, a closed codec or an encoder failure.
    int encode(const int16_t *pcm, size_t count, uint64_t timestamp, uint8_t *payload, size_t capacity);

    // Decodes one payload into at most `capacity` samples; returns the sample count or a negative
    // error for a malformed payload (the caller drops it).
    int decode(const uint8_t *payload, size_t length, int16_t *pcm, size_t capacity);

    // The samples a payload decodes to, without decoding it; negative when malformed.
    int packetSamples(const uint8_t *payload, size_t length) const;

    // Fills `count` samples (a multiple of 2.5 ms) for a lost packet: from the in-band redundancy
    // of the next payload when one is given, else by concealment. Returns the count or an error.
    int recover(const uint8_t *nextPayload, size_t nextLength, int16_t *pcm, size_t count);

private:
    OpusEncoder *m_encoder = nullptr;
    OpusDecoder *m_decoder = nullptr;
    unsigned m_clockRate = 0;
    int m_bitRate = 0;
    bool m_fec = true;
    int m_expectedLoss = -1;
    int m_framesPerPacket = 1;
    int m_samplesPerPacket = 0;
    uint32_t m_lastSentTimestamp = 0;
};
