#pragma once

#include <QColor>
#include <QWidget>

#include "platform/TimerSource.h"

// The one spinner of the interface: a wheel of twelve spokes, shown only while animating. Lists, the
// avatar viewer and the progress overlay's waiting notice all use it.
class LoadingSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit LoadingSpinner(const QColor &color, QWidget *parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    // For an owner that fades in and out.
    void setOpacity(qreal opacity);
    qreal opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void stepWhileSeen();
    void step();

    QColor m_color;
    bool m_animating = false;
    int m_phase = 0;
    qreal m_opacity = 1.0;
    platform::CancellableTimer m_timer;
};
