// Key press to sound: from the dial pad's keytone call to the first samples of that key's sound handed
// to the sound device, here a silent one that takes every period at once. The device closes when all is
// quiet, so each press opens it again, as a press after a pause does. One case per kind of keytone: the
// system tone (our DTMF WAV), a key sound pack (the real MP3s of the service's pack 21, unpacked by the
// settings' extractor) and the built-in melody (one note MP3 per press).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "calls/KeyMusicObject.h"
#include "calls/SoundPlay.h"
#include "core/UserInfoManager.h"
#include "platform/PcmDevice.h"
#include "platform/SoundPlayer.h"
#include "platform/TimerSource.h"
#include "settings/KeytonePackStore.h"

namespace {

using Clock = std::chrono::steady_clock;

// When the device got its first samples after a press, and whether it is open.
class Probe
{
public:
    void arm()
    {
        std::lock_guard guard(m_mutex);
        m_first.reset();
        m_armed = true;
    }
    void opened()
    {
        std::lock_guard guard(m_mutex);
        m_open = true;
    }
    void written()
    {
        std::lock_guard guard(m_mutex);
        if (m_armed && !m_first) {
            m_first = Clock::now();
            m_armed = false;
            m_changed.notify_all();
        }
    }
    void closed()
    {
        std::lock_guard guard(m_mutex);
        m_open = false;
        m_changed.notify_all();
    }
    std::optional<Clock::time_point> waitFirst()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_first.has_value(); });
        return m_first;
    }
    bool waitClosed()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return !m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Clock::time_point> m_first;
    bool m_armed = false;
    bool m_open = false;
};

class SilentDevice : public platform::PcmDevice
{
public:
    explicit SilentDevice(Probe &probe)
        : m_probe(probe)
    {
        m_probe.opened();
    }
    ~SilentDevice() override { m_probe.closed(); }
    int read(std::int16_t *, int) override { return -1; }
    int write(const std::int16_t *, int count) override
    {
        m_probe.written();
        return count;
    }

private:
    Probe &m_probe;
};

struct Setup
{
    QTemporaryDir home;
    Probe probe;
    std::unique_ptr<platform::AlsaSoundPlayer> player;
    platform::ManualTimerSource clock;
    bool packReady = false;

    Setup()
    {
        qputenv("VOXLIN_HOME", home.path().toUtf8());
        player = std::make_unique<platform::AlsaSoundPlayer>(
            [this] { return std::make_unique<SilentDevice>(probe); });
        platform::SoundPlayer::setInstance(player.get());
        // The melody ignores presses within 0.12 s of the last; the clock moves on between presses.
        platform::TimerSource::setInstance(&clock);
        const QString id = QStringLiteral("21_3");
        QDir().mkpath(KeytonePackStore::packFolder(id));
        packReady = QFile::copy(QStringLiteral(":/skins/keytone_21.zip"), KeytonePackStore::zipPath(id))
            && KeytonePackStore::installDownloadedPack(id).isEmpty();
    }
    ~Setup()
    {
        platform::TimerSource::setInstance(nullptr);
        platform::SoundPlayer::setInstance(nullptr);
    }
};

Setup &setup()
{
    static Setup instance;
    return instance;
}

void pressKeys(benchmark::State &state, const char *keytoneId)
{
    Setup &s = setup();
    UserInfoManager::sharedInstance()->saveKeytoneID(QLatin1String(keytoneId));
    SoundPlay::sharedInstance()->setMusicScoreSign();
    KeyMusicObject keys;
    int tag = 0;
    for (auto _ : state) {
        s.probe.arm();
        const Clock::time_point pressed = Clock::now();
        keys.playKeySoundWithConfig(tag);
        const std::optional<Clock::time_point> first = s.probe.waitFirst();
        if (!first) {
            state.SkipWithError("the key's sound never reached the device");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*first - pressed).count());
        // The sound plays out and the device closes before the next press.
        if (!s.probe.waitClosed()) {
            state.SkipWithError("the sound did not end");
            break;
        }
        s.clock.advance(200);
        tag = (tag + 1) % 12;
    }
}

void BM_KeyPressSystemTone(benchmark::State &state)
{
    pressKeys(state, "-2_3");
}
BENCHMARK(BM_KeyPressSystemTone)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_KeyPressKeySoundPack(benchmark::State &state)
{
    if (!setup().packReady) {
        state.SkipWithError("the key sound pack did not unpack");
        return;
    }
    pressKeys(state, "21_3");
}
BENCHMARK(BM_KeyPressKeySoundPack)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_KeyPressBuiltInMelody(benchmark::State &state)
{
    pressKeys(state, "-3_5");
}
BENCHMARK(BM_KeyPressBuiltInMelody)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
