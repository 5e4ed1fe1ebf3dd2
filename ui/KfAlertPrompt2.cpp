/*
 * Builds a two-field alert on the login-and-password layout and turns its second field into a
 * readable phone entry; an empty other title passes no title on.
 */
#include "ui/KfAlertPrompt2.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

KfAlertPrompt2::KfAlertPrompt2(const QString &title, AlertViewDelegate *delegate,
    const QString &cancelButtonTitle, const QString &otherButtonTitle)
    : AlertView(title, QString(), delegate, cancelButtonTitle,
        otherButtonTitle.isEmpty() ? QStringList() : QStringList { otherButtonTitle })
{
    setAlertViewStyle(Style::LoginAndPasswordInput);
    QLineEdit *name = plainTextField();
    name->setPlaceholderText(QStringLiteral("名字"));
    name->setClearButtonEnabled(true);
    QLineEdit *phone = secretTextField();
    phone->setEchoMode(QLineEdit::Normal);
    phone->setPlaceholderText(QStringLiteral("电话"));
    phone->setClearButtonEnabled(true);
    // The number pad: digits only.
    phone->setInputMethodHints(Qt::ImhDigitsOnly);
    // Input hints only steer on-screen keyboards, while the validator also rejects letters from a
    // hardware keyboard; the phone field owns it.
    phone->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), phone));
}
