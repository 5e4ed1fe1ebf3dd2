#include "sip/stack/pjmedia/stream.h"

#include <algorithm>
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
    if (type == 0 || !process || count <= 0 || count * 2 > kStreamVoiceWorkBytes)
        return;
    process(type, samples, count, work, count);
    std::memcpy(samples, work, std::size_t(count) * 2);
}

void pjmedia_stream_net_state_reset()
{
    g_frameCounter = 0;
}

bool pjmedia_stream_net_state_frame_taken()
{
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

JitterEstimator::JitterEstimator(int samplesPerFrame, int framesPerPacket)
    : m_samplesPerFrame(std::max(1, samplesPerFrame))
    , m_framesPerPacket(std::max(1, framesPerPacket))
{
}

void JitterEstimator::onFrameTaken(const JitterSnapshot &s)
{
    m_size = std::max(0, s.queuedPackets) * m_framesPerPacket;
    if (!m_first && s.receivedPackets >= m_lastReceived) {
        const auto arrived = int(std::min<std::uint64_t>(s.receivedPackets - m_lastReceived, 1000));
        m_burst = std::max(m_burst, arrived * m_framesPerPacket);
    }
    m_first = false;
    m_lastReceived = s.receivedPackets;
    m_prefetch = std::max(0, s.targetSamples) / m_samplesPerFrame;
}
