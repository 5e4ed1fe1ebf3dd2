#pragma once

#include <QCoreApplication>
#include <QDir>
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
