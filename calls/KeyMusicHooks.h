#pragma once

// The dial pad reaches the keytone player through these hooks, so the keypad does not depend on
// how keytones are chosen or played. Unset hooks do nothing.
#include <functional>

struct KeyMusicHooks
{
    // A key button was tapped: its tag is the key's position row by row (0-8 for 1-9, 9 for *,
    // 10 for 0, 11 for #).
    std::function<void(int keyTag)> playKeySound;
    // The melody keytone starts again at its first step (the keypad's long press on delete).
    std::function<void()> restartMelody;

    static KeyMusicHooks &instance();
};
