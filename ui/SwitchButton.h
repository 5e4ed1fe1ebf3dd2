#pragma once

#include <QAbstractButton>

// An on/off switch like the platform's: a rounded track with a round knob, 51 x 31, green with the
// knob on the right when on, light with the knob on the left when off. A click (or the space key)
// toggles it and emits toggled(); setChecked() moves it without a click.
class SwitchButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kWidth = 51;
    static constexpr int kHeight = 31;

    explicit SwitchButton(QWidget *parent = nullptr);

    QSize sizeHint() const override { return { kWidth, kHeight }; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
