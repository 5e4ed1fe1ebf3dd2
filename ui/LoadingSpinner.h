#pragma once

#include <QColor>
#include <QWidget>

#include "platform/TimerSource.h"

// A spinning wheel of twelve spokes, shown only while animating.
class LoadingSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit LoadingSpinner(const QColor &color, QWidget *parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void step();

    QColor m_color;
    bool m_animating = false;
    int m_phase = 0;
    platform::CancellableTimer m_timer;
};
