#include "ui/PaintedRow.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include "ui/AttributedString.h"
#include "ui/RowParts.h"

namespace {

void drawPicture(QPainter *painter, const QPoint &origin, const PaintedRow::Picture &picture)
{
    if (!picture.shown())
        return;
    const QRect frame = picture.frame.translated(origin);
    if (picture.icon) {
        QIcon(picture.pixmap).paint(painter, frame);
        return;
    }
    if (picture.radius <= 0) {
        painter->drawPixmap(frame, picture.pixmap);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(frame), picture.radius, picture.radius);
    painter->setClipPath(clip, Qt::IntersectClip);
    painter->drawPixmap(frame, picture.pixmap);
    painter->restore();
}

void drawText(QPainter *painter, const QPoint &origin, const PaintedRow::Text &text)
{
    if (!text.shown())
        return;
    painter->setFont(text.font);
    painter->setPen(text.color);
    // As a label shows it: one line, cut at its frame; what users typed is never read as markup.
    painter->drawText(
        text.frame.translated(origin), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text.text);
}

} // namespace

QFont PaintedRow::font(int pixelSize, bool bold)
{
    return systemFont(pixelSize, bold);
}

void PaintedRow::paint(QPainter *painter, const QRect &row) const
{
    painter->save();
    painter->setClipRect(row, Qt::IntersectClip);
    painter->fillRect(row, background);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QPoint origin = row.topLeft();
    for (const Picture *picture : { &head, &cake, &mark, &badge, &arrow, &check, &button })
        drawPicture(painter, origin, *picture);
    for (const Text *text : { &number, &name, &signature, &tips })
        drawText(painter, origin, *text);
    painter->restore();
}

namespace personrow {

PaintedRow::Picture head(const QPixmap &picture, const QRect &frame)
{
    return { picture, frame, 4, false };
}

PaintedRow::Picture memberMark(const QPixmap &mark, int rowHeight, int x)
{
    // On whole pixels at 1x, as the row's widgets stood.
    return { mark, QRect(x, int((rowHeight - 21) / 2.0), 27, 21), 0, false };
}

PaintedRow::Picture cake(const QPixmap &picture, bool today, const QRect &frame)
{
    return { today ? picture : rowparts::faded(picture, 0.5), frame, 0, false };
}

PaintedRow::Text name(const QString &text, const QRect &frame, int pixelSize)
{
    return { text, frame, PaintedRow::font(pixelSize, true), Qt::black };
}

PaintedRow::Text signature(const QString &text, const QRect &frame)
{
    return { text, frame, PaintedRow::font(13, false), rowparts::grey(124.0 / 255) };
}

} // namespace personrow
