/*
 * Generates 16-bit test signals and measures them, so that an audio path can be fed a known input
 * and its output judged by numbers. The generators compute in double and pass each sample through
 * one clamping converter. The measures keep no state between calls and work in raw sample units,
 * with `dbfs` turning an RMS level into decibels relative to 32768. Frequency can be counted,
 * searched for, or given by the caller, who then gets an amplitude or a fit quality.
 */
#include "AudioSignals.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "sip/stack/pjmedia/wav_file.h"

namespace audiotest {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;

// Clamping comes before the narrowing cast, so an overdriven value saturates instead of wrapping:
// 40000 becomes 32767.
int16_t toSample(double v)
{
    return int16_t(std::lround(std::clamp(v, -32768.0, 32767.0)));
}
} // namespace

Samples tone(int rate, double hz, double seconds, double amplitude)
{
    // The cast drops a fractional sample: 11025 Hz for 0.5 s gives 5512.
    Samples s(size_t(rate * seconds));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = toSample(amplitude * std::sin(kTwoPi * hz * double(i) / rate));
    return s;
}

Samples speechLike(int rate, double seconds, double amplitude, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> breath(0, 0.01);
    Samples s(size_t(rate * seconds));
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / rate;
        const double f0 = 130 + 25 * std::sin(kTwoPi * 0.6 * t);
        // The phase is accumulated because f0 moves between 105 and 155 Hz; multiplying the
        // current f0 by t would distort the glide. Wrapping at a full turn leaves the whole-number
        // harmonics unchanged.
        phase = std::fmod(phase + kTwoPi * f0 / rate, kTwoPi);
        double v = 0;
        // Also stays 300 Hz under half the rate to avoid aliasing: 3700 at 8000 Hz, 3800 at 16000
        // Hz.
        const double top = std::min(rate / 2.0 - 300, 3800.0); // voice energy sits below 4 kHz
        // sin(k * phase) by the Chebyshev recurrence: one sine and cosine per sample.
        const double twoCos = 2 * std::cos(phase);
        // Seeds for k = 0 and k = 1; the first step then yields sin(2 * phase).
        double previous = 0, current = std::sin(phase);
        for (int k = 1; k * f0 < top; ++k) {
            const double f = k * f0;
            double gain = 1.0 / k;
            if (f > 450 && f < 850)
                gain *= 3;
            if (f > 1100 && f < 1700)
                gain *= 2;
            v += gain * current;
            const double next = twoCos * current - previous;
            previous = current;
            current = next;
        }
        const double syllables = 0.5 * (1 - std::cos(kTwoPi * 4 * t));
        // The breath noise lies outside the syllable envelope, so the gaps between syllables are
        // not digital silence.
        s[i] = toSample(amplitude * (0.3 * v * syllables + breath(rng)));
    }
    return s;
}

Samples noise(int rate, double seconds, double sigma, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0, sigma);
    Samples s(size_t(rate * seconds));
    for (auto &v : s)
        v = toSample(n(rng));
    return s;
}

double rms(const int16_t *p, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += double(p[i]) * p[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

double rms(const Samples &s)
{
    return rms(s.data(), s.size());
}

double dbfs(double rmsValue)
{
    // Silence gets a finite floor because log10(0) is minus infinity; 16384 gives about -6 dB.
    return rmsValue > 0 ? 20 * std::log10(rmsValue / 32768.0) : -200;
}

double zeroCrossingHz(const int16_t *p, size_t n, int rate)
{
    size_t crossings = 0;
    for (size_t i = 1; i < n; ++i) {
        // Zero counts as positive, and each cycle crosses twice: 880 crossings in one second read
        // as 440 Hz.
        if ((p[i - 1] < 0) != (p[i] < 0))
            ++crossings;
    }
    return n ? double(crossings) / 2.0 / (double(n) / rate) : 0;
}

namespace {

// Goertzel recurrence for a single frequency. The result is not normalised by n, so compare powers
// only over the same buffer.
double goertzelPower(const int16_t *p, size_t n, int rate, double hz)
{
    const double coeff = 2 * std::cos(2 * M_PI * hz / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double s0 = p[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

} // namespace

double dominantHz(const int16_t *p, size_t n, int rate, double loHz, double hiHz)
{
    if (!n)
        return 0;
    // A coarse scan finds the peak's neighbourhood, a fine one places it.
    double best = loHz, bestPower = -1;
    for (double hz = loHz; hz <= hiHz; hz += 5) {
        const double power = goertzelPower(p, n, rate, hz);
        if (power > bestPower)
            best = hz, bestPower = power;
    }
    const double centre = best;
    // With the default range, a 1003 Hz tone peaks at 1005 in the coarse scan, then this pass
    // settles on 1003.
    for (double hz = centre - 5; hz <= centre + 5; hz += 1) {
        const double power = goertzelPower(p, n, rate, hz);
        if (power > bestPower)
            best = hz, bestPower = power;
    }
    return best;
}

double sineFitSnrDb(const int16_t *p, size_t n, int rate, double hz)
{
    // Least squares over sin and cos at the given frequency.
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t i = 0; i < n; ++i) {
        const double w = kTwoPi * hz * double(i) / rate;
        const double sv = std::sin(w), cv = std::cos(w);
        ss += sv * sv;
        cc += cv * cv;
        sc += sv * cv;
        ys += p[i] * sv;
        yc += p[i] * cv;
    }
    // Determinant of the normal equations; it is nonzero only if sine and cosine are independent
    // over the samples, so hz must not be 0 or half the rate.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double signal = 0, residual = 0;
    for (size_t i = 0; i < n; ++i) {
        const double w = kTwoPi * hz * double(i) / rate;
        const double fit = a * std::sin(w) + b * std::cos(w);
        signal += fit * fit;
        residual += (p[i] - fit) * (p[i] - fit);
    }
    // The floor keeps the ratio finite when the fit is exact.
    return 10 * std::log10(signal / std::max(residual, 1e-9));
}

bool writeWav(const std::string &path, int rate, const Samples &samples)
{
    WavWriter w;
    if (!w.open(path, rate))
        return false;
    w.write(samples.data(), samples.size());
    return true;
}

double amplitudeAt(const Samples &s, int rate, double hz)
{
    const double w = 2 * M_PI * hz / rate;
    double re = 0;
    double im = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        re += s[i] * std::cos(w * double(i));
        im += s[i] * std::sin(w * double(i));
    }
    // A sine of amplitude A over whole cycles sums to A * n / 2, hence the factor 2 / n; hypot
    // removes the dependence on phase.
    return s.empty() ? 0.0 : 2 * std::hypot(re, im) / double(s.size());
}

} // namespace audiotest
