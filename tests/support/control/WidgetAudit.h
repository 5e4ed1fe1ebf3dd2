#pragma once

// What a user meets in a window, read from its widgets: which of them are seen, what they say, and the
// layout faults that make a control dead or a text unreadable. Used in the app's test control channel
// (the screen audit of the real app) and by in-process screen tests.
#include <QList>
#include <QRect>
#include <QString>

#include <vector>

class QAbstractItemView;
class QWidget;

namespace widgetaudit {

// One layout fault: kind is "covered" (a click at the control's centre lands on another widget),
// "clipped" (a text, of a widget or painted in a list's row, does not fit and was not elided),
// "outside" (a widget reaches past the window), "wide" (a widget reaches past the sides of a page that
// scrolls only up and down, so that no scrolling brings its cut part into view), "cut" (a control reaches past its parent, which clips
// it, or a row's painted content past the list's seen width), "scrollbar" (a row's painted content
// lies under a scroll bar), "overlap" (a row's painted text runs under a picture of the row) or
// "switch" (an on/off setting drawn as a tick box instead of a switch), "squeezed" (rows of a column given
// less height than their size hint: once per column) or "unscrollable" (a list whose last row, scrolled as far as
// it goes, still lies where its viewport is not seen).
struct Fault
{
    QString kind;
    QString widget; // describe() of the widget at fault
    QString detail;
    QRect rect; // in window coordinates
};

// "Screen/Class#objectName \"text\"": the nearest screen (view controller) around the widget, the
// widget's class, its object name and the start of its text, enough to find it in the code.
QString describe(const QWidget *widget);
// The screen class that holds the widget ("-" when none).
QString screenOf(const QWidget *widget);
// The text a widget shows (labels, buttons, fields, text views, the app's attributed labels), plain.
QString shownText(const QWidget *widget);
// The part of the widget not clipped by its ancestors, in its window's coordinates (empty when none).
QRect visibleRect(const QWidget *widget);
// The widget of this app that a click at `point` of the window reaches. On a display the system says
// which window is on top; where that is another program's (test apps stacked on one X display with no
// window manager), the window's own widget at the point answers, as if the window were on top.
QWidget *widgetAt(QWidget *window, QPoint point);
// Visible, with a part on screen, and not beneath a later overlay (a presented screen, an alert)
// that covers it whole.
bool isSeen(const QWidget *widget);
// Buttons, fields, sliders and the app's own tappable views: what a user would tap.
bool isTappable(const QWidget *widget);
// Every seen widget of the window, in stacking order.
QList<QWidget *> seenWidgets(QWidget *window);
// The rows of an item view whose centres are on screen, as (row text, rectangle in window coordinates,
// and the account's record the row shows where its model names a "record" role).
struct Row
{
    QString text;
    QRect rect;
    QString record;
};
std::vector<Row> seenRows(const QAbstractItemView *view);

// Every fault of the window's seen widgets.
std::vector<Fault> audit(QWidget *window);

} // namespace widgetaudit
