#pragma once

// The app's own sound card for mediastreamer2. Its reader and writer are streams of the stack's
// sound device (so the audio-session hooks run as the device opens, starts, stops and closes them),
// and captured frames go through the sound port (mute, gain control, record volume). The machine's
// default sound device captures and plays on threads of their own when there is one (see
// SoundSource.h); without one, or with VOXLIN_SOUND_DEVICE=none, the microphone is silence or a
// looping WAV file and what is played is dropped or recorded to a WAV file, which is how tests and
// CI hear a call.
#include <cstdint>
#include <string>

struct _MSFactory;
struct _MSSndCard;

// Adds the card to the factory's card manager; the manager owns it.
_MSSndCard *voxlin_snd_card_register(_MSFactory *factory);

// The file microphone (a 16-bit WAV, looped); empty for silence. Takes effect at the next start.
void voxlin_snd_card_set_capture_file(const std::string &path);
// Records everything played to a WAV file from now on; empty stops recording.
bool voxlin_snd_card_set_playback_file(const std::string &path);

// The capture frame length.
inline constexpr int kSndFrameMs = 20;
inline constexpr int kSndClockRate = 16000;

// When the file microphone began (its first sample) and when the recording of what is played got
// its first sample, on the system's monotonic clock in ns (the same clock in every process); 0
// until it happened. Lets a measurement line the two ends of a call up in time.
struct VoxlinSndCardTiming
{
    std::int64_t captureStartNs = 0;
    std::int64_t recordStartNs = 0;
};
VoxlinSndCardTiming voxlin_snd_card_timing();
