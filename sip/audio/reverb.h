#pragma once

// The reverberation voice effect: four damped comb filters in parallel feeding an all-pass stage,
// mixed with the dry signal. Works on 16-bit mono samples at any rate; the delays are in samples.

#include <cstdint>

inline constexpr int kReverbCombs = 4;
inline constexpr int kReverbCombLine = 2138;
inline constexpr int kReverbAllPasses = 2;
inline constexpr int kReverbAllPassLine = 713;
inline constexpr int kReverbCombDelays[kReverbCombs] = { 1927, 1980, 2102, 2138 };
inline constexpr int kReverbAllPassDelays[kReverbAllPasses] = { 441, 713 };
inline constexpr float kReverbTime = 2.5f; // seconds to decay by 60 dB

// The delay lines and the two parameters, laid out as the effect has always kept them.
struct reverb_t
{
    int16_t comb[kReverbCombs][kReverbCombLine];
    int16_t allpass[kReverbAllPasses][kReverbAllPassLine];
    float reverb_time;
    float sample_rate;
};
static_assert(sizeof(reverb_t) == 19964);

// The filter state beside the lines.
struct reverb_state_t
{
    float g[kReverbCombs]; // gain per pass that gives the decay time
    float c[kReverbCombs]; // damping coefficient
    double k[kReverbCombs]; // output factor g * (1 - c)
    int comb_out[kReverbCombs]; // each comb's last output
    int comb_delayed[kReverbCombs]; // each comb's last delayed sample
    float allpass_out[kReverbAllPasses];
    int comb_pos[kReverbCombs];
    int allpass_pos[kReverbAllPasses];
};

// Clears the lines and the state, stores the reverberation time and the rate and computes the
// comb coefficients. Returns 1.
int reverb_init(reverb_t *record, reverb_state_t *state, float sample_rate);

// Reverberates count samples from input into output (the two may be the same buffer).
void reverb_process(
    reverb_t *record, reverb_state_t *state, const int16_t *input, int16_t *output, int count);
