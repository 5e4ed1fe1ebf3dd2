#include "calls/SoundPlay.h"

#include <QRegularExpression>
#include <QStringList>

#include <mutex>

#include "calls/VibratePlayManager.h"
#include "core/MyLog.h"
#include "core/UserInfoManager.h"
#include "platform/AudioSession.h"
#include "platform/Dispatch.h"
#include "platform/TimerSource.h"

namespace {

std::mutex g_mutex;
SoundPlay *g_soundPlay = nullptr;

platform::SoundPlayer *player()
{
    return platform::SoundPlayer::instance();
}

// Score notes and preview names come from keytone packs and settings: they name a resource file,
// so only plain names (no folder parts) are looked up.
bool isPlainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return plain.match(name).hasMatch();
}

QString resourceFor(const QString &name, const QString &type)
{
    return isPlainName(name) ? platform::soundResourcePath(name, type) : QString();
}

// A score step names piano keys; only a key number (1-88) may become a sound file name, so a
// score from a pack cannot play any other resource.
QString noteResourceFor(const QString &note)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,2}$"));
    if (!digits.match(note).hasMatch())
        return QString();
    const int key = note.toInt();
    return key >= 1 && key <= SoundPlay::kHighestNote ? resourceFor(note, QStringLiteral("mp3")) : QString();
}

} // namespace

SoundPlay *SoundPlay::sharedInstance()
{
    std::lock_guard guard(g_mutex);
    if (!g_soundPlay)
        g_soundPlay = new SoundPlay;
    return g_soundPlay;
}

void SoundPlay::resetForTesting()
{
    std::lock_guard guard(g_mutex);
    if (g_soundPlay) {
        player()->stop(g_soundPlay->m_player);
        player()->stop(g_soundPlay->m_previewPlayer);
    }
    delete g_soundPlay;
    g_soundPlay = nullptr;
}

void SoundPlay::releaseAudioSession()
{
    auto *session = platform::AudioSession::sharedInstance();
    session->setCategory(platform::AudioSession::Category::Ambient);
    session->setActive(false);
}

void SoundPlay::stopP2pCallSound(bool alsoStopVibrate)
{
    if (alsoStopVibrate)
        VibratePlayManager::sharedInstance()->stopVibrate();
    if (m_player)
        player()->stop(m_player);
}

void SoundPlay::playP2pCallRing(int type)
{
    if (m_player)
        player()->stop(m_player);
    m_player = 0;
    if (type != kRingTypeIncoming)
        return;
    platform::AudioSession::sharedInstance()->setCategory(platform::AudioSession::Category::Playback);
    const QString path = platform::soundResourcePath(QStringLiteral("ringing"), QStringLiteral("wav"));
    if (path.isEmpty()) {
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("No ring sound"));
        return;
    }
    m_player = player()->play(path, kRingLoops, 1.0f, [] { releaseAudioSession(); });
}

bool SoundPlay::isRinging() const
{
    return m_player && player()->isPlaying(m_player);
}

QString SoundPlay::scoreFor(const QString &keytoneId) const
{
    if (keytoneId == QLatin1String(kBuiltInScoreId))
        return builtInMusicScore();
    return UserInfoManager::sharedInstance()->getKeytoneStr(keytoneId);
}

void SoundPlay::playSoundKeytoneByMusicScore(const QString &keytoneId)
{
    const std::int64_t now = platform::TimerSource::instance()->nowMs();
    if (m_prePlayMs && now - *m_prePlayMs <= kScoreStepGuardMs)
        return;
    m_prePlayMs = now;
    const QStringList &steps = stepsOf(keytoneId);
    // A score replaced by a shorter one since the last step starts over.
    if (m_musicScoreSign < 0 || m_musicScoreSign >= steps.size())
        m_musicScoreSign = 0;
    bool whole = false;
    // Read and decoded off the press that asked for it.
    for (const QString &path : stepPaths(m_musicScoreSign, &whole))
        player()->playSoon(path);
    // A step with a note that names no sound plays up to that note and stays the next step.
    if (!whole)
        return;
    m_musicScoreSign = m_musicScoreSign + 1 >= steps.size() ? 0 : m_musicScoreSign + 1;
    // The next step's notes are decoded once this key's frame is out: decoded at the next key, they ran
    // beside its search and paint (most of a melody's notes are not among the sounds the player keeps).
    platform::dispatch_main_after_pending([paths = stepPaths(m_musicScoreSign)] {
        for (const QString &path : paths)
            player()->decodeSoon(path);
    });
}

void SoundPlay::prepareKeytoneScore(const QString &keytoneId)
{
    const QStringList &steps = stepsOf(keytoneId);
    for (const QString &path : stepPaths(m_musicScoreSign < 0 || m_musicScoreSign >= steps.size() ? 0 : m_musicScoreSign))
        player()->decodeSoon(path);
}

QStringList SoundPlay::stepPaths(int step, bool *whole)
{
    QStringList paths;
    if (whole)
        *whole = false;
    for (const QString &note : m_scoreSteps.value(step).split(u'.')) {
        const QString path = notePath(note.trimmed());
        if (path.isEmpty())
            return paths;
        paths.append(path);
    }
    if (whole)
        *whole = true;
    return paths;
}

const QStringList &SoundPlay::stepsOf(const QString &keytoneId)
{
    const QString score = scoreFor(keytoneId);
    if (score != m_scoreText || m_scoreSteps.isEmpty()) {
        m_scoreText = score;
        m_scoreSteps = score.split(u':');
    }
    return m_scoreSteps;
}

QString SoundPlay::notePath(const QString &note)
{
    // Bounded: a note that finds a file is one of the 88 keys; the cache starts over past that.
    if (const auto found = m_notePaths.constFind(note); found != m_notePaths.cend())
        return *found;
    if (m_notePaths.size() > 2 * kHighestNote)
        m_notePaths.clear();
    const QString path = noteResourceFor(note);
    m_notePaths.insert(note, path);
    return path;
}

void SoundPlay::playSoundKeytoneForSoundPath(const QString &path)
{
    player()->playSoon(path);
}

void SoundPlay::setMusicScoreSign()
{
    m_musicScoreSign = 0;
}

void SoundPlay::playPreviewSoundWithSoundName(const QString &name)
{
    stopPlayPreviewSound();
    const QString path = resourceFor(name, QStringLiteral("mp3"));
    m_previewPlayer = path.isEmpty() ? 0 : player()->play(path, 0, 1.0f, [] { releaseAudioSession(); });
}

void SoundPlay::stopPlayPreviewSound()
{
    if (m_previewPlayer)
        player()->stop(m_previewPlayer);
}

bool SoundPlay::previewSoundIsPlaying() const
{
    return m_previewPlayer && player()->isPlaying(m_previewPlayer);
}

SoundPlay::SoundId SoundPlay::playResource(const QString &name, const QString &type, float volume)
{
    const QString path = resourceFor(name, type);
    return path.isEmpty() ? 0 : player()->play(path, 0, volume);
}

void SoundPlay::stopSound(SoundId id)
{
    player()->stop(id);
}

bool SoundPlay::isPlaying(SoundId id) const
{
    return id && player()->isPlaying(id);
}
