#pragma once

class QPainter;
class QRect;
class QWidget;

namespace cellpainter {

// Draws a cell widget, filled for one row, into that row of a list view. The cell is rendered into an
// image of the row's size at the device's pixel ratio and the image is drawn: a widget rendered
// straight into another widget's paint lands misplaced when that paint is itself redirected (a grab,
// a view inside a view).
void paintCell(QPainter *painter, const QRect &row, QWidget *cell);

} // namespace cellpainter
