/*
 * Builds the child widgets of a row at fixed frames and paints pictures faded or with round
 * corners. Both label factories go through one template for name, frame, font and colour, so the
 * plain and the eliding label are dressed alike and differ only in class.
 */
#include "ui/RowParts.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/AttributedString.h"
#include "ui/ElidingLabel.h"

namespace rowparts {

namespace {

template <typename Label>
Label *dressed(
    Label *label, const QString &name, const QRect &frame, int fontSize, bool bold, const QColor &color)
{
    label->setObjectName(name);
    label->setGeometry(frame);
    label->setFont(systemFont(fontSize, bold));
    // A style sheet, so a screen's own background rule does not paint over the row.
    label->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(color.name()));
    return label;
}

} // namespace

QColor grey(double whiteLevel)
{
    // Rounded, not cut: 0.5 gives 127.5 and so 128. A level outside 0 to 1 would make an invalid
    // colour.
    const int level = int(std::lround(whiteLevel * 255));
    return QColor(level, level, level);
}

QLabel *label(
    QWidget *parent, const QString &name, const QRect &frame, int fontSize, bool bold, const QColor &color)
{
    return dressed(new QLabel(parent), name, frame, fontSize, bold, color);
}

ElidingLabel *elidingLabel(
    QWidget *parent, const QString &name, const QRect &frame, int fontSize, bool bold, const QColor &color)
{
    return dressed(new ElidingLabel(parent), name, frame, fontSize, bold, color);
}

QLabel *imageView(QWidget *parent, const QString &name, const QRect &frame, const QPixmap &picture)
{
    auto *view = new QLabel(parent);
    view->setObjectName(name);
    view->setGeometry(frame);
    view->setScaledContents(true);
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    view->setPixmap(picture);
    return view;
}

QPixmap faded(const QPixmap &picture, double alpha)
{
    if (picture.isNull())
        return picture;
    QPixmap out(picture.size());
    // Canvas and picture must share the ratio: 80 pixels at ratio 2 are drawn 40 units wide, which
    // would fill only a quarter of a canvas left at ratio 1.
    out.setDevicePixelRatio(picture.devicePixelRatio());
    // A new pixmap holds undefined pixels, which would show through the faded picture.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setOpacity(alpha);
    painter.drawPixmap(0, 0, picture);
    return out;
}

RoundedImageView::RoundedImageView(qreal radius, QWidget *parent)
    : QLabel(parent)
    , m_radius(radius)
{
    setScaledContents(true);
    setStyleSheet(QStringLiteral("background: transparent;"));
}

void RoundedImageView::paintEvent(QPaintEvent *)
{
    const QPixmap picture = pixmap();
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    // Taken from the present size at each paint, so the corners keep their radius when the view is
    // resized.
    clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.setClipPath(clip);
    painter.drawPixmap(rect(), picture);
}

} // namespace rowparts
