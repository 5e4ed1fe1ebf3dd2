#pragma once

// The sound port: moves captured audio from the sound device towards the call and played audio
// back. Captured frames get the microphone mute or the gain control, and their peak level becomes
// the record volume the level meter polls. The mute, the record volume and the gain-control
// handle are one set for the process, so one sound port is open at a time.
#include <atomic>
#include <cstddef>
#include <cstdint>

float pjmedia_snd_port_get_record_volume();
// Any non-zero value mutes.
void pjmedia_snd_port_set_mic_mute(int on);
bool pjmedia_snd_port_get_mic_mute();
// The echo thread stays off in this system; the switch is kept for the wrapper's set-up.
void pjmedia_snd_port_set_ec_thread(void *on);
bool pjmedia_snd_port_get_ec_thread();

class SoundPort
{
public:
    // Sound start: gain control for the port's clock rate and frame length.
    SoundPort(int clockRate, int samplesPerFrame);
    // Sound stop: logs the counters and frees the gain control last.
    ~SoundPort();
    SoundPort(const SoundPort &) = delete;
    SoundPort &operator=(const SoundPort &) = delete;

    // One captured frame, changed in place; downstream false when nothing takes it (only counted).
    void onCapture(std::int16_t *samples, std::size_t count, bool downstream = true);
    void onPlayback(std::size_t count) { m_played += count; }

    int samplesPerFrame() const { return m_samplesPerFrame; }
    std::uint64_t samplesRecorded() const { return m_recorded; }
    std::uint64_t samplesPlayed() const { return m_played; }
    bool hasGainControl() const { return m_agc >= 0; }

    // The port open now, if any (the playback side counts into it).
    static SoundPort *current();

private:
    int m_samplesPerFrame;
    int m_agc = -1;
    std::atomic<std::uint64_t> m_recorded { 0 };
    std::atomic<std::uint64_t> m_played { 0 };
};

// Tests: the record volume back to its start value.
void pjmedia_snd_port_reset_record_volume();
