#pragma once

// Automatic gain control of captured audio over webrtc's legacy adaptive-digital gain control.
// At most two instances exist at a time; the handle callers keep is the slot index 0 or 1.

#include <cstdint>

inline constexpr int kAgcSlotCount = 2;
// A frame handed to agc_wrapper_process never exceeds this many samples.
inline constexpr int kAgcMaxFrameSamples = 1024;

// clock_rate 8000, 16000 or 32000; frame_samples 1..kAgcMaxFrameSamples. Returns the slot index,
// or -1 for another rate or frame size, when both slots are taken, or when the library fails.
int agc_wrapper_create(int clock_rate, int frame_samples);

// Gain-controls one frame of the creation's length in place. Returns 0 (also for a free slot,
// whose samples stay untouched), a negative library error (samples untouched), or the handle
// itself when it is not a slot index.
int agc_wrapper_process(int slot, int16_t *samples);

// Gives the slot back; 0 when it was in use, else the handle is left alone and -1 returned.
int agc_wrapper_free(int slot);

// The microphone level the library handed back for the slot's last sub-frame (127 before any).
int agc_wrapper_mic_level(int slot);
