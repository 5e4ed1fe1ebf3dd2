#pragma once

// 16-bit mono PCM WAV files: the file microphone, the recording of what is played, the notices.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct WavData
{
    int rate = 0;
    std::vector<std::int16_t> samples;
};

// Reads a 16-bit PCM WAV (the first channel when it has more); false for anything else. Files
// larger than maxSamples are cut.
bool wav_read(const std::string &path, WavData *out, std::size_t maxSamples = 48000 * 600);

// The samples at another rate by linear interpolation: plenty for test microphones and
// measurements, not for playback quality.
std::vector<std::int16_t> wav_resample_linear(const WavData &wav, int rate);

// Appends samples to a WAV file, keeping its header valid after every write.
class WavWriter
{
public:
    WavWriter() = default;
    ~WavWriter() { close(); }
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    bool open(const std::string &path, int rate);
    void write(const std::int16_t *samples, std::size_t count);
    void close();
    bool isOpen() const { return m_file != nullptr; }
    int rate() const { return m_rate; }

private:
    void updateHeader();
    std::FILE *m_file = nullptr;
    int m_rate = 0;
    std::uint32_t m_dataBytes = 0;
};
