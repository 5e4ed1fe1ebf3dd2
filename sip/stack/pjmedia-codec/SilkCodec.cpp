/*
 * Codes mono voice with libopus held to its SILK layer. open() sets up an encoder, a decoder and
 * the process-wide voice detector together, while openDecoder() makes an instance that only
 * receives. encode() may hold back silent packets, decode() handles the packets that arrive, and
 * recover() fills in for a lost one. close() releases everything and is also the clean-up path of
 * a failed open().
 */
#include "sip/stack/pjmedia-codec/SilkCodec.h"

#include "sip/audio/vad_wrapper.h"

#include <opus/opus.h>

#include <algorithm>

namespace {

// Libopus's private request that pins the encoder to one of its layers; absent from the public
// headers but handled by opus_encoder_ctl.
constexpr int kOpusSetForceModeRequest = 11002;
constexpr int kOpusModeSilkOnly = 1000;
// The loss a call is assumed to have until the peer's reports say otherwise.
constexpr int kPacketLossPercent = 10;
// The longest duration one Opus packet can carry, which bounds the output of decode() and
// recover().
constexpr int kMaxPacketMs = 120;

int configure(OpusEncoder *enc, int bitRate, int complexity, bool fec, int bandwidth)
{
    // A braced list is evaluated left to right, so the requests run in this order. All of them are
    // made even if one fails; the first failure is then returned.
    const int steps[] = {
        opus_encoder_ctl(enc, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE)),
        opus_encoder_ctl(enc, OPUS_SET_MAX_BANDWIDTH(bandwidth)),
        opus_encoder_ctl(enc, OPUS_SET_BANDWIDTH(bandwidth)),
        opus_encoder_ctl(enc, kOpusSetForceModeRequest, kOpusModeSilkOnly),
        opus_encoder_ctl(enc, OPUS_SET_BITRATE(bitRate)),
        opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(complexity)),
        opus_encoder_ctl(enc, OPUS_SET_INBAND_FEC(fec ? 1 : 0)),
        opus_encoder_ctl(enc, OPUS_SET_PACKET_LOSS_PERC(kPacketLossPercent)),
        opus_encoder_ctl(enc, OPUS_SET_DTX(0)),
    };
    for (int rc : steps) {
        if (rc != OPUS_OK)
            return rc;
    }
    return OPUS_OK;
}

} // namespace

SilkCodec::~SilkCodec()
{
    close();
}

int SilkCodec::open(const SilkCodecParam &param, const SilkRemoteFmtp &remote)
{
    // Opening again succeeds but keeps the present settings; the new parameters are ignored until
    // close().
    if (isOpen())
        return 0;
    if (m_decoder)
        return -1; // a receiving-only instance stays one
    const SilkModeId modeId = silk_mode_for_clock_rate(param.clockRate);
    const SilkMode mode = silk_mode(modeId);
    // The mode lookup alone is not enough: the rate must equal the mode's own rate exactly, or the
    // codec refuses.
    if (!mode.enabled || param.clockRate != mode.clockRate || param.channelCount != 1)
        return -1;

    const int frames = std::clamp(param.framesPerPacket, 1, kSilkMaxFramesPerPacket);
    const int samplesPerFrame = int(param.clockRate) * kSilkFrameMs / 1000;
    if (vad_wrapper_init(int(param.clockRate), samplesPerFrame * frames) != 0)
        return -1;

    int bitRate = param.avgBitRate;
    // The peer's limit can only lower the rate, and 0 means it gave none. With 25000 configured
    // and a limit of 20000 the result is 20000; with 45000 and no limit the clamp below gives
    // 40000.
    if (remote.maxAverageBitRate > 0 && remote.maxAverageBitRate < bitRate)
        bitRate = remote.maxAverageBitRate;
    // The SILK layer's own range; anything else would be refused by the encoder.
    bitRate = std::clamp(bitRate, 6000, 40000);
    const bool fec = remote.useInbandFec != 0;
    const int bandwidth = modeId == kSilkNarrowband ? OPUS_BANDWIDTH_NARROWBAND : OPUS_BANDWIDTH_WIDEBAND;

    int error = OPUS_OK;
    m_encoder = opus_encoder_create(opus_int32(param.clockRate), 1, OPUS_APPLICATION_VOIP, &error);
    if (m_encoder)
        error = configure(m_encoder, bitRate, mode.complexity, fec, bandwidth);
    // Skipped after an encoder failure, so error still holds the first cause when it is logged.
    if (error == OPUS_OK)
        m_decoder = opus_decoder_create(opus_int32(param.clockRate), 1, &error);
    if (error != OPUS_OK || !m_decoder) {
        silk_log(1, "Silk codec open failed: %s", opus_strerror(error));
        // close() frees the detector only when there is an encoder, and then clears that pointer.
        // The answer is therefore taken beforehand, so that the detector started above is freed
        // exactly once whichever step failed.
        const bool detectorOwned = m_encoder != nullptr;
        close();
        if (!detectorOwned)
            vad_wrapper_free();
        return -1;
    }

    m_clockRate = param.clockRate;
    m_bitRate = bitRate;
    m_fec = fec;
    m_expectedLoss = kPacketLossPercent;
    m_framesPerPacket = frames;
    m_samplesPerPacket = samplesPerFrame * frames;
    m_lastSentTimestamp = 0;
    silk_log(5, "Silk codec open: sampleRate(%d), bitRate(%d), compelxity(%d), useDTX(%d)", int(m_clockRate),
        m_bitRate, mode.complexity, 0);
    return 0;
}

