/*
 * Brings the send calls together in showSystemSMSUIBody(), which needs a composer that can send
 * text and a host widget before it presents anything. The composer's answer comes back through a
 * callback that logs it and dismisses the composer.
 */
#include "ui/SystemSmsOperate.h"

#include <QDebug>

#include "ui/MainScreen.h"

SystemSmsOperate *SystemSmsOperate::sharedInstance()
{
    // Created on first use and not deleted here, so the this captured by the composer's callback
    // stays valid.
    static SystemSmsOperate *instance = new SystemSmsOperate;
    return instance;
}

SystemSmsOperate::SystemSmsOperate()
    : m_hostProvider([] { return MainScreen::keyWindow(); })
{
}

void SystemSmsOperate::messageComposeViewControllerDidFinishWithResult(platform::SmsComposer::Result result)
{
    if (result == platform::SmsComposer::Result::Failed)
        qInfo("Result: Failed");
    else if (result == platform::SmsComposer::Result::Sent)
        qInfo("Result: Sent");
    // Runs for any result, including those that are not logged.
    platform::SmsComposer::instance()->dismiss();
}

void SystemSmsOperate::showSystemSMSUI(const QStringList &numbers)
{
    showSystemSMSUIBody(numbers, QString());
}

void SystemSmsOperate::showSystemSMSUIBody(const QStringList &numbers, const QString &body)
{
    platform::SmsComposer *composer = platform::SmsComposer::instance();
    const bool canSend = composer->canSendText();
    qInfo("can send SMS [%d]", int(canSend));
    if (!canSend)
        return;
    QWidget *host = m_hostProvider ? m_hostProvider() : nullptr;
    if (!host)
        return;
    composer->present(host, numbers, body, [this](platform::SmsComposer::Result result) {
        messageComposeViewControllerDidFinishWithResult(result);
    });
}

void SystemSmsOperate::sendSystemSMS(const QString &numbers)
{
    // Stored before the checks, so sendNum() changes even if no composer appears;
    // sendSystemSMSByArray() leaves it alone.
    m_sendNum = numbers;
    showSystemSMSUI(numbers.split(u','));
}

void SystemSmsOperate::sendSystemSMSBody(const QString &numbers, const QString &body)
{
    m_sendNum = numbers;
    showSystemSMSUIBody(numbers.split(u','), body);
}

void SystemSmsOperate::sendSystemSMSByArray(const QStringList &numbers, const QString &body)
{
    showSystemSMSUIBody(numbers, body);
}
