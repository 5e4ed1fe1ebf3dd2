/*
 * Records each request and keeps the latest callback until finish() answers it.
 */
#include "platform/gui/FakeImagePicker.h"

namespace platform {

void FakeImagePicker::present(QWidget *host, Source source, bool allowsEditing, Picked picked)
{
    m_presentations.append({ host, source, allowsEditing });
    m_pending = std::move(picked);
}

bool FakeImagePicker::finish(const QImage &image)
{
    if (!m_pending)
        return false;
    Picked picked = std::move(m_pending);
    // Cleared before the call, so a callback that presents again keeps its new request.
    m_pending = nullptr;
    picked(image);
    return true;
}

} // namespace platform
