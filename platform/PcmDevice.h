#pragma once

// One open direction of a machine sound device, moving 16-bit mono frames. Reads and writes wait
// at most a short while for the device, so the thread that drives them can notice a stop request
// even when the device stalls; 0 then means "nothing moved, try again". Call audio and the app's
// own sounds both go out through it.
#include <cstdint>

namespace platform {

class PcmDevice
{
public:
    virtual ~PcmDevice() = default;
    // Frames read into samples (at most count), 0 on a timeout or a recovered overrun, -1 when the
    // device is lost.
    virtual int read(std::int16_t *samples, int count) = 0;
    // Frames written, 0 on a timeout or a recovered underrun, -1 when the device is lost.
    virtual int write(const std::int16_t *samples, int count) = 0;
};

// VOXLIN_SOUND_DEVICE=none: nothing opens the machine's sound device, so results never depend on it.
bool soundDeviceSwitchedOff();

} // namespace platform
