#pragma once

#include <QPixmap>
#include <QRect>

class QPainter;

// Draws a picture stretched from its centre: the four corners keep their size, the edges and the
// middle stretch, so rounded panels and buttons keep their corners at any size.
class StretchableImage
{
public:
    static void draw(QPainter &painter, const QRect &target, const QPixmap &pixmap);
};
