#pragma once

// The amplitude of one frequency in a recording (Goertzel), from sample `first` to the end.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

inline double toneAmplitude(const std::vector<std::int16_t> &samples, std::size_t first, int rate, double hz)
{
    if (first >= samples.size())
        return 0;
    const std::size_t n = samples.size() - first;
    const double w = 2 * M_PI * hz / rate;
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double s0 = samples[first + i] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2)) / double(n);
}
