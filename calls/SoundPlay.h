#pragma once

// The app's sounds outside the call's media path: the incoming-call ring, the keypad tones that
// follow a keytone's melody score, keytone files, preview music and other resource sounds (the
// birthday music). Everything runs on the GUI thread; the sounds themselves play through
// platform::SoundPlayer.
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "platform/SoundPlayer.h"

class SoundPlay
{
public:
    using SoundId = platform::SoundPlayer::SoundId;

    // The keytone whose score is built in; every other keytone's score is in the settings store.
    static constexpr const char *kBuiltInScoreId = "-3_5";
    // The ring type that plays the ring resource.
    static constexpr int kRingTypeIncoming = 2;
    // Loops after the first play of the ring: 11 plays in all.
    static constexpr int kRingLoops = 10;
    // A score keytone this soon (or sooner) after the previous one is ignored.
    static constexpr std::int64_t kScoreStepGuardMs = 120;
    // Score notes are piano keys 1 (the lowest A) to 88.
    static constexpr int kHighestNote = 88;

    static SoundPlay *sharedInstance();

    // Stops the ring; with alsoStopVibrate, first the whole ringing (vibration and mute probing).
    void stopP2pCallSound(bool alsoStopVibrate);
    // Type 2 plays the ring resource from its beginning; any other type only drops the current ring.
    void playP2pCallRing(int type);
    bool isRinging() const;

    // Plays the next step of the keytone's melody score (every note of a chord at once).
    void playSoundKeytoneByMusicScore(const QString &keytoneId);
    // Reads the keytone's score and finds the sounds of its next step ahead of the key that plays it.
    void prepareKeytoneScore(const QString &keytoneId);
    // Plays a keytone file once.
    void playSoundKeytoneForSoundPath(const QString &path);
    // The melody starts again at its first step.
    void setMusicScoreSign();
    int musicScoreSign() const { return m_musicScoreSign; }

    // Preview music (the resource of that name, type "mp3"), one at a time.
    void playPreviewSoundWithSoundName(const QString &name);
    void stopPlayPreviewSound();
    bool previewSoundIsPlaying() const;

    // Any sound resource played once (for example "birthdayMusic", "mp3"); 0 when it cannot be played.
    // The caller owns the sound and stops it with stopSound.
    SoundId playResource(const QString &name, const QString &type, float volume = 1.0f);
    void stopSound(SoundId id);
    bool isPlaying(SoundId id) const;

    // The built-in melody of the keytone "-3_5": 787 steps of piano keys 13-80.
    static const QString &builtInMusicScore();

    // A fresh instance (tests).
    static void resetForTesting();

private:
    SoundPlay() = default;
    SoundPlay(const SoundPlay &) = delete;
    SoundPlay &operator=(const SoundPlay &) = delete;

    // A ring or preview that ended hands the session back to other apps' sounds.
    static void releaseAudioSession();
    QString scoreFor(const QString &keytoneId) const;
    // The steps of the score, split once per score rather than at every key.
    const QStringList &stepsOf(const QString &keytoneId);
    // The sound file of a score note, found once per note ("" for a note that names none).
    QString notePath(const QString &note);
    // The sound files of a step of the score last split, up to a note that names none; whole tells
    // whether every note named one.
    QStringList stepPaths(int step, bool *whole = nullptr);

    QString m_scoreText;
    QStringList m_scoreSteps;
    QHash<QString, QString> m_notePaths;
    int m_musicScoreSign = 0;
    std::optional<std::int64_t> m_prePlayMs;
    SoundId m_player = 0;
    SoundId m_previewPlayer = 0;
};
