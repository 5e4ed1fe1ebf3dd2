#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

// A button drawn from pictures: a background for the normal and the pressed state (optionally
// stretched from its centre) and an optional picture before the title (off and on for check boxes).
// Like every button of the app it is behind the double-click guard (ui/DoubleClickGuard.h).
class ImageButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ImageButton(QWidget *parent = nullptr);

    void setBackgroundImages(const QPixmap &normal, const QPixmap &highlighted, bool stretch = false);
    void setImages(const QPixmap &off, const QPixmap &on);
    void setTitleColor(const QColor &color);
    // The title colour while pressed; the normal colour when not set.
    void setHighlightedTitleColor(const QColor &color);
    void setTitleLeftInset(int inset)
    {
        m_titleLeftInset = inset;
        update();
    }
    void setFillColor(const QColor &color);

    QColor titleColor() const { return m_titleColor; }
    QColor highlightedTitleColor() const { return m_titleColorHighlighted.isValid() ? m_titleColorHighlighted : m_titleColor; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_background, m_backgroundHighlighted;
    QPixmap m_imageOff, m_imageOn;
    QColor m_titleColor = Qt::white;
    QColor m_titleColorHighlighted;
    QColor m_fillColor;
    bool m_stretch = false;
    int m_titleLeftInset = 0;
};
