#pragma once

// Voice-activity decision per RTP packet for the silence suppression, over webrtc's legacy
// detector in aggressive mode. One detector exists for the whole process.

#include <cstdint>

// clock_rate 8000, 16000, 32000 or 48000; packet_samples one packet's worth of samples, whose
// duration must be a multiple of 10 ms. Replaces a detector that already exists. Returns 0, or -1
// when the library fails, refuses the rate, or the packet cannot be cut into 30, 20 or 10 ms
// sub-frames.
int vad_wrapper_init(int clock_rate, int packet_samples);

// The decision for one packet of the init's length: 1 speech (in this packet or one of the 19
// before it), 0 silence, or the library's negative error; -1 without a detector.
int vad_wrapper_process(const int16_t *samples);

// The sub-frame the detector analyses, in samples (0 without a detector).
int vad_wrapper_subframe_samples();

// Frees the detector: 0, or -1 when none exists.
int vad_wrapper_free();
