/*
 * Records each request and keeps the latest callback until finish() reports a result.
 */
#include "platform/gui/FakeSmsComposer.h"

namespace platform {

void FakeSmsComposer::present(
    QWidget *host, const QStringList &recipients, const QString &body, Finished finished)
{
    m_presentations.append({ host, recipients, body });
    m_pending = std::move(finished);
}

bool FakeSmsComposer::finish(Result result)
{
    if (!m_pending)
        return false;
    auto pending = std::move(m_pending);
    // Cleared before the call, so a callback that presents again keeps its new request.
    m_pending = nullptr;
    pending(result);
    return true;
}

} // namespace platform
