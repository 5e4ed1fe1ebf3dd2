#pragma once

#include <QWidget>

// A plain backdrop for the signed-out screens' layouts: it draws nothing of its own, and a press that
// begins on it posts "nfJFjkej" (which nothing observes today; layouts rely on it swallowing the touch).
class LoginBackView : public QWidget
{
    Q_OBJECT
public:
    explicit LoginBackView(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
