#pragma once

// Voice-change effects applied to captured audio before it is encoded. Types 1 to 4 shift pitch,
// tempo and rate with SoundTouch, type 5 is the reverberation, 0 is no effect. The state is
// process-wide: one stream uses the effects at a time.

#include <cstdint>

enum VoiceChangeType {
    kVoiceChangeNone = 0,
    kVoiceChangeType1 = 1,
    kVoiceChangeType2 = 2,
    kVoiceChangeType3 = 3,
    kVoiceChangeType4 = 4,
    kVoiceChangeReverb = 5,
};

struct VoiceShift
{
    double tempoChangePercent;
    double pitchSemitones;
    double rateChangePercent;
};

// The SoundTouch settings of types 1 to 4 (index = type - 1).
inline constexpr VoiceShift kVoiceShifts[4] = {
    { 8.0, 5.0, -8.0 },
    { -6.3, -7.0, 6.9 },
    { 21.4, 7.0, -18.0 },
    { 81.0, 14.0, -45.0 },
};

// Creates the four SoundTouch instances and the reverberation for the stream's rate and channel
// count, replacing any from an earlier stream. Returns 0.
int voice_change_init(int sample_rate, int channels);

// Deletes all effect instances; processing does nothing until the next init. Returns 0.
int voice_change_destroy();

// Applies the effect of `type` to count input samples, writing output_count samples to output.
// Samples the effect has not produced yet (SoundTouch's start-up latency) are silence. Any type
// other than 1 to 5, or a call without instances, leaves output as it was. Returns 0.
int voice_change_process(int type, const int16_t *input, int count, int16_t *output, int output_count);

struct SoundTouchVoice;

// Creates an instance at the rate and channel count, with the type's shift for types 1 to 4, quick
// seek off and the anti-alias filter on. Returns null when it cannot be created.
SoundTouchVoice *soundTouchInit(int type, int sample_rate, int channels);
void soundTouchDestroy(SoundTouchVoice *instance);

// Puts count samples into the instance and takes at most output_count processed samples out;
// the rest of output is silence. Prints the two counts when the frame trace is on. Returns 0.
int soundTouchProcess(
    SoundTouchVoice *instance, const int16_t *input, int count, int16_t *output, int output_count);

// The per-frame trace line of soundTouchProcess goes to standard output 50 times a second from the
// audio thread, so it is off unless asked for while debugging the effects.
void voice_change_set_frame_trace(bool on);
