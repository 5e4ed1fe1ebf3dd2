#include "ui/ModalAlert.h"

#include <QEventLoop>
#include <QPointer>

#include "ui/AlertView.h"
#include "ui/ModalAlertDelegate.h"

namespace {

// Shows the alert and waits for its answer. An alert destroyed without a tap (its window went away)
// ends the wait too, answering no button, so the caller is never left waiting.
void runUntilAnswered(AlertView *alert, ModalAlertDelegate &delegate, QEventLoop &loop)
{
    QPointer<AlertView> guard(alert);
    QObject::connect(alert, &QObject::destroyed, &loop, &QEventLoop::quit);
    alert->show();
    if (!delegate.answered())
        loop.exec();
    if (guard && !delegate.answered()) {
        guard->setDelegate(nullptr);
        guard->deleteLater();
    }
}

} // namespace

int ModalAlert::askWithCancelWithButtons(
    const QString &question, const QString &cancelTitle, const QStringList &buttons)
{
    QEventLoop loop;
    ModalAlertDelegate delegate(&loop);
    auto *alert = new AlertView(question, QString(), &delegate, cancelTitle, buttons);
    runUntilAnswered(alert, delegate, loop);
    return delegate.answered() ? delegate.index() : -1;
}

void ModalAlert::say(const QString &text)
{
    askWithCancelWithButtons(text, QString(), { QStringLiteral("Okay") });
}

bool ModalAlert::ask(const QString &text)
{
    return askWithCancelWithButtons(text, QString(), { QStringLiteral("Yes"), QStringLiteral("No") }) == 0;
}

bool ModalAlert::confirm(const QString &text)
{
    return askWithCancelWithButtons(text, QStringLiteral("取消"), { QStringLiteral("确定") }) == 1;
}

std::optional<QString> ModalAlert::textQueryWith(
    const QString &question, const QString &prompt, const QString &cancelTitle, const QString &otherTitle)
{
    QEventLoop loop;
    ModalAlertDelegate delegate(&loop);
    auto *alert = new AlertView(question, QString(), &delegate, cancelTitle, { otherTitle });
    alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
    Q_UNUSED(prompt); // the plain-text-input alert shows no prompt
    runUntilAnswered(alert, delegate, loop);
    if (!delegate.answered() || delegate.index() == 0)
        return std::nullopt;
    return delegate.text();
}

std::optional<QString> ModalAlert::askWithTextPrompt(const QString &question, const QString &prompt)
{
    return textQueryWith(question, prompt, QStringLiteral("取消"), QStringLiteral("确定"));
}
