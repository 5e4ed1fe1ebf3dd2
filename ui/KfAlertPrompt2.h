#pragma once

#include "ui/AlertView.h"

// An alert with a name field and a phone field (digits only). The owner reads both in its delegate.
class KfAlertPrompt2 : public AlertView
{
    Q_OBJECT
public:
    KfAlertPrompt2(const QString &title, AlertViewDelegate *delegate, const QString &cancelButtonTitle,
        const QString &otherButtonTitle);

    QLineEdit *plainTextField() const { return textFieldAtIndex(0); }
    QLineEdit *secretTextField() const { return textFieldAtIndex(1); }
};
