/*
 * Turns a sound file into mono signed 16-bit samples and their rate. The first bytes choose the
 * path: WAV and CAF files are read whole, their chunks are walked until a format and then a data
 * chunk turn up, and pcmToMono() converts the samples; other files go to mpg123, which opens the
 * path itself. A sound longer than kMaxSoundSeconds gives nothing rather than a shortened one.
 */
#include "platform/SoundFile.h"

#include <QByteArray>
#include <QFile>

#include <mpg123.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// A WAV or CAF file is read whole; this bounds it before reading (10 minutes of 48 kHz 32-bit stereo).
constexpr qint64 kMaxSoundFileBytes = 48000LL * 8 * kMaxSoundSeconds;

// Put together byte by byte, so neither the host's byte order nor the pointer's alignment matters:
// 01 02 00 00 gives 513. The caller checks that four bytes are there.
std::uint32_t le32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return u[0] | u[1] << 8 | u[2] << 16 | std::uint32_t(u[3]) << 24;
}
std::uint16_t le16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return std::uint16_t(u[0] | u[1] << 8);
}
std::uint32_t be32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return std::uint32_t(u[0]) << 24 | u[1] << 16 | u[2] << 8 | u[3];
}
std::uint64_t be64(const char *p)
{
    return std::uint64_t(be32(p)) << 32 | be32(p + 4);
}

// Linear PCM frames to mono 16-bit. bits 8 is unsigned (WAV), the rest signed; isFloat for 32-bit
// floats.
bool pcmToMono(
    const char *data, qint64 bytes, int channels, int bits, bool isFloat, bool bigEndian, DecodedSound &out)
{
    const int width = bits / 8;
    if (channels < 1 || channels > 8 || width < 1 || width > 4 || bits % 8 || (isFloat && bits != 32))
        return false;
    // An incomplete last frame is dropped: 10 bytes of 16-bit stereo, at 4 bytes a frame, make 2
    // frames. The rate must already be set in out, as the length limit is reckoned from it.
    const qint64 frames = bytes / (qint64(width) * channels);
    if (frames > qint64(out.rate) * kMaxSoundSeconds)
        return false;
    out.samples.resize(std::size_t(frames));
    for (qint64 f = 0; f < frames; ++f) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
            const auto *u = reinterpret_cast<const unsigned char *>(data + (f * channels + c) * width);
            // Gathered from the least significant byte up, whichever order the file uses:
            // big-endian 12 34 takes 34 first, then 12, and gives 0x1234.
            std::uint32_t raw = 0;
            for (int b = 0; b < width; ++b)
                raw |= std::uint32_t(u[bigEndian ? width - 1 - b : b]) << (8 * b);
            double v;
            if (isFloat) {
                float fl;
                std::memcpy(&fl, &raw, 4);
                // A NaN or an infinity counts as silence; a NaN would pass through the sum and the
                // clamp into the rounding.
                v = std::isfinite(fl) ? fl : 0.0;
            } else if (width == 1) {
                v = (int(raw) - 128) / 128.0;
            } else {
                // Moves the sample's sign bit to the top and back, which extends the sign: 16-bit
                // 0xFFFE becomes -2, then -2/32768.
                const int shift = 32 - bits;
                v = double(std::int32_t(raw << shift) >> shift) / double(1u << (bits - 1));
            }
            sum += v;
        }
        // Float samples may lie beyond 1.0, so the average is clamped; scaling by 32767 keeps 1.0
        // within 16 bits.
        const double mono = std::clamp(sum / channels, -1.0, 1.0);
        out.samples[std::size_t(f)] = std::int16_t(std::lround(mono * 32767.0));
    }
    return true;
}

std::optional<DecodedSound> decodeWav(const QByteArray &file)
{
    const char *p = file.constData();
    const qint64 size = file.size();
    int format = 0, channels = 0, bits = 0;
    DecodedSound out;
    bool haveFormat = false;
    // Chunks start after the 12-byte RIFF header, each with a 4-byte name and a 4-byte length.
    for (qint64 at = 12; at + 8 <= size;) {
        const std::uint32_t length = le32(p + at + 4);
        const qint64 body = at + 8;
        // The length is only the file's claim; a data chunk cut short gives the samples that are
        // there.
        const qint64 available = std::min<qint64>(length, size - body);
        if (!std::memcmp(p + at, "fmt ", 4) && available >= 16) {
            format = le16(p + body);
            channels = le16(p + body + 2);
            out.rate = int(le32(p + body + 4));
            bits = le16(p + body + 14);
            // WAVE_FORMAT_EXTENSIBLE: the sub-format's first two bytes are the real format tag.
            if (format == 0xFFFE && available >= 26)
                format = le16(p + body + 24);
            haveFormat = true;
        } else if (!std::memcmp(p + at, "data", 4) && haveFormat) {
            // Format 1 is integer PCM, 3 is float. A rate field too large for an int turns
            // negative and fails the lower bound.
            if ((format != 1 && format != 3) || out.rate < 4000 || out.rate > 192000)
                return std::nullopt;
            if (!pcmToMono(p + body, available, channels, bits, format == 3, false, out))
                return std::nullopt;
            return out;
        }
        // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14. The
        // 64-bit sum cannot wrap, so the walk moves forward each time.
        at = body + length + (length & 1);
    }
    return std::nullopt;
}

