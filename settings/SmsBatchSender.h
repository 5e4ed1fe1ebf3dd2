#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "platform/gui/SmsComposer.h"

// The batch state of a screen that texts many numbers: which batch of 30 comes next and whether more
// follow. A sent batch moves on; a cancelled one ends batch mode but keeps the index; a failed one
// changes nothing, so the same batch is offered again.
class SmsBatchSender
{
public:
    // Shows the composer with the next batch; `finished` runs after the result is applied and the
    // composer has gone (only while host lives).
    void sendNext(QWidget *host, const QStringList &recipients, const QString &body,
        std::function<void(platform::SmsComposer::Result)> finished);
    // The user gave up the batches ("取消").
    void reset();

    bool groupSend() const { return m_groupSend; }
    int currentMsgCount() const { return m_currentMsgCount; }

private:
    void apply(platform::SmsComposer::Result result);

    bool m_groupSend = false;
    int m_currentMsgCount = 0;
};
