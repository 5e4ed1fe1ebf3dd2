#include "sip/audio/VadDecisionWindow.h"

void VadDecisionWindow::clear()
{
    m_values.fill(0);
    m_position = 0;
    m_sum = 0;
}

int VadDecisionWindow::push(int speech)
{
    const uint8_t value = speech ? 1 : 0;
    uint8_t &entry = m_values[m_position % kLength];
    // Until the window has filled once, the entries being replaced are the initial zeros.
    if (m_position >= kLength)
        m_sum -= entry;
    m_sum += value;
    entry = value;
    if (++m_position == 2 * kLength)
        m_position -= kLength;
    return m_sum != 0 ? 1 : 0;
}
