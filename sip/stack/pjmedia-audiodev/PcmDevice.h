#pragma once

// One open direction of a machine sound device, moving 16-bit mono frames. Reads and writes wait
// at most a short while for the device, so the thread that drives them can notice a stop request
// even when the device stalls; 0 then means "nothing moved, try again".
#include <cstdint>
#include <functional>
#include <memory>

#include "sip/stack/pjmedia-audiodev/SoundDevice.h"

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

// Opens the machine's default device for one direction at the given rate and period length (in
// samples); null when there is none or it refuses the format.
using PcmOpener = std::function<std::unique_ptr<PcmDevice>(SoundDir dir, int rate, int periodSamples)>;
