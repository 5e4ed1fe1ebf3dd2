#pragma once

#include <array>
#include <cstdint>

// Hangover of the silence suppression: a packet counts as speech while any of the last 20 packets'
// raw decisions was speech, so trailing syllables and short pauses are not cut off.
class VadDecisionWindow
{
public:
    static constexpr int kLength = 20;

    void clear();
    // Records one packet's raw decision (0 or 1) and answers 1 while the window holds speech.
    int push(int speech);

private:
    std::array<uint8_t, kLength> m_values {};
    int m_position = 0;
    int m_sum = 0;
};
