#pragma once

// The default ALSA device ("default", which the desktop's sound server usually backs), opened in
// blocking mode as S16_LE mono with periods of one frame.
#include <memory>
#include <string>

#include "platform/PcmDevice.h"

typedef struct _snd_pcm snd_pcm_t;

namespace platform {

class AlsaPcm : public PcmDevice
{
public:
    // Null when the device cannot be opened or configured; *error then says why.
    static std::unique_ptr<PcmDevice> open(bool capture, int rate, int periodSamples, std::string *error);
    ~AlsaPcm() override;
    AlsaPcm(const AlsaPcm &) = delete;
    AlsaPcm &operator=(const AlsaPcm &) = delete;

    int read(std::int16_t *samples, int count) override;
    int write(const std::int16_t *samples, int count) override;

private:
    explicit AlsaPcm(snd_pcm_t *pcm)
        : m_pcm(pcm)
    {
    }
    int recover(long error);

    snd_pcm_t *m_pcm;
};

} // namespace platform
