#pragma once

#include <QPushButton>

#include "account/LoginTextField.h"

// A login field with the countdown button of the code screens at its right edge.
class PasswordTextField : public LoginTextField
{
    Q_OBJECT
public:
    explicit PasswordTextField(QWidget *parent = nullptr);

    QPushButton *btnShowCount() const { return m_btnShowCount; }
    // How far right the clear button moves: further while the countdown is hidden.
    int clearButtonOffset() const { return m_btnShowCount->isHidden() ? 130 : 70; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *m_btnShowCount;
};
