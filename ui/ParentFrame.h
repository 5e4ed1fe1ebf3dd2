#pragma once

#include <QRect>
#include <QSize>

#include <functional>

class QColor;
class QPixmap;
class QWidget;

// Keeps a child's frame a function of its parent's size: applied now and again on every resize of
// the parent. For the frames screens set up in viewDidLoad, before they have their size in the window.
void keepFrameInParent(QWidget *child, std::function<QRect(const QSize &parentSize)> frameFor);
// The frame most backgrounds want: the parent's whole area, whatever size the parent gets.
void keepFillingParent(QWidget *child);
// A background under the parent's other children that fills it with a small picture repeated as a
// pattern (a pattern stretched over a screen turns into streaks); the colour where there is no picture.
QWidget *addPatternBackground(QWidget *parent, const QPixmap &tile, const QColor &without);
// The pattern most screens stand on: the theme's "public_bg.jpg", its own light grey without one.
QWidget *addPageBackground(QWidget *parent);
// Takes the current theme's tile, after a theme change.
void refreshPageBackground(QWidget *background);
