#pragma once

// Where the sound card's audio comes from and goes to. The machine's default sound device is used
// when there is one; a WAV file set by a test wins over it, and VOXLIN_SOUND_DEVICE=none forces the
// silent card so results never depend on the machine. A device that fails to open falls back to
// silence (capture) or to dropping what is played, never to an error.
#include <memory>

#include "sip/stack/pjmedia-audiodev/PcmDevice.h"

enum class SoundSource {
    Device, // the machine's sound device
    File, // the WAV microphone (capture) or the WAV recording (playback)
    Silence, // silence captured, playback dropped
};

struct SoundSourceChoice
{
    SoundSource source = SoundSource::Silence;
    std::unique_ptr<PcmDevice> device; // set only for Device
};

// What would be used without trying the device: File or Silence when the device is switched off
// or a file is set, else Device. Cheap, for deciding whether to open the device on another thread.
SoundSource sound_source_planned(bool fileSet);

// The planned source, with the device opened through the opener when it is the device; a failed
// open falls back to File/Silence.
SoundSourceChoice sound_source_open(
    SoundDir dir, bool fileSet, int rate, int periodSamples, const PcmOpener &opener);

// The opener the sound card uses: the default ALSA device unless a test replaced it (null restores).
PcmOpener sound_source_opener();
void sound_source_set_opener(PcmOpener opener);
