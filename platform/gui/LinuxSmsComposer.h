#pragma once

#include <QPointer>

#include "platform/gui/SmsComposeDialog.h"
#include "platform/gui/SmsComposer.h"

namespace platform {

// The desktop composer: our own compose page over the app window; "发送" opens the "sms:" URL with
// the desktop's handler (QDesktopServices by default).
class LinuxSmsComposer : public SmsComposer
{
public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    LinuxSmsComposer();
    ~LinuxSmsComposer() override;

    bool canSendText() const override { return true; }
    void present(
        QWidget *host, const QStringList &recipients, const QString &body, Finished finished) override;
    void dismiss() override;

    void setUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }
    SmsComposeDialog *dialog() const { return m_dialog; }

private:
    UrlOpener m_opener;
    QPointer<SmsComposeDialog> m_dialog;
};

} // namespace platform