std::optional<DecodedSound> decodeCaf(const QByteArray &file)
{
    const char *p = file.constData();
    const qint64 size = file.size();
    DecodedSound out;
    bool haveFormat = false, isFloat = false, little = false;
    int channels = 0, bits = 0;
    // CAF has an 8-byte file header, then chunks with a 4-byte name and an 8-byte big-endian
    // length.
    for (qint64 at = 8; at + 12 <= size;) {
        const std::uint64_t length = be64(p + at + 4);
        const qint64 body = at + 12;
        // The length is capped while still unsigned, since a huge one, or the -1 of an open-ended
        // chunk, would turn negative in the cast.
        const qint64 available
            = std::min<qint64>(qint64(std::min<std::uint64_t>(length, INT64_MAX / 2)), size - body);
        if (!std::memcmp(p + at, "desc", 4) && available >= 32) {
            const std::uint64_t rateBits = be64(p + body);
            double rate;
            // The rate is stored as a big-endian double, so its bits are copied; a cast would
            // convert the number instead.
            std::memcpy(&rate, &rateBits, 8);
            // Written as a negated range so that a NaN rate is refused too.
            if (std::memcmp(p + body + 8, "lpcm", 4) || !(rate >= 4000 && rate <= 192000))
                return std::nullopt;
            out.rate = int(rate);
            const std::uint32_t flags = be32(p + body + 12);
            isFloat = flags & 1;
            little = flags & 2;
            channels = int(be32(p + body + 24));
            bits = int(be32(p + body + 28));
            haveFormat = true;
        } else if (!std::memcmp(p + at, "data", 4) && haveFormat && available >= 4) {
            // A data chunk of length -1 runs to the end of the file.
            const qint64 bytes = length == ~std::uint64_t(0) ? size - body - 4 : available - 4;
            // The first 4 bytes of a data chunk are its edit count, not sound: a chunk of 104
            // bytes holds 100 bytes of samples.
            if (!pcmToMono(p + body + 4, bytes, channels, bits, isFloat, !little, out))
                return std::nullopt;
            return out;
        }
        // Nothing can follow a chunk longer than the file; stopping here also keeps the cast and
        // the sum below from overflowing.
        if (length > std::uint64_t(size))
            break;
        at = body + qint64(length);
    }
    return std::nullopt;
}

std::optional<DecodedSound> decodeMp3(const QString &path)
{
    static std::once_flag init;
    std::call_once(init, [] { mpg123_init(); });
    int err = MPG123_OK;
    mpg123_handle *mh = mpg123_new(nullptr, &err);
    if (!mh)
        return std::nullopt;
    // Closes and deletes the handle on each return below, the failures included.
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle *)> guard(mh, [](mpg123_handle *h) {
        mpg123_close(h);
        mpg123_delete(h);
    });
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Whatever the file's channels, one channel of 16-bit samples out.
    mpg123_param(mh, MPG123_FLAGS, MPG123_MONO_MIX | MPG123_QUIET, 0);
    // With all output formats cleared and only mono 16-bit allowed at each supported rate, the
    // decoder converts channels and encoding but can keep the file's own rate.
    mpg123_format_none(mh);
    const long *rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(mh, QFile::encodeName(path).constData()) != MPG123_OK)
        return std::nullopt;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || channels != 1
        || encoding != MPG123_ENC_SIGNED_16)
        return std::nullopt;
    DecodedSound out;
    out.rate = int(rate);
    const std::size_t limit = std::size_t(rate) * kMaxSoundSeconds;
    std::vector<unsigned char> buffer(16384);
    for (;;) {
        size_t done = 0;
        err = mpg123_read(mh, buffer.data(), buffer.size(), &done);
        const std::size_t n = done / 2;
        const std::size_t at = out.samples.size();
        // Checked before the samples grow, so a long file is given up at the limit instead of
        // filling memory.
        if (at + n > limit)
            return std::nullopt;
        out.samples.resize(at + n);
        // Copied before the status is looked at, because a read may hand over its last bytes
        // together with MPG123_DONE.
        std::memcpy(out.samples.data() + at, buffer.data(), n * 2);
        if (err == MPG123_DONE)
            break;
        if (err == MPG123_NEW_FORMAT)
            continue;
        if (err != MPG123_OK)
            return std::nullopt;
    }
    if (out.samples.empty())
        return std::nullopt;
    return out;
}

} // namespace

std::optional<DecodedSound> decodeSoundFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Peeking leaves the position at the start, so readAll() below returns the header too and the
    // decoders' offsets count from the file's first byte.
    const QByteArray head = file.peek(12);
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE") {
        if (file.size() > kMaxSoundFileBytes)
            return std::nullopt;
        return decodeWav(file.readAll());
    }
    if (head.size() >= 8 && head.startsWith("caff")) {
        if (file.size() > kMaxSoundFileBytes)
            return std::nullopt;
        return decodeCaf(file.readAll());
    }
    file.close();
    return decodeMp3(path);
}

} // namespace platform
