#pragma once

// Test signals and measurements for the audio units: tones, a voiced speech-like signal, noise,
// and level, frequency and fit measures.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

using Samples = std::vector<int16_t>;

Samples tone(int rate, double hz, double seconds, double amplitude);
// Voiced sound: a gliding fundamental near 130 Hz with harmonics shaped by two formants and
// syllables four times a second.
Samples speechLike(int rate, double seconds, double amplitude, unsigned seed = 1);
Samples noise(int rate, double seconds, double sigma, unsigned seed = 2);

double rms(const int16_t *p, size_t n);
double rms(const Samples &s);
double dbfs(double rmsValue);
// Frequency from the zero crossings.
double zeroCrossingHz(const int16_t *p, size_t n, int rate);
// The strongest frequency between loHz and hiHz, to 1 Hz. Unlike zero crossings, gaps of silence
// (packets a starved machine lost or concealed) lower its amplitude but do not move it.
double dominantHz(const int16_t *p, size_t n, int rate, double loHz = 50, double hiHz = 4000);
// Writes a mono 16-bit WAV file; false when it cannot be written.
bool writeWav(const std::string &path, int rate, const Samples &samples);
// The amplitude of one frequency in the samples (a single-bin Fourier sum).
double amplitudeAt(const Samples &s, int rate, double hz);
// Signal-to-residual ratio in dB after the best-fitting sinusoid at `hz` is taken out.
double sineFitSnrDb(const int16_t *p, size_t n, int rate, double hz);

} // namespace audiotest
