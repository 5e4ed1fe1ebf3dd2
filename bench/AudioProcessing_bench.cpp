// CPU cost of the audio units per second of audio: each benchmark iteration processes one second
// in the frames the media path uses, so the reported time is the cost of one second of a call.

#include <benchmark/benchmark.h>

#include "sip/audio/agc_wrapper.h"
#include "sip/audio/vad_wrapper.h"
#include "sip/audio/voice_change.h"
#include "sip/stack/pjmedia-codec/SilkCodec.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// One second of a voiced vowel-like sound: a 140 Hz fundamental with ten harmonics.
std::vector<int16_t> voicedSecond(int rate)
{
    std::vector<int16_t> s(size_t(rate), 0);
    for (size_t i = 0; i < s.size(); ++i) {
        double v = 0;
        for (int k = 1; k <= 10; ++k)
            v += std::sin(2 * std::numbers::pi * 140 * k * double(i) / rate) / k;
        // The partials fall off as 1/k, so |v| stays below 1 + 1/2 + ... + 1/10, about 2.93, and
        // the sample below 8790: the cast cannot overflow.
        s[i] = int16_t(3000 * v);
    }
    return s;
}

// Arguments: clock rate, 20 ms frames per packet.
void BM_SilkEncodeDecodeOneSecond(benchmark::State &state)
{
    const unsigned rate = unsigned(state.range(0));
    pjmedia_silk_set_param(rate, rate == 8000 ? 22000 : 36000, int(state.range(1)));
    SilkCodec codec;
    if (codec.open(silk_default_attr(silk_mode_for_clock_rate(rate))) != 0) {
        state.SkipWithError("codec did not open");
        return;
    }
    const std::vector<int16_t> audio = voicedSecond(int(rate));
    // The codec gives the packet length, so the loop follows the second argument: with five 20 ms
    // frames at 16 kHz a packet is 1600 samples and one iteration makes 10 packets.
    const size_t packet = size_t(codec.samplesPerPacket());
    std::vector<int16_t> pcm(packet);
    uint8_t payload[kSilkMaxPacketBytes];
    // Codec and timestamp live outside the timed loop: the audio starts over with each iteration,
    // but the codec sees timestamps that run on without a jump back.
    uint64_t timestamp = 0;
    for (auto _ : state) {
        for (size_t off = 0; off + packet <= audio.size(); off += packet, timestamp += packet) {
            const int bytes = codec.encode(audio.data() + off, packet, timestamp, payload, sizeof payload);
            benchmark::DoNotOptimize(codec.decode(payload, size_t(bytes), pcm.data(), pcm.size()));
        }
    }
}
BENCHMARK(BM_SilkEncodeDecodeOneSecond)
    ->Args({ 8000, 1 })
    ->Args({ 8000, 5 })
    ->Args({ 16000, 1 })
    ->Args({ 16000, 5 });

void BM_GainControlOneSecond(benchmark::State &state)
{
    const int rate = int(state.range(0));
    const int frame = rate / 50;
    const int slot = agc_wrapper_create(rate, frame);
    const std::vector<int16_t> source = voicedSecond(rate);
    std::vector<int16_t> audio = source;
    // The gain is applied in place, so the audio is copied afresh for each iteration; otherwise
    // the input would be the previous output and its level would depend on the iteration count.
    // The clock is stopped for the copy.
    for (auto _ : state) {
        state.PauseTiming();
        audio = source;
        state.ResumeTiming();
        for (int off = 0; off + frame <= rate; off += frame)
            agc_wrapper_process(slot, audio.data() + off);
    }
    agc_wrapper_free(slot);
}
BENCHMARK(BM_GainControlOneSecond)->Arg(8000)->Arg(16000)->Arg(32000);

void BM_VoiceActivityOneSecond(benchmark::State &state)
{
    const int rate = int(state.range(0));
    const int packet = rate / 50;
    // The detector is reached without a handle, so init and free must enclose the whole run; the
    // gain control above has a slot for this.
    vad_wrapper_init(rate, packet);
    const std::vector<int16_t> audio = voicedSecond(rate);
    for (auto _ : state) {
        for (int off = 0; off + packet <= rate; off += packet)
            benchmark::DoNotOptimize(vad_wrapper_process(audio.data() + off));
    }
    vad_wrapper_free();
}
BENCHMARK(BM_VoiceActivityOneSecond)->Arg(8000)->Arg(16000);

// Argument: voice-change type (1 to 4 SoundTouch, 5 reverberation), at 16 kHz.
void BM_VoiceChangeOneSecond(benchmark::State &state)
{
    const int rate = 16000, frame = rate / 50;
    voice_change_init(rate, 1);
    const std::vector<int16_t> audio = voicedSecond(rate);
    // The output goes to its own frame, so the source stays unchanged and needs no fresh copy per
    // iteration, unlike the gain control.
    std::vector<int16_t> work(static_cast<size_t>(frame));
    for (auto _ : state) {
        for (int off = 0; off + frame <= rate; off += frame)
            voice_change_process(int(state.range(0)), audio.data() + off, frame, work.data(), frame);
    }
    voice_change_destroy();
}
BENCHMARK(BM_VoiceChangeOneSecond)->DenseRange(1, 5);

} // namespace
