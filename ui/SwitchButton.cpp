/*
 * Draws the whole switch by hand from the checked and enabled state that QAbstractButton keeps,
 * and leaves clicks and toggling to that base class.
 */
#include "ui/SwitchButton.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kOnTrack(76, 217, 100);
const QColor kOffTrack(255, 255, 255);
const QColor kOffBorder(229, 229, 229);
const QColor kKnobShadow(0, 0, 0, 60);

} // namespace

SwitchButton::SwitchButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the switch, but a click does not take the focus from another widget.
    setFocusPolicy(Qt::TabFocus);
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the outline on the widget: 51 x 31 gives a track of 50 x 30 and a
    // radius of 15.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    p.setPen(isChecked() ? QPen(kOnTrack) : QPen(kOffBorder, 1.5));
    p.setBrush(isChecked() ? kOnTrack : kOffTrack);
    p.drawRoundedRect(track, radius, radius);

    const qreal inset = 2;
    const qreal knob = track.height() - 2 * inset;
    // The knob is 30 - 4 = 26 wide, so x is 50.5 - 2 - 26 = 22.5 when on and 2.5 when off.
    const qreal x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    const QRectF knobRect(x, track.top() + inset, knob, knob);
    p.setPen(Qt::NoPen);
    p.setBrush(kKnobShadow);
    p.drawEllipse(knobRect.translated(0, 1));
    p.setBrush(Qt::white);
    p.drawEllipse(knobRect);
    if (!isEnabled()) {
        p.setBrush(QColor(255, 255, 255, 120));
        p.drawRoundedRect(track, radius, radius);
    }
}
