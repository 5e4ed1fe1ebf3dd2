/*
 * Paints one person row from plain data: the background, then the pictures, then the texts, so
 * that a text can be shortened before the pictures beside it. Each frame passes through placed,
 * which adapts it from the 320-point layout to the real width, and is then moved to the row's
 * origin. The personrow functions build the parts that paint reads, with their fonts, colours and
 * corner radii.
 */
#include "ui/ElidingLabel.h"
#include "ui/PaintedRow.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/AttributedString.h"
#include "ui/RowParts.h"

namespace {

void drawPicture(QPainter *painter, const QRect &frame, const PaintedRow::Picture &picture)
{
    if (picture.icon) {
        QIcon(picture.pixmap).paint(painter, frame);
        return;
    }
    if (picture.radius <= 0) {
        painter->drawPixmap(frame, picture.pixmap);
        return;
    }
    // The saved state confines the rounded clip to this picture. Intersecting keeps the row's own
    // clip in force, so a head cannot paint outside its row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(frame), picture.radius, picture.radius);
    painter->setClipPath(clip, Qt::IntersectClip);
    painter->drawPixmap(frame, picture.pixmap);
    painter->restore();
}

void drawText(QPainter *painter, const QRect &frame, const PaintedRow::Text &text)
{
    if (frame.width() <= 0)
        return;
    painter->setFont(text.font);
    painter->setPen(text.color);
    // A number (a person without a name, a second number) keeps both its ends.
    elided::draw(painter, frame, text.text, Qt::AlignLeft | Qt::AlignVCenter, elided::modeFor(text.text));
}

} // namespace

QFont PaintedRow::font(int pixelSize, bool bold)
{
    return systemFont(pixelSize, bold);
}

QRect PaintedRow::placed(const QRect &frame, int rowWidth)
{
    // In a row 300 wide, a frame starting at 270 moves to 250, while one starting at 10 stays. The
    // left edge alone decides, and exactly 160 already counts as the right half.
    return frame.left() >= kLaidOutWidth / 2 ? frame.translated(rowWidth - kLaidOutWidth, 0) : frame;
}

void PaintedRow::paint(QPainter *painter, const QRect &row) const
{
    painter->save();
    painter->setClipRect(row, Qt::IntersectClip);
    painter->fillRect(row, background);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QPoint origin = row.topLeft();
    // The array order is the painting order, so a later picture covers an earlier one where they
    // overlap. The text loop below goes through the same list for its limits.
    const Picture *pictures[] = { &head, &cake, &mark, &badge, &arrow, &check, &button };
    for (const Picture *picture : pictures) {
        if (picture->shown())
            drawPicture(painter, placed(picture->frame, row.width()).translated(origin), *picture);
    }
    for (const Text *text : { &number, &name, &signature, &tips }) {
        if (!text->shown())
            continue;
        // A text ends before the row's edge and before any picture to its right on its line.
        QRect frame = placed(text->frame, row.width());
        // QRect's right edge is the last pixel inside, hence the extra 1: a row 320 wide lets text
        // run up to pixel 315.
        frame.setRight(std::min(frame.right(), row.width() - 1 - kTextGap));
        for (const Picture *picture : pictures) {
            const QRect beside = placed(picture->frame, row.width());
            // Only a shown picture that starts right of the text's left edge and shares some of
            // its height counts. A mark at 270 ends the text at 265. Taking the minimum each time
            // makes the nearest picture win, whatever the order of the list.
            if (picture->shown() && beside.left() > frame.left() && beside.top() <= frame.bottom()
                && beside.bottom() >= frame.top())
                frame.setRight(std::min(frame.right(), beside.left() - 1 - kTextGap));
        }
        drawText(painter, frame.translated(origin), *text);
    }
    painter->restore();
}

namespace personrow {

PaintedRow::Picture head(const QPixmap &picture, const QRect &frame)
{
    return { picture, frame, 4, false };
}

// The division is cut down to a whole pixel: a row 54 high gives 16.5, so the mark stands at 16.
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
