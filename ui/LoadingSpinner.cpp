#include "ui/LoadingSpinner.h"

#include <QPainter>

namespace {
constexpr int kSpokes = 12;
constexpr int kStepMs = 80;
} // namespace

LoadingSpinner::LoadingSpinner(const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void LoadingSpinner::startAnimating()
{
    m_animating = true;
    show();
    // Already shown (no show event comes), or shown now under owners that can be seen.
    stepWhileSeen();
}

void LoadingSpinner::stopAnimating()
{
    m_animating = false;
    m_timer.cancel();
    hide();
}

void LoadingSpinner::setOpacity(qreal opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

// A spinner animating under a hidden owner (an overlay made at the start and shown only if a download
// comes) steps only while it can be seen: turning all session long it woke the GUI thread every step.
void LoadingSpinner::showEvent(QShowEvent *)
{
    stepWhileSeen();
}

void LoadingSpinner::stepWhileSeen()
{
    if (m_animating && isVisible() && !m_timer.isActive())
        m_timer.start(kStepMs, [this] { step(); });
}

void LoadingSpinner::hideEvent(QHideEvent *)
{
    m_timer.cancel();
}

void LoadingSpinner::step()
{
    m_phase = (m_phase + 1) % kSpokes;
    update();
    m_timer.start(kStepMs, [this] { step(); });
}

void LoadingSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const qreal side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(m_color, qMax(1.0, side / 10.0), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        QColor c = m_color;
        c.setAlphaF(0.25 + 0.75 * ((i + kSpokes - m_phase) % kSpokes) / double(kSpokes - 1));
        pen.setColor(c);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, side * 0.25), QPointF(0, side * 0.45));
        painter.rotate(360.0 / kSpokes);
    }
}
