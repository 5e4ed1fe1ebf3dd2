#pragma once

#include <cstdlib>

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
