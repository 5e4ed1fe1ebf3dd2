#pragma once

// The default ALSA device ("default", which the desktop's sound server usually backs), opened in
// blocking mode as S16_LE mono with periods of one frame.
#include "sip/stack/pjmedia-audiodev/PcmDevice.h"

typedef struct _snd_pcm snd_pcm_t;

class AlsaPcm : public PcmDevice
{
public:
    // Null (after one log line) when the device cannot be opened or configured.
    static std::unique_ptr<PcmDevice> open(SoundDir dir, int rate, int periodSamples);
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
