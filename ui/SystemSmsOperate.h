#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

#include "platform/gui/SmsComposer.h"

// The one way screens open the SMS composer: to one or more numbers, with or without prepared text.
// The composer shows over the host screen (the live dial screen once it exists).
class SystemSmsOperate
{
public:
    static SystemSmsOperate *sharedInstance();

    void messageComposeViewControllerDidFinishWithResult(platform::SmsComposer::Result result);
    void showSystemSMSUI(const QStringList &numbers);
    void showSystemSMSUIBody(const QStringList &numbers, const QString &body);
    // numbers joined by ",".
    void sendSystemSMS(const QString &numbers);
    void sendSystemSMSBody(const QString &numbers, const QString &body);
    void sendSystemSMSByArray(const QStringList &numbers, const QString &body);

    QString sendNum() const { return m_sendNum; }
    void setSendNum(const QString &numbers) { m_sendNum = numbers; }

    // Where the composer is shown; nothing is shown while it answers nullptr. The dial screen sets it.
    void setHostProvider(std::function<QWidget *()> provider) { m_hostProvider = std::move(provider); }

private:
    SystemSmsOperate();
    QString m_sendNum;
    std::function<QWidget *()> m_hostProvider;
};
