#pragma once

#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;
class QWidget;

// A call screen's background picture, found once per size, pixel ratio and theme: a ringing pulse or a
// talk second repaints part of the screen several times a second, and finding the picture asks the
// account's settings which theme is in use. Found again after a theme change (the owner's) or once the
// drawing made ahead at this size arrives.
class CallBackground
{
public:
    CallBackground(QWidget *owner, QString imageName);
    // The picture over the whole rect; a dark fill while the picture is missing.
    void draw(QPainter &painter, const QRect &rect);
    const QString &imageName() const { return m_name; }

private:
    QString m_name;
    QPixmap m_picture;
    bool m_found = false;
    bool m_sized = false;
    QSize m_size;
    qreal m_ratio = 0;
    unsigned m_aheadVersion = 0;
};
