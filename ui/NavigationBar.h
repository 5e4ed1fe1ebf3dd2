#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "ui/ViewController.h"

// The navigation bar: a themed background picture with the top screen's left items, title and right items.
class NavigationBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 44;

    explicit NavigationBar(QWidget *parent = nullptr);
    void setBackgroundImage(const QPixmap &pixmap);
    QPixmap backgroundImage() const { return m_background; }
    void showItem(NavigationItem *item);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutItems();

    QPixmap m_background;
    NavigationItem *m_item = nullptr;
    QList<QPointer<QWidget>> m_shown;
};
