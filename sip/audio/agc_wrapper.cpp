#include "sip/audio/agc_wrapper.h"

#include "sip/audio/webrtc_legacy_api.h"

#include <array>
#include <cstring>
#include <mutex>

namespace {

constexpr int32_t kMicLevelMin = 0;
constexpr int32_t kMicLevelMax = 255;
constexpr int32_t kInitialMicLevel = 127;
constexpr int kQmfStateWords = 6;
constexpr int32_t kPhysicalMicLevel = kInitialMicLevel;
constexpr int kMaxSubFrameSamples = 320;

// The library's configuration for voice: 6 dB below full scale, 9 dB compression, limiter on.
constexpr WebRtcAgcConfig kAgcConfig = { 6, 9, 1 };

struct AgcSlot
{
    bool inUse = false;
    void *agc = nullptr;
    int clockRate = 0;
    int frameSamples = 0;
    int subFrameSamples = 0; // 10 ms: the only length the legacy gain control accepts
    int subFrames = 0;
    int32_t micLevel = kInitialMicLevel;
    std::array<int16_t, kAgcMaxFrameSamples> output {};
    // 32 kHz audio is split into two 16 kHz bands around each call.
    int32_t analysisState[2][kQmfStateWords] {};
    int32_t synthesisState[2][kQmfStateWords] {};
};

std::array<AgcSlot, kAgcSlotCount> g_slots;
// Creation and freeing may come from different threads; processing stays lock-free because one
// capture thread owns a slot between its creation and its freeing.
std::mutex g_slotsLock;

bool validSlot(int slot)
{
    return slot >= 0 && slot < kAgcSlotCount;
}

// In adaptive-digital mode the library adapts its gain only from what its virtual microphone has
// seen: every sub-frame goes through WebRtcAgc_VirtualMic first (which also feeds the level
// estimator), and the virtual level it answers is the input level of WebRtcAgc_Process. Without
// that step only the fixed compressor would ever run. The physical level handed to the virtual
// microphone stays constant: there is no analog gain to steer, and a changed value would restart
// the adaptation.
int processSubFrame(AgcSlot &s, const int16_t *in, int16_t *out)
{
    int16_t scratch[kMaxSubFrameSamples];
    std::memcpy(scratch, in, sizeof(int16_t) * s.subFrameSamples);
    int32_t virtualLevel = 0;
    int32_t micOut = 0;
    uint8_t saturation = 0;
    if (s.clockRate != 32000) {
        int16_t *bands[1] = { scratch };
        if (WebRtcAgc_VirtualMic(s.agc, bands, 1, s.subFrameSamples, kPhysicalMicLevel, &virtualLevel) != 0)
            return -1;
        const int16_t *bandsIn[1] = { scratch };
        int16_t *bandsOut[1] = { out };
        const int rc = WebRtcAgc_Process(
            s.agc, bandsIn, 1, s.subFrameSamples, bandsOut, virtualLevel, &micOut, 0, &saturation);
        if (rc == 0)
            s.micLevel = micOut;
        return rc;
    }
    const int band = s.subFrameSamples / 2;
    int16_t low[160], high[160], lowOut[160], highOut[160];
    WebRtcSpl_AnalysisQMF(scratch, s.subFrameSamples, low, high, s.analysisState[0], s.analysisState[1]);
    int16_t *bands[2] = { low, high };
    if (WebRtcAgc_VirtualMic(s.agc, bands, 2, band, kPhysicalMicLevel, &virtualLevel) != 0)
        return -1;
    const int16_t *bandsIn[2] = { low, high };
    int16_t *bandsOut[2] = { lowOut, highOut };
    const int rc
        = WebRtcAgc_Process(s.agc, bandsIn, 2, band, bandsOut, virtualLevel, &micOut, 0, &saturation);
    if (rc != 0)
        return rc;
    s.micLevel = micOut;
    WebRtcSpl_SynthesisQMF(lowOut, highOut, band, out, s.synthesisState[0], s.synthesisState[1]);
    return 0;
}

} // namespace

int agc_wrapper_create(int clock_rate, int frame_samples)
{
    int subFrame = 0;
    switch (clock_rate) {
    case 8000:
        subFrame = 80;
        break;
    case 16000:
        subFrame = 160;
        break;
    case 32000:
        subFrame = 320;
        break;
    default:
        return -1;
    }
    if (frame_samples <= 0 || frame_samples > kAgcMaxFrameSamples)
        return -1;

    std::lock_guard lock(g_slotsLock);
    int slot = -1;
    for (int i = 0; i < kAgcSlotCount && slot < 0; ++i) {
        if (!g_slots[i].inUse)
            slot = i;
    }
    if (slot < 0)
        return -1;

    void *agc = WebRtcAgc_Create();
    if (!agc)
        return -1;
    if (WebRtcAgc_Init(agc, kMicLevelMin, kMicLevelMax, kWebRtcAgcModeAdaptiveDigital, clock_rate) != 0
        || WebRtcAgc_set_config(agc, kAgcConfig) != 0) {
        WebRtcAgc_Free(agc);
        return -1;
    }
    AgcSlot &s = g_slots[slot];
    s = AgcSlot {};
    s.inUse = true;
    s.agc = agc;
    s.clockRate = clock_rate;
    s.frameSamples = frame_samples;
    s.subFrameSamples = subFrame;
    s.subFrames = frame_samples / subFrame;
    return slot;
}

int agc_wrapper_process(int slot, int16_t *samples)
{
    if (!validSlot(slot))
        return slot;
    AgcSlot &s = g_slots[slot];
    if (!s.inUse || !samples)
        return 0;
    for (int i = 0; i < s.subFrames; ++i) {
        const int offset = i * s.subFrameSamples;
        const int rc = processSubFrame(s, samples + offset, s.output.data() + offset);
        if (rc != 0)
            return rc;
    }
    // Samples past the last whole sub-frame were not processed and keep their captured values.
    std::memcpy(samples, s.output.data(), sizeof(int16_t) * s.subFrames * s.subFrameSamples);
    return 0;
}

int agc_wrapper_free(int slot)
{
    if (!validSlot(slot))
        return -1;
    std::lock_guard lock(g_slotsLock);
    AgcSlot &s = g_slots[slot];
    if (!s.inUse)
        return -1;
    WebRtcAgc_Free(s.agc);
    s = AgcSlot {};
    return 0;
}

int agc_wrapper_mic_level(int slot)
{
    return validSlot(slot) && g_slots[slot].inUse ? g_slots[slot].micLevel : -1;
}
