#include "ui/ModalAlert.h"

#include <QLineEdit>

#include "ui/AlertView.h"

AlertView *ModalAlert::askWithCancelWithButtons(QObject *receiver, const QString &question,
    const QString &cancelTitle, const QStringList &buttons, std::function<void(int)> answered)
{
    auto *alert = new AlertView(question, QString(), nullptr, cancelTitle, buttons);
    // The receiver as the connection's context: deleted before the tap, it takes the answer with it.
    QObject::connect(alert, &AlertView::clickedButtonAtIndex, receiver ? receiver : alert,
        [answered = std::move(answered)](int index) {
            if (answered)
                answered(index);
        });
    alert->show();
    return alert;
}

AlertView *ModalAlert::confirm(QObject *receiver, const QString &text, std::function<void()> confirmed)
{
    return askWithCancelWithButtons(receiver, text, QStringLiteral("取消"), { QStringLiteral("确定") },
        [confirmed = std::move(confirmed)](int index) {
            if (index == 1 && confirmed)
                confirmed();
        });
}

AlertView *ModalAlert::askWithTextPrompt(QObject *receiver, const QString &question, const QString &prompt,
    std::function<void(const QString &)> entered)
{
    auto *alert = new AlertView(question, QString(), nullptr, QStringLiteral("取消"), { QStringLiteral("确定") });
    alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
    Q_UNUSED(prompt); // the plain-text-input alert shows no prompt
    // The alert tells its tap before it goes: its field is still there to read.
    QObject::connect(alert, &AlertView::clickedButtonAtIndex, receiver ? receiver : alert,
        [alert, entered = std::move(entered)](int index) {
            if (index == 0 || !entered)
                return;
            const QLineEdit *field = alert->textFieldAtIndex(0);
            entered(field ? field->text() : QString());
        });
    alert->show();
    return alert;
}
