#pragma once

#include <QAbstractButton>
#include <QPixmap>

// A button drawn with a background picture stretched from its centre (its edges keep their size),
// one picture for normal and one for pressed, and a centred title.
class StretchImageButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit StretchImageButton(QWidget *parent = nullptr);

    void setBackgroundImages(const QPixmap &normal, const QPixmap &highlighted);
    void setTitleColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_normal;
    QPixmap m_highlighted;
    QColor m_titleColor = Qt::white;
};
