#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;

// One person row of a list (contacts, friends, picker) as the delegate paints it: which parts show, what
// they say and where they stand in the row, in points from the row's top left. A part without text or
// picture is not drawn. Plain data, so the list's delegate fills it per row and paints it without any
// widget, and a test reads what a row shows from it.
struct PaintedRow
{
    struct Text
    {
        QString text;
        QRect frame;
        QFont font;
        QColor color = Qt::black;
        bool shown() const { return !text.isEmpty(); }
    };
    struct Picture
    {
        QPixmap pixmap;
        QRect frame;
        // Rounded corners (the heads); 0 for square.
        qreal radius = 0;
        // Kept at its own shape and centred in the frame, never enlarged (a button's icon); else
        // stretched to the frame.
        bool icon = false;
        bool shown() const { return !pixmap.isNull(); }
    };

    QColor background = Qt::white;
    Picture check;
    Picture head;
    Picture cake;
    Picture mark;
    Picture badge;
    Picture arrow;
    Picture button;
    Text name;
    Text signature;
    Text number;
    Text tips;

    // The frames are given for a row of this width. In a narrower row (a list beside its scroll bar) the
    // parts of the right half keep their distance from the row's right edge.
    static constexpr int kLaidOutWidth = 320;
    // Between a text and a picture to its right.
    static constexpr int kTextGap = 4;

    // Draws the row into `row` of the painter's device. Texts are elided with "…" where they would
    // reach the row's edge or a picture to their right.
    void paint(QPainter *painter, const QRect &row) const;
    // Where a part's frame stands in a row of that width.
    static QRect placed(const QRect &frame, int rowWidth);

    // A label's font: the system font at that pixel size.
    static QFont font(int pixelSize, bool bold);
};

// The parts of the person rows as the lists have always placed them (in a 320-point wide row).
namespace personrow {

// The head at the row's left with its rounded corners.
PaintedRow::Picture head(const QPixmap &picture, const QRect &frame = { 10, 9, 36, 36 });
// The member mark (27 x 21 at x) centred in the row's height.
PaintedRow::Picture memberMark(const QPixmap &mark, int rowHeight, int x = 270);
// A birthday cake: today's picture as it is, a coming birthday's faded to half.
PaintedRow::Picture cake(const QPixmap &picture, bool today, const QRect &frame);
// The name (bold, black) and the signature (13 points, grey) starting at x.
PaintedRow::Text name(const QString &text, const QRect &frame, int pixelSize);
PaintedRow::Text signature(const QString &text, const QRect &frame);

} // namespace personrow
