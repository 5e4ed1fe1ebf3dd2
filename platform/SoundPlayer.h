#pragma once

// The app's own sounds (the ring, keytones, music): files played on the machine's sound device from
// a thread of their own, several at once mixed together. Without a device, or with
// VOXLIN_SOUND_DEVICE=none, sounds play silently in real time, so their ends still come.
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/PcmDevice.h"
#include "platform/SoundFile.h"

namespace platform {

// The file of an app sound resource ("ringing", "wav"): from $VOXLIN_SOUNDS_DIR, the "sounds" folder
// beside the program, then the build's sounds folder; empty when none has it.
QString soundResourcePath(const QString &name, const QString &type);

class SoundPlayer
{
public:
    using SoundId = std::uint64_t;
    // Runs on the GUI thread when a sound has played to its end (not when it is stopped).
    using Finished = std::function<void()>;
    virtual ~SoundPlayer() = default;

    // Plays the file 1 + loops times at the volume (0..1). 0 when the file cannot be opened or decoded.
    virtual SoundId play(const QString &path, int loops = 0, float volume = 1.0f, Finished finished = {}) = 0;
    // Stops the sound at once; its Finished never runs. Unknown ids are ignored.
    virtual void stop(SoundId id) = 0;
    virtual bool isPlaying(SoundId id) const = 0;
    // Plays a short sound once without the caller waiting for the file to be read and decoded (a key's
    // tone, whose press must paint at once): nothing to stop, nothing reported. Plays at once here.
    virtual void playSoon(const QString &path) { play(path); }
    // Reads and decodes a short sound ahead of its play, off the caller's thread, where the player keeps
    // what it decoded. Nothing here.
    virtual void decodeSoon(const QString &) {}

    static SoundPlayer *instance();
    // Installs a player for the process (tests); nullptr restores the device player.
    static void setInstance(SoundPlayer *player);
};

// The machine's default ALSA device, opened while anything plays and closed when all is quiet.
class AlsaSoundPlayer : public SoundPlayer
{
public:
    static constexpr int kRate = 22050;
    static constexpr int kPeriodSamples = kRate / 50; // 20 ms
    // Opens the output at kRate; null when there is none. The default opens ALSA unless the device is
    // switched off.
    using Opener = std::function<std::unique_ptr<PcmDevice>()>;

    explicit AlsaSoundPlayer(Opener opener = {});
    ~AlsaSoundPlayer() override;
    AlsaSoundPlayer(const AlsaSoundPlayer &) = delete;
    AlsaSoundPlayer &operator=(const AlsaSoundPlayer &) = delete;

    SoundId play(const QString &path, int loops = 0, float volume = 1.0f, Finished finished = {}) override;
    void stop(SoundId id) override;
    bool isPlaying(SoundId id) const override;
    // Read, decoded and started on a thread of its own, in the order asked.
    void playSoon(const QString &path) override;
    // Into the decoded sounds kept, on the same thread.
    void decodeSoon(const QString &path) override;

private:
    struct Voice;
    struct Cached
    {
        QString path;
        qint64 size = 0;
        qint64 modifiedMs = 0;
        std::shared_ptr<const DecodedSound> sound;
    };
    // The samples of a file as it is now on disk, decoded once while it stays unchanged.
    std::shared_ptr<const DecodedSound> decoded(const QString &path);
    void run();
    // Mixes one period into out; the voices that ended are moved to ended.
    void mix(std::int16_t *out, int count, std::vector<std::shared_ptr<Voice>> &ended);

    Opener m_opener;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::shared_ptr<Voice>> m_voices;
    SoundId m_nextId = 1;
    std::atomic<bool> m_quit { false };
    // Started by the constructor: after every member run() uses.
    std::thread m_thread;
    // Every key of the dial pad plays one of a dozen small files: decoding one again on each press
    // (an MP3 decoder's set-up included) is time taken from the keystroke. Most recent first.
    std::mutex m_cacheMutex;
    std::vector<Cached> m_cache;
    static constexpr std::size_t kCachedSounds = 24;
    static constexpr std::size_t kCachedSamples = 4 * 1024 * 1024;
    // Last: it ends first, with what it still holds played, while everything play() uses is there.
    std::unique_ptr<SerialQueue> m_soon;
};

// Records what the app plays; a sound ends when the test says so (finish). Files are decoded as the
// device player decodes them, so a file it could not play is refused here too.
class RecordingSoundPlayer : public SoundPlayer
{
public:
    struct Play
    {
        SoundId id = 0;
        QString path;
        int loops = 0;
        float volume = 1.0f;
        bool playing = true;
        Finished finished;
    };

    SoundId play(const QString &path, int loops = 0, float volume = 1.0f, Finished finished = {}) override;
    void stop(SoundId id) override;
    bool isPlaying(SoundId id) const override;

    // Ends a playing sound as if it had played to the end.
    void finish(SoundId id);
    // The file names (without folder) of every sound started, in order.
    QStringList names() const;
    int playingCount() const;

    QList<Play> plays;

private:
    SoundId m_nextId = 1;
};

} // namespace platform
