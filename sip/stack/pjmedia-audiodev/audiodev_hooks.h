#pragma once

// The sound device makes none of its audio-session calls itself: each goes through one of these
// process-wide hooks, which the user agent fills before the stack is created. A hook left empty is
// skipped and the device goes on as if it had succeeded.
#include <cstdint>

// The old four-character category codes the device passes to set_category.
constexpr std::uint32_t audio_category_code(const char (&c)[5])
{
    return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16
        | std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint32_t(std::uint8_t(c[3]));
}
inline constexpr std::uint32_t kAudioSessionCategory_AmbientSound = audio_category_code("ambi");
inline constexpr std::uint32_t kAudioSessionCategory_SoloAmbientSound = audio_category_code("solo");
inline constexpr std::uint32_t kAudioSessionCategory_MediaPlayback = audio_category_code("medi");
inline constexpr std::uint32_t kAudioSessionCategory_RecordAudio = audio_category_code("reca");
inline constexpr std::uint32_t kAudioSessionCategory_PlayAndRecord = audio_category_code("plar");
inline constexpr std::uint32_t kAudioSessionCategory_AudioProcessing = audio_category_code("proc");

inline constexpr int kAudioRouteNameSize = 512;

// state: 1 when an interruption begins, 0 when it ended.
using pjmedia_aud_interruption_listener = void (*)(void *user_data, unsigned state);

struct pjmedia_aud_session_hooks
{
    int (*initialize)(pjmedia_aud_interruption_listener listener) = nullptr;
    int (*set_active)(bool active) = nullptr;
    int (*set_category)(std::uint32_t category) = nullptr;
    double (*input_latency)() = nullptr;
    double (*output_latency)() = nullptr;
    double (*io_buffer_duration)() = nullptr;
    double (*output_volume)() = nullptr;
    int (*bluetooth_route)(char *route_name) = nullptr;
    int (*headset_route)(char *route_name) = nullptr;
    int (*set_preferred_io_buffer_duration)(double seconds) = nullptr;
    int (*enable_bluetooth_input)(bool enable) = nullptr;
    int (*set_output_to_speaker)(bool on) = nullptr;
    int (*interruption)(int state) = nullptr;
};

void pjmedia_aud_set_session_hooks(const pjmedia_aud_session_hooks &hooks);
pjmedia_aud_session_hooks pjmedia_aud_get_session_hooks();
