/*
 * Sends a long recipient list through the SMS composer one batch per call, keeping the position
 * between calls. The composer's callback passes the result to apply, which settles the batch that
 * the next call offers.
 */
#include "settings/SmsBatchSender.h"

#include "core/MyLog.h"
#include "settings/SmsInvitation.h"

void SmsBatchSender::sendNext(QWidget *host, const QStringList &recipients, const QString &body,
    std::function<void(platform::SmsComposer::Result)> finished)
{
    const SmsInvitation::Batch b = SmsInvitation::batch(int(recipients.size()), m_currentMsgCount);
    // With 65 recipients, index 2 covers the last five. Resetting before the composer shows means
    // apply finds m_groupSend false and leaves the index at 0 after sending.
    if (b.last)
        reset();
    else
        m_groupSend = true;
    // The callback checks only host and uses this directly, so the sender must live as long as
    // host.
    QPointer<QWidget> alive(host);
    platform::SmsComposer::instance()->present(host, recipients.mid(b.begin, b.end - b.begin), body,
        [this, alive, finished = std::move(finished)](platform::SmsComposer::Result result) {
            if (!alive)
                return;
            apply(result);
            platform::SmsComposer::instance()->dismiss();
            if (finished)
                finished(result);
        });
}

void SmsBatchSender::reset()
{
    m_currentMsgCount = 0;
    m_groupSend = false;
}

void SmsBatchSender::apply(platform::SmsComposer::Result result)
{
    using Result = platform::SmsComposer::Result;
    switch (result) {
    case Result::Cancelled:
        m_groupSend = false;
        break;
    case Result::Sent:
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("Result: Sent"));
        if (m_groupSend)
            ++m_currentMsgCount;
        break;
    case Result::Failed:
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("Result: Failed"));
        break;
    }
}
