#pragma once

#include <QString>

class QLineEdit;

// Gives a text field a themed icon on its left (always shown), a placeholder and a clear button while
// editing. The type is accepted for callers and has no effect.
void setLeftViewIcon(QLineEdit *field, const QString &iconName, const QString &placeText, int textFieldType);
