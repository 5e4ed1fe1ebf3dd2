#pragma once

// Plays the keytone of one dial-pad key press according to the user's keytone choice: nothing,
// the system key sounds, the chosen key sound pack's file for the key, or the next step of a
// melody. Everything it needs is read on each call.
#include <QString>

class KeyMusicObject
{
public:
    // The keytone that stands in for a missing or malformed choice (the built-in melody).
    static constexpr const char *kDefaultKeytoneId = "-3_5";
    // The first system key sound (the key 0); 1201-1209 are the keys 1-9, 1210 * and 1211 #.
    static constexpr int kSystemSoundBase = 1200;

    // keyTag: 0-8 for the keys 1-9, 9 for *, 10 for 0, 11 for #. Reports nothing.
    void playKeySoundWithConfig(int keyTag);
    // Finds what the next key of a melody plays ahead of it (the other choices find their file at the key).
    void prepareKeySounds();

    // The system sound number of a key tag (1200-1211).
    static int systemSoundFor(int keyTag);
    // The user's keytone, stored as "-3_5" first when missing or without "_".
    static QString chosenKeytoneId();
};
