#pragma once

#include "ui/AlertView.h"

// An alert with one text field, filled in advance (a group's current name) and ready to edit. The owner
// reads plainTextField() in its alert delegate.
class KfAlertPrompt : public AlertView
{
    Q_OBJECT
public:
    KfAlertPrompt(const QString &title, AlertViewDelegate *delegate, const QString &cancelButtonTitle,
        const QString &otherButtonTitle, const QString &content);

    QLineEdit *plainTextField() const;
    // The password row of older alert layouts; this alert has none.
    QLineEdit *secretTextField() const { return nullptr; }
};
