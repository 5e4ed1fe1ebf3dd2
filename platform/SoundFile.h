#pragma once

// The app's sound files decoded to 16-bit mono samples: WAV (PCM 8/16/24/32-bit or float), CAF
// (linear PCM) and MP3 (libmpg123). Several channels are mixed down to one.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

struct DecodedSound
{
    int rate = 0;
    std::vector<std::int16_t> samples;

    std::int64_t durationMs() const { return rate > 0 ? std::int64_t(samples.size()) * 1000 / rate : 0; }
};

// Files longer than this are refused: the app's sounds are short, and a file decides nothing about
// how much memory it may take.
constexpr std::int64_t kMaxSoundSeconds = 600;

// Nothing when the file is missing, of another kind, malformed or too long.
std::optional<DecodedSound> decodeSoundFile(const QString &path);

} // namespace platform
