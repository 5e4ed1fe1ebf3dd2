/*
 * Decides speech or silence per packet with one process-wide detector: vad_wrapper_init checks the
 * packet length and picks a sub-frame, vad_wrapper_process runs the detector over each sub-frame
 * and smooths the result through the decision window, and vad_wrapper_free ends it. Processing
 * takes no lock, so it must not overlap an init or a free.
 */
#include "sip/audio/vad_wrapper.h"

#include "sip/audio/VadDecisionWindow.h"
#include "sip/audio/webrtc_legacy_api.h"

#include <mutex>

namespace {

constexpr int kAggressiveMode = 2;

struct VadRecord
{
    WebRtcVadInst *vad = nullptr;
    int clockRate = 0;
    int packetSamples = 0;
    int subFrameSamples = 0;
    VadDecisionWindow window;
};

VadRecord g_vad;
// Guards creation and freeing against each other; one encoder thread uses the detector between.
std::mutex g_vadLock;

void freeDetector()
{
    if (g_vad.vad)
        WebRtcVad_Free(g_vad.vad);
    g_vad.vad = nullptr;
    g_vad.clockRate = g_vad.packetSamples = g_vad.subFrameSamples = 0;
}

int subFrameMs(int packetMs)
{
    // Longest first, so a 60 ms packet is cut into two 30 ms sub-frames and a 40 ms one into two
    // of 20 ms.
    for (int ms : { 30, 20, 10 }) {
        if (packetMs % ms == 0)
            return ms;
    }
    return 0;
}

} // namespace

int vad_wrapper_init(int clock_rate, int packet_samples)
{
    std::lock_guard lock(g_vadLock);
    // The old detector goes before the arguments are checked, so a failed init leaves none behind.
    freeDetector();
    g_vad.window.clear();
    if (clock_rate <= 0 || packet_samples <= 0)
        return -1;
    WebRtcVadInst *vad = WebRtcVad_Create();
    if (!vad)
        return -1;
    if (WebRtcVad_Init(vad) != 0) {
        WebRtcVad_Free(vad);
        return -1;
    }
    // The duration must come out whole: 120 samples at 8 kHz are 15 ms, not 10.
    const long long scaled = 1000LL * packet_samples;
    const int packetMs = scaled % clock_rate == 0 ? int(scaled / clock_rate) : 0;
    const int ms = packetMs > 0 ? subFrameMs(packetMs) : 0;
    if (ms == 0 || WebRtcVad_ValidRateAndFrameLength(clock_rate, clock_rate / 1000 * ms) != 0) {
        WebRtcVad_Free(vad);
        return -1;
    }
    g_vad.vad = vad;
    g_vad.clockRate = clock_rate;
    g_vad.packetSamples = packet_samples;
    g_vad.subFrameSamples = clock_rate / 1000 * ms;
    // The record is already filled here, so freeDetector can release the detector if the mode is
    // refused.
    const int rc = WebRtcVad_set_mode(vad, kAggressiveMode);
    if (rc != 0)
        freeDetector();
    return rc;
}

int vad_wrapper_process(const int16_t *samples)
{
    if (!g_vad.vad || !samples)
        return -1;
    int sum = 0;
    for (int offset = 0; offset + g_vad.subFrameSamples <= g_vad.packetSamples;
         offset += g_vad.subFrameSamples) {
        const int rc = WebRtcVad_Process(g_vad.vad, g_vad.clockRate, samples + offset, g_vad.subFrameSamples);
        // An error returns at once and records nothing in the window.
        if (rc < 0)
            return rc;
        sum += rc;
    }
    return g_vad.window.push(sum > 0 ? 1 : 0);
}

int vad_wrapper_subframe_samples()
{
    return g_vad.subFrameSamples;
}

int vad_wrapper_free()
{
    std::lock_guard lock(g_vadLock);
    if (!g_vad.vad)
        return -1;
    freeDetector();
    return 0;
}
