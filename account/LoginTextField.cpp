#include "account/LoginTextField.h"

LoginTextField::LoginTextField(QWidget *parent)
    : QLineEdit(parent)
{
    // The leading icon action takes about 28 points of its own; the margin makes up the rest.
    setTextMargins(kTextLeft - 28, 0, kTextRightClear, 0);
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}
