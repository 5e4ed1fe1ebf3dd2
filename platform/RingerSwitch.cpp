/*
 * Times short sounds without playing them: a file is decoded for its length, the length is kept
 * under an id, and a play becomes a timer of that length, or of zero when the stored setting says
 * silent.
 */
#include "platform/RingerSwitch.h"

#include <QLatin1String>

#include "platform/SoundFile.h"
#include "platform/TimerSource.h"
#include "platform/UserDefaults.h"

namespace platform {

RingerSwitch *RingerSwitch::instance()
{
    static RingerSwitch *ringer = new RingerSwitch;
    return ringer;
}

bool RingerSwitch::isSilent() const
{
    return UserDefaults::standard()->value(QLatin1String(kSilentKey)).toBool();
}

void RingerSwitch::setSilent(bool silent)
{
    UserDefaults::standard()->setValue(QLatin1String(kSilentKey), silent);
}

int RingerSwitch::createSystemSound(const QString &path)
{
    const auto sound = decodeSoundFile(path);
    if (!sound)
        return -1;
    // Ids count up and are not reused after a disposal, so an old id finds nothing rather than
    // another sound.
    const int id = m_nextId++;
    m_lengthsMs[id] = sound->durationMs();
    return id;
}

void RingerSwitch::disposeSystemSound(int soundId)
{
    m_lengthsMs.erase(soundId);
}

bool RingerSwitch::playSystemSound(int soundId, std::function<void()> finished)
{
    const auto it = m_lengthsMs.find(soundId);
    if (it == m_lengthsMs.end())
        return false;
    TimerSource::instance()->start(isSilent() ? 0 : it->second, std::move(finished));
    return true;
}

} // namespace platform
