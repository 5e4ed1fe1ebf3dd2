/*
 * Counts captured and played samples, and applies mute or gain control to captured frames in place
 * before measuring their peak. Volume, mute and echo switch are process-wide atomics, so they can
 * be set or polled without a port. The newest port registers itself as the current one and
 * withdraws on destruction.
 */
#include "sip/stack/pjmedia/sound_port.h"

#include <cstdlib>
#include <cstring>

#include "sip/audio/agc_wrapper.h"
#include "sip/stack/pjlib/pj_log.h"

namespace {

std::atomic<float> g_recordVolume { 0.0f };
std::atomic<bool> g_micMute { false };
std::atomic<bool> g_ecThread { false };
std::atomic<SoundPort *> g_currentSoundPort { nullptr };

} // namespace

float pjmedia_snd_port_get_record_volume()
{
    return g_recordVolume;
}

void pjmedia_snd_port_reset_record_volume()
{
    g_recordVolume = 0.0f;
}

void pjmedia_snd_port_set_mic_mute(int on)
{
    g_micMute = on != 0;
}

bool pjmedia_snd_port_get_mic_mute()
{
    return g_micMute;
}

void pjmedia_snd_port_set_ec_thread(void *on)
{
    g_ecThread = on != nullptr;
}

bool pjmedia_snd_port_get_ec_thread()
{
    return g_ecThread;
}

SoundPort::SoundPort(int clockRate, int samplesPerFrame)
    : m_samplesPerFrame(samplesPerFrame)
{
    m_agc = agc_wrapper_create(clockRate, samplesPerFrame);
    // A negative handle is not fatal: the port still captures, without gain control.
    if (m_agc < 0)
        pj_log(4, "sound_port.c", "No gain control for %d Hz, %d samples", clockRate, samplesPerFrame);
    g_currentSoundPort = this;
}

SoundPort::~SoundPort()
{
    SoundPort *self = this;
    // Clears the pointer only if it still names this port, so a newer port that has registered
    // stays current.
    g_currentSoundPort.compare_exchange_strong(self, nullptr);
    pj_log(5, "sound_port.c", "snd_port stopping, samples record = %d, samples playback = %d", int(m_recorded),
        int(m_played));
    if (m_agc >= 0)
        agc_wrapper_free(m_agc);
}

SoundPort *SoundPort::current()
{
    return g_currentSoundPort;
}

void SoundPort::onCapture(std::int16_t *samples, std::size_t count, bool downstream)
{
    m_recorded += count;
    if (!downstream || !samples)
        return;
    // Mute wins over gain control, which gets only frames of the exact length it was created for.
    if (g_micMute)
        std::memset(samples, 0, count * sizeof *samples);
    else if (m_agc >= 0 && int(count) == m_samplesPerFrame)
        agc_wrapper_process(m_agc, samples);
    int loudest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Widening to int lets -32768 have a magnitude; it gives 32768 / 32768 = 1.0, the top of
        // the scale.
        const int magnitude = std::abs(int(samples[i]));
        if (magnitude > loudest) {
            loudest = magnitude;
            g_recordVolume = float(magnitude) / 32768.0f;
        }
    }
}
