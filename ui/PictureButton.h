/*
 * Holds the pictures and title colours that the paint code chooses between by the button's down
 * state.
 */
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

// A button drawn from two pictures, normal and pressed, with an optional centred title.
class PictureButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PictureButton(QWidget *parent = nullptr);

    void setPictures(const QPixmap &normal, const QPixmap &highlighted);
    void setTitleColors(const QColor &normal, const QColor &highlighted);
    QPixmap normalPicture() const { return m_normal; }
    QPixmap highlightedPicture() const { return m_highlighted; }
    QColor titleColor(bool highlighted) const { return highlighted ? m_highlightedColor : m_normalColor; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_normal;
    QPixmap m_highlighted;
    // Both colours start out white, so a press leaves the title looking the same until
    // setTitleColors() is called with two different ones.
    QColor m_normalColor = Qt::white;
    QColor m_highlightedColor = Qt::white;
};
