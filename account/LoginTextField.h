#pragma once

#include <QLineEdit>

// The text field of the signed-out screens: its text starts right of the 18-point icon that sits 10
// points in from the left edge, and keeps 20 points clear on the right.
class LoginTextField : public QLineEdit
{
    Q_OBJECT
public:
    static constexpr int kTextLeft = 38;
    static constexpr int kTextRightClear = 20;

    explicit LoginTextField(QWidget *parent = nullptr);
};
