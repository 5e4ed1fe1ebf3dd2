#include "ui/CellPainter.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QTransform>
#include <QWidget>

namespace cellpainter {

void paintCell(QPainter *painter, const QRect &row, QWidget *cell)
{
    if (!cell || row.isEmpty())
        return;
    // As sharp as the target: its pixel ratio times any scale the painter draws at (a 2x render).
    const QTransform &world = painter->worldTransform();
    const qreal scale = qMax<qreal>(1.0, qMax(qAbs(world.m11()), qAbs(world.m22())));
    // Under redirection (a widget rendered into a picture) the engine's device is the real target.
    const QPaintDevice *target = painter->paintEngine() && painter->paintEngine()->paintDevice()
        ? painter->paintEngine()->paintDevice()
        : painter->device();
    const qreal ratio = (target ? target->devicePixelRatioF() : 1.0) * scale;
    QImage image(row.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    cell->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter->drawImage(row.topLeft(), image);
}

} // namespace cellpainter
