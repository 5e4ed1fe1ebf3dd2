/*
 * Adds reverberation to 16-bit samples one at a time: four damped feedback delay lines are summed
 * into one all-pass stage, whose output is mixed with the dry input. reverb_init must run first to
 * zero the lines and derive the coefficients; after that the two structs carry positions and
 * feedback between calls, so block size does not affect the result.
 */
#include "sip/audio/reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kAllPassGain = 0.3f;
constexpr double kWetGain = 0.9;
// The all-pass stage that shapes the output; the shorter line is kept but not in the chain.
constexpr int kOutputAllPass = 1;

int clamp16(long long v)
{
    return int(std::clamp<long long>(v, -32768, 32767));
}

// Truncates toward zero as the integer conversions of the effect always have.
int toSample(double v)
{
    if (!(v == v))
        return 0;
    // Bounding the double first keeps the integer conversion defined for huge values and
    // infinities.
    return clamp16((long long)std::clamp(v, -1e12, 1e12));
}

float toSampleFloat(float v)
{
    return std::clamp(v, -32768.0f, 32767.0f);
}

int16_t low16(long long v)
{
    // Keeps the low 16 bits, so a sum outside the range wraps instead of saturating: 32768 is
    // stored as -32768.
    return int16_t(uint16_t(uint64_t(v) & 0xffffu));
}

int processOne(reverb_t *r, reverb_state_t *st, int x)
{
    // Comb section: the sum is made of the outputs the combs produced for the previous sample.
    long long s = 0;
    for (int i = 0; i < kReverbCombs; ++i) {
        s += st->comb_out[i];
        int16_t *line = r->comb[i];
        line[st->comb_pos[i]] = low16((long long)x + st->comb_out[i]);
        // Advancing before the read picks the oldest entry, written length - 1 samples ago: 1926
        // for the 1927 line.
        st->comb_pos[i] = (st->comb_pos[i] + 1) % kReverbCombDelays[i];
        const int delayed = line[st->comb_pos[i]];
        const int out = toSample(float(delayed) + st->c[i] * float(st->comb_delayed[i]));
        st->comb_delayed[i] = delayed;
        st->comb_out[i] = toSample(double(out) * st->k[i]);
    }

    int16_t *line = r->allpass[kOutputAllPass];
    int &pos = st->allpass_pos[kOutputAllPass];
    float &apOut = st->allpass_out[kOutputAllPass];
    line[pos] = low16((long long)std::clamp(kAllPassGain * apOut + float(s), -1e9f, 1e9f));
    pos = (pos + 1) % kReverbAllPassDelays[kOutputAllPass];
    apOut = toSampleFloat(float(line[pos]) - kAllPassGain * float(s));

    return toSample(kWetGain * apOut + x);
}

} // namespace

int reverb_init(reverb_t *record, reverb_state_t *state, float sample_rate)
{
    std::memset(record, 0, sizeof(*record));
    std::memset(state, 0, sizeof(*state));
    record->reverb_time = kReverbTime;
    record->sample_rate = sample_rate;
    for (int i = 0; i < kReverbCombs; ++i) {
        const double d = kReverbCombDelays[i];
        // At 8000 Hz the 1927 line gives g = 10^(-5781 / 20000), about 0.514, then c about 0.761
        // and k about 0.123.
        const float g = float(std::pow(10.0, (d * -3.0) / (double(record->reverb_time) * sample_rate)));
        const float c = float(1.0 - 2.0 / (1.0 + std::pow(double(g), -3.0)));
        state->g[i] = g;
        state->c[i] = c;
        state->k[i] = double(g) * (1.0 - double(c));
    }
    return 1;
}

void reverb_process(reverb_t *record, reverb_state_t *state, const int16_t *input, int16_t *output, int count)
{
    if (!record || !state || !input || !output)
        return;
    for (int n = 0; n < count; ++n)
        output[n] = int16_t(processOne(record, state, input[n]));
}