int SilkCodec::openDecoder(const SilkCodecParam &param)
{
    if (m_decoder)
        return 0;
    const SilkMode mode = silk_mode(silk_mode_for_clock_rate(param.clockRate));
    if (!mode.enabled || param.clockRate != mode.clockRate || param.channelCount != 1)
        return -1;
    int error = OPUS_OK;
    m_decoder = opus_decoder_create(opus_int32(param.clockRate), 1, &error);
    if (error != OPUS_OK || !m_decoder) {
        silk_log(1, "Silk decoder open failed: %s", opus_strerror(error));
        m_decoder = nullptr;
        return -1;
    }
    const int frames = std::clamp(param.framesPerPacket, 1, kSilkMaxFramesPerPacket);
    // decode(), recover() and packetSamples() derive their limits from this rate, so a
    // receiving-only instance needs it too.
    m_clockRate = param.clockRate;
    m_framesPerPacket = frames;
    m_samplesPerPacket = int(param.clockRate) * kSilkFrameMs / 1000 * frames;
    return 0;
}

void SilkCodec::close()
{
    // Only an instance with an encoder owns the process-wide detector.
    const bool hadCodec = m_encoder != nullptr;
    if (m_encoder)
        opus_encoder_destroy(m_encoder);
    if (m_decoder)
        opus_decoder_destroy(m_decoder);
    // Cleared pointers make a second close() harmless, as when the destructor follows an explicit
    // one.
    m_encoder = nullptr;
    m_decoder = nullptr;
    m_expectedLoss = -1;
    if (hadCodec)
        vad_wrapper_free();
}

int SilkCodec::setExpectedLoss(int percent)
{
    if (!isOpen())
        return -1;
    percent = std::clamp(percent, 0, 100);
    // The stored value changes only once the encoder has accepted the new one, so the two stay in
    // step.
    if (opus_encoder_ctl(m_encoder, OPUS_SET_PACKET_LOSS_PERC(percent)) != OPUS_OK)
        return -1;
    m_expectedLoss = percent;
    return 0;
}

int SilkCodec::encode(const int16_t *pcm, size_t count, uint64_t timestamp, uint8_t *payload, size_t capacity)
{
    // Only exactly one packet's worth of samples is accepted; nothing is buffered between calls.
    if (!isOpen() || !pcm || !payload || count != size_t(m_samplesPerPacket))
        return -1;
    const uint32_t ts = uint32_t(timestamp);
    if (pjmedia_codec_get_vad()) {
        // A detector error counts as speech: better a packet too many than a lost syllable.
        const bool silent = codec_vad_detect(pcm) == 0;
        const uint32_t keepSamples = m_clockRate * kSilkSilenceKeepMs / 1000;
        // Unsigned subtraction survives the 32-bit wrap: from 4294967196 to 100 the difference is
        // 200. Silence is dropped with a return of 0 until keepSamples have passed since the last
        // packet let through; then one goes out despite being silent.
        if (silent && uint32_t(ts - m_lastSentTimestamp) < keepSamples)
            return 0;
        m_lastSentTimestamp = ts;
    }
    const int bytes = opus_encode(
        m_encoder, pcm, int(count), payload, opus_int32(std::min(capacity, kSilkMaxPacketBytes)));
    // Zero bytes from the encoder becomes -1, because 0 already tells the caller that a silent
    // packet was held back.
    return bytes > 0 ? bytes : (bytes < 0 ? bytes : -1);
}

int SilkCodec::decode(const uint8_t *payload, size_t length, int16_t *pcm, size_t capacity)
{
    if (!m_decoder || !payload || length == 0 || length > kSilkMaxPacketBytes || !pcm)
        return -1;
    // At 16000 Hz this allows at most 1920 samples, or fewer if the caller's buffer is smaller.
    const size_t most = std::min(capacity, size_t(m_clockRate) * kMaxPacketMs / 1000);
    return opus_decode(m_decoder, payload, opus_int32(length), pcm, int(most), 0);
}

// Stands in for a lost packet and must run before decode() gets the packet after it, since the
// decoder's state moves on with each call. count is the length of the missing audio in samples.
int SilkCodec::recover(const uint8_t *nextPayload, size_t nextLength, int16_t *pcm, size_t count)
{
    if (!m_decoder || !pcm || count == 0 || count > size_t(m_clockRate) * kMaxPacketMs / 1000)
        return -1;
    const bool useFec = m_fec && nextPayload && nextLength > 0 && nextLength <= kSilkMaxPacketBytes;
    // With in-band FEC the lost audio is rebuilt from the redundant copy carried in the next
    // packet. Otherwise a null payload makes libopus conceal the gap from its own past state.
    return opus_decode(m_decoder, useFec ? nextPayload : nullptr, useFec ? opus_int32(nextLength) : 0, pcm,
        int(count), useFec ? 1 : 0);
}

int SilkCodec::packetSamples(const uint8_t *payload, size_t length) const
{
    if (!payload || length == 0 || length > kSilkMaxPacketBytes || m_clockRate == 0)
        return -1;
    // The length is read from the packet's header without decoding, so the decoder's state is
    // untouched.
    return opus_packet_get_nb_samples(payload, opus_int32(length), opus_int32(m_clockRate));
}
