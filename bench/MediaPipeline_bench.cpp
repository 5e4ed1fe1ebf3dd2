// CPU cost of one second of a call's audio on the sending and receiving side without the network:
// the capture path of the sound port (gain control, mute check, peak level) on 20 ms frames, then
// the silk encoder and decoder, one frame per packet. Each iteration is one second of audio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "sip/stack/pjmedia-codec/SilkCodec.h"
#include "sip/stack/pjmedia/sound_port.h"

namespace {

// One second of a voiced vowel-like sound: a 140 Hz fundamental with ten harmonics.
std::vector<std::int16_t> voicedSecond(int rate)
{
    std::vector<std::int16_t> s(std::size_t(rate), 0);
    for (std::size_t i = 0; i < s.size(); ++i) {
        double v = 0;
        for (int k = 1; k <= 10; ++k)
            v += std::sin(2 * std::numbers::pi * 140 * k * double(i) / rate) / k;
        s[i] = std::int16_t(3000 * v);
    }
    return s;
}

// Argument: clock rate.
void BM_CaptureEncodeDecodeOneSecond(benchmark::State &state)
{
    const int rate = int(state.range(0));
    pjmedia_silk_set_param(unsigned(rate), rate == 8000 ? 22000 : 36000, 1);
    SilkCodec codec;
    if (codec.open(silk_default_attr(silk_mode_for_clock_rate(unsigned(rate)))) != 0) {
        state.SkipWithError("codec did not open");
        return;
    }
    const std::size_t frame = std::size_t(rate / 50);
    if (std::size_t(codec.samplesPerPacket()) != frame) {
        state.SkipWithError("codec packet is not one frame");
        return;
    }
    SoundPort port(rate, int(frame));
    if (!port.hasGainControl()) {
        state.SkipWithError("no gain control at this rate");
        return;
    }
    const std::vector<std::int16_t> source = voicedSecond(rate);
    std::vector<std::int16_t> captured(frame), decoded(frame);
    std::uint8_t payload[kSilkMaxPacketBytes];
    std::uint64_t timestamp = 0;
    for (auto _ : state) {
        for (std::size_t off = 0; off + frame <= source.size(); off += frame, timestamp += frame) {
            // The device hands over a fresh frame, which the sound port changes in place.
            std::copy_n(source.begin() + std::ptrdiff_t(off), frame, captured.begin());
            port.onCapture(captured.data(), frame);
            const int bytes = codec.encode(captured.data(), frame, timestamp, payload, sizeof payload);
            benchmark::DoNotOptimize(
                codec.decode(payload, std::size_t(std::max(bytes, 0)), decoded.data(), decoded.size()));
        }
    }
    state.counters["record_volume"] = double(pjmedia_snd_port_get_record_volume());
}
BENCHMARK(BM_CaptureEncodeDecodeOneSecond)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace
