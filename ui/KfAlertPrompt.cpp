/*
 * Builds an alert around a single prefilled text field. An empty other title becomes an empty
 * list, so no second title is passed on, and the placeholder shows once the user has cleared the
 * content.
 */
#include "ui/KfAlertPrompt.h"

#include <QLineEdit>

KfAlertPrompt::KfAlertPrompt(const QString &title, AlertViewDelegate *delegate,
    const QString &cancelButtonTitle, const QString &otherButtonTitle, const QString &content)
    : AlertView(title, QString(), delegate, cancelButtonTitle,
        otherButtonTitle.isEmpty() ? QStringList() : QStringList { otherButtonTitle })
{
    setAlertViewStyle(Style::PlainTextInput);
    QLineEdit *field = plainTextField();
    field->setText(content);
    field->setPlaceholderText(QStringLiteral("群组名称"));
    field->setClearButtonEnabled(true);
    field->setFocus();
}

QLineEdit *KfAlertPrompt::plainTextField() const
{
    return textFieldAtIndex(0);
}
