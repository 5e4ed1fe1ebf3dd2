#include "platform/SoundPlayer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/AlsaPcm.h"
#include "platform/Dispatch.h"

namespace platform {

namespace {

std::atomic<SoundPlayer *> g_soundPlayer { nullptr };

std::unique_ptr<PcmDevice> openDefaultOutput()
{
    if (soundDeviceSwitchedOff())
        return nullptr;
    std::string error;
    auto device = AlsaPcm::open(false, AlsaSoundPlayer::kRate, AlsaSoundPlayer::kPeriodSamples, &error);
    if (!device)
        qInfo().noquote() << "No sound device for the app's sounds (" << error.c_str()
                          << "), playing silently";
    return device;
}

} // namespace

QString soundResourcePath(const QString &name, const QString &type)
{
    const QString file = name + u'.' + type;
    QStringList dirs;
    if (const QByteArray env = qgetenv("VOXLIN_SOUNDS_DIR"); !env.isEmpty())
        dirs << QString::fromLocal8Bit(env);
    if (QCoreApplication::instance())
        dirs << QCoreApplication::applicationDirPath() + QStringLiteral("/sounds");
#ifdef VOXLIN_BUILD_SOUNDS_DIR
    dirs << QStringLiteral(VOXLIN_BUILD_SOUNDS_DIR);
#endif
    for (const QString &dir : dirs) {
        const QFileInfo info(dir + u'/' + file);
        if (info.isFile())
            return info.absoluteFilePath();
    }
    return {};
}

SoundPlayer *SoundPlayer::instance()
{
    if (SoundPlayer *installed = g_soundPlayer.load())
        return installed;
    // Made on first use and kept to the end of the process, like the device it stands for.
    static AlsaSoundPlayer *device = new AlsaSoundPlayer;
    return device;
}

void SoundPlayer::setInstance(SoundPlayer *player)
{
    g_soundPlayer.store(player);
}

// One sound being played: its samples, where it is (in its own samples, fractional when its rate
// differs from the output's), and how many more times it starts over.
struct AlsaSoundPlayer::Voice
{
    SoundId id = 0;
    std::shared_ptr<const DecodedSound> sound;
    double position = 0;
    double step = 1;
    int loopsLeft = 0;
    float volume = 1.0f;
    Finished finished;
};

AlsaSoundPlayer::AlsaSoundPlayer(Opener opener)
    : m_opener(opener ? std::move(opener) : Opener(&openDefaultOutput))
    // Made with the player, not at its first sound: that may be an incoming call's ring, which comes
    // while the call's media library loads, and a thread made during that load waits for its end.
    , m_thread([this] { run(); })
    // Made with the player too, for the same reason.
    , m_soon(std::make_unique<SerialQueue>(QStringLiteral("sounds to play")))
{
}

AlsaSoundPlayer::~AlsaSoundPlayer()
{
    // What was asked soon is started first, into a player still whole.
    m_soon.reset();
    {
        std::lock_guard guard(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::shared_ptr<const DecodedSound> AlsaSoundPlayer::decoded(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return nullptr;
    const qint64 size = info.size();
    const qint64 modifiedMs = info.lastModified().toMSecsSinceEpoch();
    {
        std::lock_guard guard(m_cacheMutex);
        const auto it = std::find_if(m_cache.begin(), m_cache.end(), [&](const Cached &c) { return c.path == path; });
        if (it != m_cache.end()) {
            if (it->size == size && it->modifiedMs == modifiedMs) {
                std::rotate(m_cache.begin(), it, it + 1);
                return m_cache.front().sound;
            }
            // A keytone pack replaced in place: its files are decoded afresh.
            m_cache.erase(it);
        }
    }
    auto decoded = decodeSoundFile(path);
    if (!decoded || decoded->samples.empty())
        return nullptr;
    auto sound = std::make_shared<const DecodedSound>(std::move(*decoded));
    std::lock_guard guard(m_cacheMutex);
    // Long sounds (a ring) are played rarely and would push out the keys.
    if (sound->samples.size() <= kCachedSamples / 8) {
        m_cache.insert(m_cache.begin(), Cached { path, size, modifiedMs, sound });
        std::size_t samples = 0;
        std::size_t kept = 0;
        while (kept < m_cache.size() && kept < kCachedSounds
            && samples + m_cache[kept].sound->samples.size() <= kCachedSamples)
            samples += m_cache[kept++].sound->samples.size();
        m_cache.resize(kept);
    }
    return sound;
}

SoundPlayer::SoundId AlsaSoundPlayer::play(const QString &path, int loops, float volume, Finished finished)
{
    std::shared_ptr<const DecodedSound> sound = decoded(path);
    if (!sound) {
        qInfo().noquote() << "Cannot play the sound" << path;
        return 0;
    }
    auto voice = std::make_shared<Voice>();
    voice->sound = std::move(sound);
    voice->step = double(voice->sound->rate) / kRate;
    voice->loopsLeft = std::max(0, loops);
    voice->volume = std::clamp(volume, 0.0f, 1.0f);
    voice->finished = std::move(finished);
    {
        std::lock_guard guard(m_mutex);
        voice->id = m_nextId++;
        m_voices.push_back(voice);
    }
    m_wake.notify_all();
    return voice->id;
}

void AlsaSoundPlayer::playSoon(const QString &path)
{
    m_soon->async([this, path] { play(path); });
}

void AlsaSoundPlayer::decodeSoon(const QString &path)
{
    m_soon->async([this, path] { decoded(path); });
}

void AlsaSoundPlayer::stop(SoundId id)
{
    std::lock_guard guard(m_mutex);
    std::erase_if(m_voices, [id](const auto &v) { return v->id == id; });
}

bool AlsaSoundPlayer::isPlaying(SoundId id) const
{
    std::lock_guard guard(m_mutex);
    return std::any_of(m_voices.begin(), m_voices.end(), [id](const auto &v) { return v->id == id; });
}

void AlsaSoundPlayer::mix(std::int16_t *out, int count, std::vector<std::shared_ptr<Voice>> &ended)
{
    std::vector<float> acc(std::size_t(count), 0.0f);
    for (const auto &voice : m_voices) {
        const auto &samples = voice->sound->samples;
        const double length = double(samples.size());
        for (int i = 0; i < count; ++i) {
            if (voice->position >= length) {
                if (voice->loopsLeft == 0)
                    break;
                --voice->loopsLeft;
                voice->position -= length;
            }
            // Linear interpolation between neighbouring samples; exact when the rates match.
            const std::size_t at = std::size_t(voice->position);
            const double frac = voice->position - double(at);
            const float a = samples[at];
            const float b = at + 1 < samples.size() ? samples[at + 1] : a;
            acc[std::size_t(i)] += float(a + (b - a) * frac) * voice->volume;
            voice->position += voice->step;
        }
        if (voice->position >= length && voice->loopsLeft == 0)
            ended.push_back(voice);
    }
    for (int i = 0; i < count; ++i)
        out[i] = std::int16_t(std::clamp(std::lround(acc[std::size_t(i)]), -32768L, 32767L));
    std::erase_if(
        m_voices, [&](const auto &v) { return std::find(ended.begin(), ended.end(), v) != ended.end(); });
}

void AlsaSoundPlayer::run()
{
    using Clock = std::chrono::steady_clock;
    std::vector<std::int16_t> period(kPeriodSamples);
    std::unique_ptr<PcmDevice> device;
    bool opened = false; // tried for this stretch of sound, found or not
    Clock::time_point due = Clock::now();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || !m_voices.empty(); });
        if (m_quit)
            return;
        if (!opened) {
            opened = true;
            lock.unlock();
            device = m_opener();
            due = Clock::now();
            lock.lock();
        }
        std::vector<std::shared_ptr<Voice>> ended;
        mix(period.data(), kPeriodSamples, ended);
        const bool quiet = m_voices.empty();
        lock.unlock();
        if (device) {
            int written = 0;
            while (written < kPeriodSamples) {
                const int n = device->write(period.data() + written, kPeriodSamples - written);
                if (n < 0) {
                    qInfo() << "The sound device was lost; the app's sounds go on silently";
                    device.reset();
                    break;
                }
                written += n;
                if (n == 0 && m_quit)
                    break;
            }
        }
        if (!device) {
            // No device: the sound still takes its time, so its end comes when it would have.
            due += std::chrono::microseconds(1000000LL * kPeriodSamples / kRate);
            std::this_thread::sleep_until(due);
        }
        // Reported once the sound's last samples went out.
        for (auto &voice : ended)
            if (voice->finished)
                dispatch_main_async(std::move(voice->finished));
        lock.lock();
        // All quiet: the device goes back to whoever else wants it.
        if (quiet && m_voices.empty()) {
            opened = false;
            lock.unlock();
            device.reset();
            lock.lock();
        }
    }
}

SoundPlayer::SoundId RecordingSoundPlayer::play(
    const QString &path, int loops, float volume, Finished finished)
{
    if (!decodeSoundFile(path))
        return 0;
    Play p;
    p.id = m_nextId++;
    p.path = path;
    p.loops = loops;
    p.volume = volume;
    p.finished = std::move(finished);
    plays.append(p);
    return p.id;
}

void RecordingSoundPlayer::stop(SoundId id)
{
    for (Play &p : plays)
        if (p.id == id)
            p.playing = false;
}

bool RecordingSoundPlayer::isPlaying(SoundId id) const
{
    return std::any_of(plays.begin(), plays.end(), [id](const Play &p) { return p.id == id && p.playing; });
}

void RecordingSoundPlayer::finish(SoundId id)
{
    for (Play &p : plays)
        if (p.id == id && p.playing) {
            p.playing = false;
            // A copy: the sound that ends may start another, which grows the list.
            if (Finished finished = p.finished)
                finished();
            return;
        }
}

QStringList RecordingSoundPlayer::names() const
{
    QStringList out;
    for (const Play &p : plays)
        out.append(QFileInfo(p.path).fileName());
    return out;
}

int RecordingSoundPlayer::playingCount() const
{
    return int(std::count_if(plays.begin(), plays.end(), [](const Play &p) { return p.playing; }));
}

} // namespace platform
