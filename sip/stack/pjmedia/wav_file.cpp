/*
 * Reads and writes 16-bit PCM WAV files and converts samples to another rate. The reader walks the
 * RIFF chunks in file order, so the format chunk has to come before the data chunk, of which it
 * keeps the first channel. The writer appends mono samples and then rewrites the 44-byte header,
 * so both of its sizes follow the data as it grows. Header numbers are put together byte by byte
 * in little-endian order, while samples pass through in the host's own order.
 */
#include "sip/stack/pjmedia/wav_file.h"

#include <cstring>
#include <memory>

namespace {

void put16(unsigned char *p, std::uint16_t v)
{
    p[0] = v & 0xff;
    p[1] = v >> 8;
}

void put32(unsigned char *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (v >> (8 * i)) & 0xff;
}

std::uint32_t get32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t get16(const unsigned char *p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

} // namespace

bool wav_read(const std::string &path, WavData *out, std::size_t maxSamples)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    unsigned char riff[12];
    if (!f || std::fread(riff, 1, 12, f.get()) != 12 || std::memcmp(riff, "RIFF", 4) || std::memcmp(riff + 8, "WAVE", 4))
        return false;
    int channels = 0;
    int bits = 0;
    int rate = 0;
    unsigned char chunk[8];
    while (std::fread(chunk, 1, 8, f.get()) == 8) {
        const std::uint32_t len = get32(chunk + 4);
        if (!std::memcmp(chunk, "fmt ", 4)) {
            unsigned char fmt[16];
            if (len < 16 || std::fread(fmt, 1, 16, f.get()) != 16)
                return false;
            if (get16(fmt) != 1)
                return false; // PCM only
            channels = get16(fmt + 2);
            rate = int(get32(fmt + 4));
            bits = get16(fmt + 14);
            // Chunks are padded to an even size and the pad byte is not counted in len: with 17,
            // one extra byte and one pad byte are skipped.
            if (len > 16 && std::fseek(f.get(), long(len - 16 + (len & 1)), SEEK_CUR) != 0)
                return false;
        } else if (!std::memcmp(chunk, "data", 4)) {
            if (bits != 16 || channels < 1 || rate <= 0)
                return false;
            const std::size_t frames = std::min<std::size_t>(len / (2 * channels), maxSamples);
            std::vector<std::int16_t> interleaved(frames * channels);
            // Counts whole frames, so a file shorter than its header claims yields just the frames
            // it holds.
            const std::size_t got = std::fread(interleaved.data(), 2 * channels, frames, f.get());
            out->rate = rate;
            out->samples.resize(got);
            for (std::size_t i = 0; i < got; ++i)
                out->samples[i] = interleaved[i * channels];
            return true;
        } else if (std::fseek(f.get(), long(len + (len & 1)), SEEK_CUR) != 0) {
            return false;
        }
    }
    return false;
}

bool WavWriter::open(const std::string &path, int rate)
{
    close();
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file)
        return false;
    m_rate = rate;
    m_dataBytes = 0;
    updateHeader();
    return true;
}

void WavWriter::write(const std::int16_t *samples, std::size_t count)
{
    if (!m_file || !count)
        return;
    // updateHeader leaves the position right after the header; without this seek the new samples
    // would overwrite the first ones.
    std::fseek(m_file, 0, SEEK_END);
    // Adds what fwrite accepted, not count, so the header stays true after a short write.
    m_dataBytes += std::uint32_t(std::fwrite(samples, 2, count, m_file) * 2);
    updateHeader();
}

void WavWriter::close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

void WavWriter::updateHeader()
{
    unsigned char h[44];
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 100 samples give 200 data bytes and 236
    // here.
    put32(h + 4, 36 + m_dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, 1);
    put32(h + 24, std::uint32_t(m_rate));
    put32(h + 28, std::uint32_t(m_rate) * 2);
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, m_dataBytes);
    std::fseek(m_file, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, m_file);
    std::fflush(m_file);
}

std::vector<std::int16_t> wav_resample_linear(const WavData &wav, int rate)
{
    if (wav.rate == rate || wav.rate <= 0 || rate <= 0 || wav.samples.empty())
        return wav.samples;
    // Input samples per output sample: from 8000 to 16000 it is 0.5, so 100 samples become 200,
    // and output 3 lies at 1.5, halfway between inputs 1 and 2.
    const double step = double(wav.rate) / rate;
    std::vector<std::int16_t> out(std::size_t(double(wav.samples.size()) / step));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double pos = double(i) * step;
        const std::size_t k = std::size_t(pos);
        const double frac = pos - double(k);
        const int a = wav.samples[k];
        // The last sample has no right neighbour and is held.
        const int b = k + 1 < wav.samples.size() ? wav.samples[k + 1] : a;
        out[i] = std::int16_t(a + (b - a) * frac);
    }
    return out;
}
