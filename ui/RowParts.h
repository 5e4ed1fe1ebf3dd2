#pragma once

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QRect>

class ElidingLabel;

// The labels and picture views the contact rows are built from, placed by frame as the rows lay them
// out.
namespace rowparts {

QColor grey(double whiteLevel);
// A clear label in the system font of that size.
QLabel *label(
    QWidget *parent, const QString &name, const QRect &frame, int fontSize, bool bold, const QColor &color);
// The same for a text that may not fit: set with setFullText(), it ends in "…" where it would be cut.
ElidingLabel *elidingLabel(
    QWidget *parent, const QString &name, const QRect &frame, int fontSize, bool bold, const QColor &color);
// A clear picture view that scales its picture to its frame.
QLabel *imageView(QWidget *parent, const QString &name, const QRect &frame, const QPixmap &picture = {});

// The picture drawn at that opacity (0 to 1).
QPixmap faded(const QPixmap &picture, double alpha);

// A picture view with rounded, clipped corners.
class RoundedImageView : public QLabel
{
public:
    explicit RoundedImageView(qreal radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
};

} // namespace rowparts
