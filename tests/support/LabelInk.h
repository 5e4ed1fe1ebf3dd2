#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/Renders.h"
#include "ui/TextFrame.h"
#include "ui/TzAttributedLabel.h"

// The character a label draws at a point of itself, found as a tap finds it, without the tap's slop.
inline std::optional<int> characterAt(const TzAttributedLabel &label, const QPointF &point)
{
    const TextFrame *frame = label.textFrame();
    if (!frame)
        return std::nullopt;
    const QRectF drawing = flippedRectInBounds(label.drawingRect(), QRectF(label.rect()));
    for (const TextLine &line : frame->lines()) {
        const QRectF lineRect = flippedRectInBounds(lineBoundsRect(line, line.origin), drawing);
        if (lineRect.contains(point))
            return frame->characterIndexForPosition(line, point.x() - lineRect.left());
    }
    return std::nullopt;
}

// The colour painted over the characters of range in image (the label painted alone, see paintedImage):
// the pixel farthest from the background, as full-coverage pixels carry the glyphs' own colour. Only
// pixels whose left and right neighbours fall in the range count, so a neighbour's anti-aliased edge
// does not colour it.
inline std::optional<QColor> inkOfRange(
    const TzAttributedLabel &label, const QImage &image, TextRange range, QColor background = Qt::white)
{
    const auto distance = [&](const QColor &c) { return colourDistance(c, background); };
    const auto inRange = [&](int x, int y) {
        const auto at = characterAt(label, QPointF(x + 0.5, y + 0.5));
        return at && range.contains(*at);
    };
    std::optional<QColor> ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 1; x + 1 < image.width(); ++x) {
            if (!inRange(x, y) || !inRange(x - 1, y) || !inRange(x + 1, y))
                continue;
            const QColor c = image.pixelColor(x, y);
            if (!ink || distance(c) > distance(*ink))
                ink = c;
        }
    if (ink && distance(*ink) <= 60)
        return std::nullopt; // nothing painted there
    return ink;
}

// Whether two colours are the same up to anti-aliasing.
inline bool sameInk(const std::optional<QColor> &a, const QColor &b)
{
    return a && std::abs(a->red() - b.red()) <= 50 && std::abs(a->green() - b.green()) <= 50
        && std::abs(a->blue() - b.blue()) <= 50;
}

// A printable form for failure messages.
inline std::string inkName(const std::optional<QColor> &c)
{
    return c ? c->name().toStdString() : std::string("nothing");
}
