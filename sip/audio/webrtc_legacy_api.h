#pragma once

// Debian's webrtc-audio-processing exports the legacy C gain control, voice-activity detector and
// band-splitting filter (nm -D lists them) but installs none of their headers, so the prototypes
// are written out here. They match the 0.3 release the distribution ships.

#include <cstddef>
#include <cstdint>

extern "C" {

struct WebRtcAgcConfig
{
    int16_t targetLevelDbfs; // target level in dB below full scale, 0..31
    int16_t compressionGaindB; // fixed gain of the digital compressor
    uint8_t limiterEnable;
};

enum WebRtcAgcMode {
    kWebRtcAgcModeUnchanged = 0,
    kWebRtcAgcModeAdaptiveAnalog = 1,
    kWebRtcAgcModeAdaptiveDigital = 2,
    kWebRtcAgcModeFixedDigital = 3,
};

void *WebRtcAgc_Create();
void WebRtcAgc_Free(void *agcInst);
int WebRtcAgc_Init(void *agcInst, int32_t minLevel, int32_t maxLevel, int16_t agcMode, uint32_t fs);
int WebRtcAgc_set_config(void *agcInst, WebRtcAgcConfig config);
// Adaptive-digital mode: applies the virtual microphone gain in place and feeds the level estimator
// that WebRtcAgc_Process adapts from; micLevelIn is the physical microphone level (constant when
// there is none to steer), micLevelOut the virtual level to hand to WebRtcAgc_Process. Same 10 ms
// sub-frames as WebRtcAgc_Process.
int WebRtcAgc_VirtualMic(void *agcInst, int16_t *const *inNear, size_t numBands, size_t samples,
    int32_t micLevelIn, int32_t *micLevelOut);
// Takes exactly 10 ms per band: 80 samples at 8 kHz, 160 at 16 kHz; at 32 kHz two bands of 160.
int WebRtcAgc_Process(void *agcInst, const int16_t *const *inNear, size_t numBands, size_t samples,
    int16_t *const *out, int32_t inMicLevel, int32_t *outMicLevel, int16_t echo, uint8_t *saturationWarning);

struct WebRtcVadInst;
WebRtcVadInst *WebRtcVad_Create();
void WebRtcVad_Free(WebRtcVadInst *handle);
int WebRtcVad_Init(WebRtcVadInst *handle);
int WebRtcVad_set_mode(WebRtcVadInst *handle, int mode);
// 10, 20 or 30 ms of samples at 8, 16, 32 or 48 kHz; 1 speech, 0 silence, -1 error.
int WebRtcVad_Process(WebRtcVadInst *handle, int fs, const int16_t *audioFrame, size_t frameLength);
// 0 when the detector accepts the rate and frame length, else -1.
int WebRtcVad_ValidRateAndFrameLength(int rate, size_t frameLength);

// Quadrature-mirror band split used to feed 32 kHz audio to the gain control as two 16 kHz bands.
// Each filter state is six 32-bit words, zeroed before first use.
void WebRtcSpl_AnalysisQMF(const int16_t *inData, size_t inDataLength, int16_t *lowBand, int16_t *highBand,
    int32_t *filterState1, int32_t *filterState2);
void WebRtcSpl_SynthesisQMF(const int16_t *lowBand, const int16_t *highBand, size_t bandLength,
    int16_t *outData, int32_t *filterState1, int32_t *filterState2);
}
