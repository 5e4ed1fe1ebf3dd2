/*
 * Shows one compose dialog at a time and, when it ends with send, passes an "sms:" URL made from
 * its current fields to the opener. The result says whether the opener took the URL, not whether a
 * message was delivered.
 */
#include "platform/gui/LinuxSmsComposer.h"

#include <QDesktopServices>
#include <QWidget>

#include "platform/gui/SmsComposeDialog.h"

namespace platform {

LinuxSmsComposer::LinuxSmsComposer()
    : m_opener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
}

LinuxSmsComposer::~LinuxSmsComposer()
{
    // The QPointer is null if the dialog is already gone, and deleting null does nothing.
    delete m_dialog.data();
}

void LinuxSmsComposer::present(
    QWidget *host, const QStringList &recipients, const QString &body, Finished finished)
{
    if (!host)
        return;
    dismiss();
    m_dialog = new SmsComposeDialog(host->window(), recipients, body);
    QObject::connect(
        m_dialog, &SmsComposeDialog::finished, m_dialog, [this, finished = std::move(finished)](bool send) {
            Result result = Result::Cancelled;
            if (send)
                result = m_opener(smsUrl(m_dialog->recipients(), m_dialog->body())) ? Result::Sent
                                                                                    : Result::Failed;
            if (finished)
                finished(result);
        });
    m_dialog->show();
    m_dialog->raise();
}

void LinuxSmsComposer::dismiss()
{
    if (m_dialog) {
        m_dialog->hide();
        // Deferred, since dismiss() may be called from a handler of the dialog's own signal.
        m_dialog->deleteLater();
    }
    m_dialog = nullptr;
}

} // namespace platform
