#include "platform/AlsaPcm.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// How long one read or write waits for the device before handing control back to its thread.
constexpr int kWaitMs = 100;
// Periods in the device buffer: enough to ride out a late scheduler tick, small enough for a call.
constexpr snd_pcm_uframes_t kPeriods = 4;

// alsa-lib prints every step of a failed open to stderr; the one line we log says enough.
void quietAlsa(const char *, int, const char *, int, const char *, ...) { }

int configure(snd_pcm_t *pcm, int rate, int periodSamples)
{
    snd_pcm_hw_params_t *hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int err = snd_pcm_hw_params_any(pcm, hw);
    if (err >= 0)
        err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err >= 0)
        err = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE);
    if (err >= 0)
        err = snd_pcm_hw_params_set_channels(pcm, hw, 1);
    if (err >= 0)
        err = snd_pcm_hw_params_set_rate(pcm, hw, unsigned(rate), 0);
    snd_pcm_uframes_t period = snd_pcm_uframes_t(periodSamples);
    if (err >= 0)
        err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
    snd_pcm_uframes_t buffer = period * kPeriods;
    if (err >= 0)
        err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
    if (err >= 0)
        err = snd_pcm_hw_params(pcm, hw);
    return err;
}

} // namespace

bool soundDeviceSwitchedOff()
{
    const char *value = std::getenv("VOXLIN_SOUND_DEVICE");
    return value && std::strcmp(value, "none") == 0;
}

std::unique_ptr<PcmDevice> AlsaPcm::open(bool capture, int rate, int periodSamples, std::string *error)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(&quietAlsa); });
    snd_pcm_t *pcm = nullptr;
    // Opened non-blocking so a device busy elsewhere fails at once instead of holding the caller.
    int err = snd_pcm_open(
        &pcm, "default", capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err >= 0)
        err = configure(pcm, rate, periodSamples);
    if (err >= 0)
        err = snd_pcm_nonblock(pcm, 0);
    if (err >= 0)
        err = snd_pcm_prepare(pcm);
    // A capture stream only starts on its first read; started now, waiting for data works at once.
    if (err >= 0 && capture)
        err = snd_pcm_start(pcm);
    if (err < 0) {
        if (error)
            *error = snd_strerror(err);
        if (pcm)
            snd_pcm_close(pcm);
        return nullptr;
    }
    return std::unique_ptr<PcmDevice>(new AlsaPcm(pcm));
}

AlsaPcm::~AlsaPcm()
{
    snd_pcm_drop(m_pcm);
    snd_pcm_close(m_pcm);
}

int AlsaPcm::recover(long error)
{
    // Overrun, underrun and a suspended device are all recoverable; anything else loses it.
    if (snd_pcm_recover(m_pcm, int(error), 1) < 0)
        return -1;
    if (snd_pcm_stream(m_pcm) == SND_PCM_STREAM_CAPTURE)
        snd_pcm_start(m_pcm);
    return 0;
}

int AlsaPcm::read(std::int16_t *samples, int count)
{
    const int ready = snd_pcm_wait(m_pcm, kWaitMs);
    if (ready == 0)
        return 0;
    if (ready < 0)
        return recover(ready);
    const snd_pcm_sframes_t n = snd_pcm_readi(m_pcm, samples, snd_pcm_uframes_t(count));
    if (n < 0)
        return recover(n);
    return int(n);
}

int AlsaPcm::write(const std::int16_t *samples, int count)
{
    const int ready = snd_pcm_wait(m_pcm, kWaitMs);
    if (ready == 0)
        return 0;
    if (ready < 0)
        return recover(ready);
    const snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, samples, snd_pcm_uframes_t(count));
    if (n < 0)
        return recover(n);
    return int(n);
}

} // namespace platform
