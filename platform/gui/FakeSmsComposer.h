#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "platform/gui/SmsComposer.h"

namespace platform {

// Records what the app asked the composer to show; tests finish it with the outcome they want.
class FakeSmsComposer : public SmsComposer
{
public:
    struct Presentation
    {
        QPointer<QWidget> host;
        QStringList recipients;
        QString body;
    };

    bool canSendText() const override { return m_canSend; }
    void present(
        QWidget *host, const QStringList &recipients, const QString &body, Finished finished) override;
    void dismiss() override { ++m_dismissCount; }

    void setCanSendText(bool canSend) { m_canSend = canSend; }
    const QList<Presentation> &presentations() const { return m_presentations; }
    int dismissCount() const { return m_dismissCount; }
    // Ends the last presentation as the user would; false when none is open.
    bool finish(Result result);

private:
    bool m_canSend = true;
    QList<Presentation> m_presentations;
    Finished m_pending;
    int m_dismissCount = 0;
};

} // namespace platform
