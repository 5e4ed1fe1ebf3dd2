#pragma once

#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

namespace platform {

// Writing a text message: the app shows a composer, the user sends or cancels, and the outcome comes
// back once. The desktop has no SMS service of its own, so sending hands an "sms:" URL to whatever
// the desktop uses for such links.
class SmsComposer
{
public:
    enum class Result { Cancelled = 0, Sent = 1, Failed = 2 };
    using Finished = std::function<void(Result)>;

    virtual ~SmsComposer() = default;

    virtual bool canSendText() const = 0;
    // Shows the composer over host's window; finished runs once, on the GUI thread.
    virtual void present(QWidget *host, const QStringList &recipients, const QString &body, Finished finished)
        = 0;
    // Takes the composer off the screen (after finished, or to abandon it).
    virtual void dismiss() = 0;

    static SmsComposer *instance();
    // Installs a composer for the process (tests); nullptr restores the desktop one.
    static void setInstance(SmsComposer *composer);

    // "sms:" with the recipients joined by "," and the percent-encoded body. Recipients keep a
    // leading "+" and their digits only; recipients with no digit are dropped.
    static QUrl smsUrl(const QStringList &recipients, const QString &body);
    static QStringList cleanRecipients(const QStringList &recipients);
};

} // namespace platform
