#pragma once

// The sound card's view of a machine sound device: the platform's device, opened per direction.
#include <functional>
#include <memory>

#include "platform/PcmDevice.h"
#include "sip/stack/pjmedia-audiodev/SoundDevice.h"

using PcmDevice = platform::PcmDevice;

// Opens the machine's default device for one direction at the given rate and period length (in
// samples); null when there is none or it refuses the format.
using PcmOpener = std::function<std::unique_ptr<PcmDevice>(SoundDir dir, int rate, int periodSamples)>;
