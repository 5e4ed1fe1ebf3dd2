/*
 * Turns a key tag into one sound by splitting the stored keytone id at "_": the first part selects
 * silence, the system sounds or a key sound pack, and the second can mark a melody, which wins
 * over the first. SoundPlay then gets either a file path or, for a melody, the id itself.
 */
#include "calls/KeyMusicObject.h"

#include <QStringList>

#include <optional>

#include "calls/SoundPlay.h"
#include "core/UserInfoManager.h"
#include "platform/SoundPlayer.h"
#include "ui/Image.h"

namespace {

constexpr int kTagStar = 9;
constexpr int kTagZero = 10;
constexpr int kTagHash = 11;
constexpr int kMelodyKind = 5;
constexpr int kSilentNumber = -1;
constexpr int kSystemNumber = -2;

} // namespace

int KeyMusicObject::systemSoundFor(int keyTag)
{
    if (keyTag == kTagHash)
        return kSystemSoundBase + 11;
    if (keyTag == kTagZero)
        return kSystemSoundBase;
    if (keyTag == kTagStar)
        return kSystemSoundBase + 10;
    // Tags 0-8 are left here: tag 4, the key 5, gives 1200 + 1 + 4 = 1205.
    return kSystemSoundBase + 1 + keyTag;
}

namespace {

// The stored keytone when it is well formed.
std::optional<QString> storedKeytoneId()
{
    const QString stored = UserInfoManager::sharedInstance()->getKeytoneID();
    // Callers read part 1 without a check, so an id without "_" must not get past here.
    return stored.split(u'_').size() >= 2 ? std::optional(stored) : std::nullopt;
}

} // namespace

QString KeyMusicObject::chosenKeytoneId()
{
    if (const auto stored = storedKeytoneId())
        return *stored;
    UserInfoManager::sharedInstance()->saveKeytoneID(QLatin1String(kDefaultKeytoneId));
    return QLatin1String(kDefaultKeytoneId);
}

void KeyMusicObject::prepareKeySounds()
{
    // Read only: a missing choice is stored by the first key, as before.
    const QString keytoneId = storedKeytoneId().value_or(QLatin1String(kDefaultKeytoneId));
    if (leading_int_value(keytoneId.split(u'_').at(1)) == kMelodyKind)
        SoundPlay::sharedInstance()->prepareKeytoneScore(keytoneId);
}

void KeyMusicObject::playKeySoundWithConfig(int keyTag)
{
    // systemSoundFor has no range check of its own: tag 12 would give 1213.
    if (keyTag < 0 || keyTag > kTagHash)
        return;
    const QString keytoneId = chosenKeytoneId();
    const QStringList parts = keytoneId.split(u'_');
    const int number = leading_int_value(parts.at(0));
    const int kind = leading_int_value(parts.at(1));
    auto *sounds = SoundPlay::sharedInstance();
    // A melody plays its score whatever its number.
    if (kind == kMelodyKind) {
        // The default "-3_5" ends up here: number -3, kind 5.
        sounds->playSoundKeytoneByMusicScore(keytoneId);
        return;
    }
    if (number == kSilentNumber)
        return;
    if (number == kSystemNumber) {
        const QString path
            = platform::soundResourcePath(QString::number(systemSoundFor(keyTag)), QStringLiteral("wav"));
        if (!path.isEmpty())
            sounds->playSoundKeytoneForSoundPath(path);
        return;
    }
    // An id that cannot name a folder has no pack folder, so nothing plays.
    const QString folder = Image::keytoneWorkDir();
    if (folder.isEmpty())
        return;
    // Pack files count from 1: tag 0 plays k_1.mp3 and tag 11 plays k_12.mp3.
    sounds->playSoundKeytoneForSoundPath(folder + QStringLiteral("/k_%1.mp3").arg(keyTag + 1));
}
