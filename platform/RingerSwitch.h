#pragma once

// The ring/silent switch. A desktop has none: it is a setting ("ringerSwitchSilent" in the user
// defaults). What the app can observe of it is the phone's: a short user-interface sound the switch
// silences ends at once when on silent, and after its full length otherwise.
#include <QString>

#include <cstdint>
#include <functional>
#include <map>

namespace platform {

class RingerSwitch
{
public:
    static constexpr const char *kSilentKey = "ringerSwitchSilent";

    static RingerSwitch *instance();

    bool isSilent() const;
    void setSilent(bool silent);

    // A short user-interface sound from a file; -1 when the file cannot be made into one.
    int createSystemSound(const QString &path);
    void disposeSystemSound(int soundId);
    // Plays it; finished runs on the timer source: at once when on silent, else after the sound's
    // length. False for an unknown sound. The sounds the app times this way are silent, so nothing
    // reaches the speaker.
    bool playSystemSound(int soundId, std::function<void()> finished);

private:
    RingerSwitch() = default;

    std::map<int, std::int64_t> m_lengthsMs;
    int m_nextId = 1;
};

} // namespace platform
