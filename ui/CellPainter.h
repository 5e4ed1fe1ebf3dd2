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

// The footer under every list of persons (contacts, friends, picker): the "邀请好友" button centred in
// a white row. A tap in inviteButtonRect() of the row is the invitation.
QRect inviteButtonRect(const QRect &row);
void paintInviteFooter(QPainter *painter, const QRect &row);

} // namespace cellpainter
