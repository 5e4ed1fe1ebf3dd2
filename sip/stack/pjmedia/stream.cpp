/*
 * Holds the stream's helpers around the media library: voice-change hooks, pacing of network-state
 * reports, the loss figure from RTCP, and jitter-buffer estimates. Hooks, voice type and frame
 * counter are process-wide atomics, while each estimator keeps its own history. The estimator is
 * fed a snapshot per frame taken, and the report passes size, burst and prefetch to the registered
 * callback.
 */
#include "sip/stack/pjmedia/stream.h"

#include <algorithm>
#include <cstddef>
#include <atomic>
#include <cstring>

#include "sip/stack/pjlib/pj_log.h"

namespace {

std::atomic<pjmedia_vc_init_hook> g_vcInit { nullptr };
std::atomic<pjmedia_vc_destroy_hook> g_vcDestroy { nullptr };
std::atomic<pjmedia_vc_process_hook> g_vcProcess { nullptr };
std::atomic<int> g_voiceType { 0 };
std::atomic<pjmedia_net_state_cb> g_netStateCb { nullptr };
std::atomic<int> g_frameCounter { 0 };
constexpr int kReportAfterFrames = 50;

} // namespace

// The three hooks are stored one after another, so a frame processed meanwhile may see a mix of
// old and new.
void pjmedia_stream_set_voice_change_hooks(
    pjmedia_vc_init_hook init, pjmedia_vc_destroy_hook destroy, pjmedia_vc_process_hook process)
{
    g_vcInit = init;
    g_vcDestroy = destroy;
    g_vcProcess = process;
}

void pjmedia_stream_set_voice_change(int type)
{
    g_voiceType = type;
}

int pjmedia_stream_get_voice_change()
{
    return g_voiceType;
}

void pjmedia_stream_set_net_state_cb(pjmedia_net_state_cb cb)
{
    g_netStateCb = cb;
}

void pjmedia_stream_voice_change_created(int clock_rate, int channels)
{
    // Loaded into a local, so clearing the hook from another thread cannot come between the test
    // and the call.
    if (auto init = g_vcInit.load()) {
        pj_log(4, "stream.c", "Voice change object created, samplerate = %d, channel = %d", clock_rate, channels);
        init(clock_rate, channels);
    }
}

void pjmedia_stream_voice_change_destroyed()
{
    if (auto destroy = g_vcDestroy.load())
        destroy();
}

void pjmedia_stream_voice_change_frame(std::int16_t *samples, int count, std::int16_t *work)
{
    const int type = g_voiceType;
    auto process = g_vcProcess.load();
    // Samples are two bytes each, so count * 2 is what the work buffer must hold. A frame that
    // fails any test stays unchanged.
    if (type == 0 || !process || count <= 0 || count * 2 > kStreamVoiceWorkBytes)
        return;
    // The hook writes to work, and the result is then copied back over the input.
    process(type, samples, count, work, count);
    std::memcpy(samples, work, std::size_t(count) * 2);
}

void pjmedia_stream_net_state_reset()
{
    g_frameCounter = 0;
}

bool pjmedia_stream_net_state_frame_taken()
{
    // fetch_add returns the count before this call: values 0 to 49 give false and 50 gives true,
    // so a report falls due on the 51st frame after a reset.
    const int seen = g_frameCounter.fetch_add(1);
    if (seen < kReportAfterFrames)
        return false;
    g_frameCounter = 0;
    return true;
}

void pjmedia_stream_net_state_report(int size, int burst, int prefetch)
{
    if (auto cb = g_netStateCb.load())
        cb(size, burst, prefetch);
}

// Walks the packets of a compound RTCP datagram and returns the first matching report block's
// loss, or -1 when the data is malformed or has no such block.
int pjmedia_rtcp_reported_loss_percent(const std::uint8_t *data, std::size_t length, std::uint32_t ssrc)
{
    constexpr int kSenderReport = 200;
    constexpr int kReceiverReport = 201;
    // Common header (4) and the reporter's SSRC (4); a sender report adds its 20 bytes of sender info.
    constexpr std::size_t kReceiverBlocksAt = 8;
    constexpr std::size_t kSenderBlocksAt = 28;
    constexpr std::size_t kBlockBytes = 24;
    if (!data)
        return -1;
    std::size_t at = 0;
    // The subtraction is unsigned; it cannot wrap because a packet longer than the remainder is
    // rejected before at moves on.
    while (length - at >= 4) {
        const std::uint8_t *packet = data + at;
        if ((packet[0] >> 6) != 2)
            return -1;
        // The length field counts 32-bit words less one: 7 gives 7 * 4 + 4 = 32 bytes, a receiver
        // report with one block (8 + 24).
        const std::size_t bytes = (std::size_t(packet[2]) << 8 | packet[3]) * 4 + 4;
        if (bytes > length - at)
            return -1;
        const int type = packet[1];
        if (type == kSenderReport || type == kReceiverReport) {
            const std::size_t first = type == kSenderReport ? kSenderBlocksAt : kReceiverBlocksAt;
            const std::size_t blocks = packet[0] & 0x1f;
            // The header's block count is not enough by itself: each block must also end within
            // the packet.
            for (std::size_t i = 0; i < blocks && first + (i + 1) * kBlockBytes <= bytes; ++i) {
                const std::uint8_t *block = packet + first + i * kBlockBytes;
                const std::uint32_t about = std::uint32_t(block[0]) << 24 | std::uint32_t(block[1]) << 16
                    | std::uint32_t(block[2]) << 8 | block[3];
                // An ssrc of 0 accepts the first block. The loss is in 256ths and is rounded up,
                // so 1 gives 356 / 256 = 1 percent rather than 0, and 255 gives 100.
                if (ssrc == 0 || about == ssrc)
                    return (int(block[4]) * 100 + 255) / 256;
            }
        }
        at += bytes;
    }
    return -1;
}

// Both values are raised to at least 1, which keeps the division in onFrameTaken from dividing by
// zero.
JitterEstimator::JitterEstimator(int samplesPerFrame, int framesPerPacket)
    : m_samplesPerFrame(std::max(1, samplesPerFrame))
    , m_framesPerPacket(std::max(1, framesPerPacket))
{
}

void JitterEstimator::onFrameTaken(const JitterSnapshot &s)
{
    m_size = std::max(0, s.queuedPackets) * m_framesPerPacket;
    // The first snapshot has no earlier count to compare with, and a count that went backwards
    // only sets a new baseline.
    if (!m_first && s.receivedPackets >= m_lastReceived) {
        // Capped before the conversion to int, so a huge jump cannot overflow the product below.
        const auto arrived = int(std::min<std::uint64_t>(s.receivedPackets - m_lastReceived, 1000));
        // The burst is a running maximum: going from 10 to 13 packets at 2 frames each gives 6,
        // and later quiet frames do not lower it.
        m_burst = std::max(m_burst, arrived * m_framesPerPacket);
    }
    m_first = false;
    m_lastReceived = s.receivedPackets;
    // Whole frames, rounded down: a target of 1000 samples at 320 per frame gives 3.
    m_prefetch = std::max(0, s.targetSamples) / m_samplesPerFrame;
}
