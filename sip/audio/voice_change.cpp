#include "sip/audio/voice_change.h"

#include "sip/audio/reverb.h"

#include <SoundTouch.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <type_traits>

using soundtouch::SAMPLETYPE;

struct SoundTouchVoice
{
    soundtouch::SoundTouch touch;
    int channels = 1;
    int sampleRate = 0;
    // Conversion areas, so that a frame costs no allocation whatever SAMPLETYPE the build uses.
    std::array<SAMPLETYPE, 2048> in {};
    std::array<SAMPLETYPE, 2048> out {};
};

namespace {

SAMPLETYPE toTouch(int16_t v)
{
    if constexpr (std::is_floating_point_v<SAMPLETYPE>)
        return SAMPLETYPE(v) / SAMPLETYPE(32768);
    else
        return SAMPLETYPE(v);
}

int16_t fromTouch(SAMPLETYPE v)
{
    if constexpr (std::is_floating_point_v<SAMPLETYPE>)
        return int16_t(std::clamp(v * SAMPLETYPE(32768), SAMPLETYPE(-32768), SAMPLETYPE(32767)));
    else
        return int16_t(v);
}

struct Effects
{
    SoundTouchVoice *touch[4] = {};
    reverb_t *reverb = nullptr;
    reverb_state_t reverbState {};
};

Effects g_effects;
std::atomic<bool> g_frameTrace { false };
// The stream's audio thread processes while other threads create and end streams.
std::mutex g_effectsLock;

void destroyAll()
{
    for (auto *&voice : g_effects.touch) {
        soundTouchDestroy(voice);
        voice = nullptr;
    }
    delete g_effects.reverb;
    g_effects.reverb = nullptr;
}

} // namespace

SoundTouchVoice *soundTouchInit(int type, int sample_rate, int channels)
{
    std::printf("\tsoundTouchInit: type=%d, sampleRate=%d, channels=%d\n", type, sample_rate, channels);
    if (sample_rate <= 0 || channels < 1 || channels > 2)
        return nullptr;
    auto *voice = new (std::nothrow) SoundTouchVoice;
    if (!voice)
        return nullptr;
    voice->channels = channels;
    voice->sampleRate = sample_rate;
    voice->touch.setSampleRate(uint(sample_rate));
    voice->touch.setChannels(uint(channels));
    if (type >= kVoiceChangeType1 && type <= kVoiceChangeType4) {
        const VoiceShift &shift = kVoiceShifts[type - 1];
        voice->touch.setTempoChange(shift.tempoChangePercent);
        voice->touch.setPitchSemiTones(shift.pitchSemitones);
        voice->touch.setRateChange(shift.rateChangePercent);
    }
    voice->touch.setSetting(SETTING_USE_QUICKSEEK, 0);
    voice->touch.setSetting(SETTING_USE_AA_FILTER, 1);
    return voice;
}

void soundTouchDestroy(SoundTouchVoice *instance)
{
    delete instance;
}

int soundTouchProcess(
    SoundTouchVoice *instance, const int16_t *input, int count, int16_t *output, int output_count)
{
    if (!instance || !input || !output || count < 0 || output_count < 0)
        return 0;
    const int channels = instance->channels;
    const int chunk = int(instance->in.size()) / channels * channels;
    for (int done = 0; done < count;) {
        const int n = std::min(chunk, count - done) / channels * channels;
        if (n == 0)
            break;
        for (int i = 0; i < n; ++i)
            instance->in[i] = toTouch(input[done + i]);
        instance->touch.putSamples(instance->in.data(), uint(n / channels));
        done += n;
    }

    int got = 0;
    while (got < output_count) {
        const int want = std::min(output_count - got, chunk) / channels;
        const int frames
            = want > 0 ? int(instance->touch.receiveSamples(instance->out.data(), uint(want))) : 0;
        if (frames == 0)
            break;
        for (int i = 0; i < frames * channels; ++i)
            output[got + i] = fromTouch(instance->out[i]);
        got += frames * channels;
    }
    // Until SoundTouch has filled its pipeline it hands back fewer samples than the frame needs;
    // the frame must not carry whatever an earlier frame left in the caller's work area.
    std::fill(output + got, output + output_count, int16_t(0));

    // Types 1, 3 and 4 make about 0.5 % more samples than they take, so over a long call the
    // effect's delay would grow by seconds. A backlog beyond 100 ms is cut back to 40 ms; the
    // bursts SoundTouch hands out in normal running stay below 50 ms.
    const uint backlog = instance->touch.numSamples();
    const uint most = uint(instance->sampleRate / 10), keep = uint(instance->sampleRate / 25);
    if (backlog > most)
        instance->touch.receiveSamples(backlog - keep);

    if (g_frameTrace)
        std::printf("\tsoundTouchProcess put %d, get %d\n", count, got);
    return 0;
}

int voice_change_init(int sample_rate, int channels)
{
    std::lock_guard lock(g_effectsLock);
    destroyAll();
    // Created in this order so that the log lines come out as they always have.
    for (int type : { 2, 1, 3, 4 })
        g_effects.touch[type - 1] = soundTouchInit(type, sample_rate, channels);
    g_effects.reverb = new (std::nothrow) reverb_t;
    if (g_effects.reverb)
        reverb_init(g_effects.reverb, &g_effects.reverbState, float(sample_rate));
    return 0;
}

int voice_change_destroy()
{
    std::lock_guard lock(g_effectsLock);
    destroyAll();
    return 0;
}

int voice_change_process(int type, const int16_t *input, int count, int16_t *output, int output_count)
{
    if (!input || !output || count < 0 || output_count < 0)
        return 0;
    std::lock_guard lock(g_effectsLock);
    if (type >= kVoiceChangeType1 && type <= kVoiceChangeType4) {
        if (SoundTouchVoice *voice = g_effects.touch[type - 1])
            soundTouchProcess(voice, input, count, output, output_count);
    } else if (type == kVoiceChangeReverb && g_effects.reverb) {
        reverb_process(
            g_effects.reverb, &g_effects.reverbState, input, output, std::min(count, output_count));
    }
    return 0;
}

void voice_change_set_frame_trace(bool on)
{
    g_frameTrace = on;
}
