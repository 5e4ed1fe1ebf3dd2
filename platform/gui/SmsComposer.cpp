/*
 * Picks the composer the process uses, an installed override before the built-in one, and builds
 * the sms: URL from cleaned recipients and an encoded body.
 */
#include "platform/gui/SmsComposer.h"

#include "platform/gui/LinuxSmsComposer.h"

namespace platform {

namespace {
SmsComposer *g_smsComposerOverride = nullptr;
} // namespace

SmsComposer *SmsComposer::instance()
{
    static LinuxSmsComposer desktop;
    return g_smsComposerOverride ? g_smsComposerOverride : &desktop;
}

void SmsComposer::setInstance(SmsComposer *composer)
{
    // Only the pointer is kept: the caller must keep the composer alive until another one or
    // nullptr is set.
    g_smsComposerOverride = composer;
}

QStringList SmsComposer::cleanRecipients(const QStringList &recipients)
{
    // A number is at most a few dozen digits; anything longer is not one.
    constexpr int kMaxNumberLength = 32;
    QStringList clean;
    for (const QString &raw : recipients) {
        const QString trimmed = raw.trimmed();
        QString number;
        for (qsizetype i = 0; i < trimmed.size(); ++i) {
            const QChar c = trimmed.at(i);
            // A plus counts only before the first digit kept, so "+1 (20) 3+4" becomes "+12034".
            if ((c >= u'0' && c <= u'9') || (c == u'+' && number.isEmpty()))
                number += c;
        }
        // The equality holds for an empty number (0 and 0) and a lone "+" (1 and 1).
        if (number.size() > kMaxNumberLength || number.count(u'+') == number.size())
            continue;
        clean << number;
    }
    return clean;
}

QUrl SmsComposer::smsUrl(const QStringList &recipients, const QString &body)
{
    QByteArray encoded = "sms:" + cleanRecipients(recipients).join(u',').toLatin1();
    if (!body.isEmpty())
        encoded += "?body=" + QUrl::toPercentEncoding(body);
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

} // namespace platform
