#pragma once

#include <cstdlib>
#include <string>

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

// Saves a picture of a widget, at the phone's 2x density, as build/renders/<name>.png for a look by eye.
inline bool renderWidget(QWidget *widget, const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../renders");
    QDir().mkpath(folder);
    QPixmap pixmap(widget->size() * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::white);
    widget->render(&pixmap);
    const QString path = QDir(folder).absoluteFilePath(name + QStringLiteral(".png"));
    return pixmap.save(path);
}

// The widget as painted, at 1x on white, for checks on its pixels.
inline QImage paintedImage(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget->render(&image);
    return image;
}

// How far apart two colours are, summed over the channels.
inline int colourDistance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// How many pixels inside rect differ clearly from the background colour.
inline int inkIn(const QImage &image, const QRect &rect, QColor background)
{
    int count = 0;
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (colourDistance(image.pixelColor(x, y), background) > 60)
                ++count;
        }
    return count;
}

// The ink of a painted row, looked for in a picture: where, from top to bottom of the row's slot, pixels
// of its columns [left, right) differ from the row's own background (its top right corner).
struct Ink
{
    int top = -1; // from the slot's top; -1 when the columns are blank
    int bottom = -1; // last inked line, from the slot's top
};

inline Ink inkedLines(const QImage &shot, const QRect &slot, int left, int right)
{
    const QColor background = shot.pixelColor(slot.right() - 3, slot.top() + 3);
    Ink ink;
    for (int y = slot.top(); y <= slot.bottom(); ++y) {
        if (inkIn(shot, QRect(slot.left() + left, y, right - left, 1), background) == 0)
            continue;
        if (ink.top < 0)
            ink.top = y - slot.top();
        ink.bottom = y - slot.top();
    }
    return ink;
}

// What is wrong with where a row's columns [left, right) are inked: nothing (empty) when the ink lies
// inside the slot, `margin` clear of its top and bottom, and is at least minHeight tall.
inline std::string misplacedInk(
    const QImage &shot, const QRect &slot, int left, int right, int minHeight, int margin = 4)
{
    const Ink ink = inkedLines(shot, slot, left, right);
    if (ink.top < 0)
        return "missing";
    if (ink.top < margin)
        return "cut at the row's top";
    if (ink.bottom > slot.height() - margin)
        return "reaches the row below";
    if (ink.bottom - ink.top < minHeight)
        return "only a sliver";
    return {};
}

// What keeps line y of a picture from being a pattern repeated every `period` pixels: empty when each
// pixel matches the one a period further on and the line is not one flat colour. A small tile stretched
// over the whole width crosses such a line once, as a streak, and matches nowhere a period on.
inline std::string unrepeatedPattern(const QImage &picture, int y, int period)
{
    if (period < 2 || y < 0 || y >= picture.height() || picture.width() < 3 * period)
        return "no room for a pattern of " + std::to_string(period) + " pixels";
    const QImage line = picture.copy(0, y, picture.width(), 1).convertToFormat(QImage::Format_RGB32);
    int mismatches = 0;
    bool flat = true;
    for (int x = 0; x < line.width(); ++x) {
        flat = flat && line.pixel(x, 0) == line.pixel(0, 0);
        if (x + period < line.width() && line.pixel(x, 0) != line.pixel(x + period, 0))
            ++mismatches;
    }
    if (flat)
        return "one flat colour";
    if (mismatches > 0)
        return std::to_string(mismatches) + " pixels differ from the one a tile further on";
    return {};
}
