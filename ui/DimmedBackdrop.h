#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

// The one dimmed layer laid over a view under alerts, action sheets and enlarged pictures: it covers
// the whole view, follows the view's size, darkens it with black of the given strength and keeps presses
// from reaching what lies beneath. Content laid on it is placed again whenever it takes a new size.
class DimmedBackdrop : public QWidget
{
    Q_OBJECT
public:
    // The dimming of the system-style alerts and sheets (black at 40 %).
    static constexpr qreal kAlertDimming = 0.4;

    explicit DimmedBackdrop(qreal dimming = kAlertDimming, QWidget *parent = nullptr);
    ~DimmedBackdrop() override;

    qreal dimming() const { return m_dimming; }
    // 0 (clear) to 1 (black); owners animate it to fade the layer in and out.
    void setDimming(qreal dimming);
    // Lays the layer over the whole of view, in front of it, shown.
    void cover(QWidget *view);
    void setVisible(bool visible) override;
    // Whether the layer keeps the keyboard from what lies beneath it now.
    bool holdsKeyboard() const { return m_holding; }
    // Whether w lies under this layer: in the view it covers and stacked below the layer.
    bool covers(const QWidget *w) const;

protected:
    // Takes the keyboard from what lies beneath (where keys would act on a screen the user cannot
    // reach) until the layer hides, then hands it back. The first field of the content has it, else the
    // layer itself; a tap anywhere on the layer leaves it there. A field beneath that asks for it
    // meanwhile (a screen that shows a notice and then focuses the field to correct) gets it when the
    // layer hides.
    void holdKeyboard();
    // What Escape and Return do on a layer that holds the keyboard: true when the content acted on the
    // key; a key nobody acted on is left unaccepted.
    virtual bool escapePressed() { return false; }
    virtual bool returnPressed() { return false; }
    void keyPressEvent(QKeyEvent *event) override;
    // Tab moves among the content's fields only, never to a field beneath.
    bool focusNextPrevChild(bool next) override;
    // Places the content after the layer took a new size.
    virtual void layoutOverView() { }
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QList<QWidget *> contentFields() const;
    void takeKeyboard();
    void focusMoved(QWidget *now);
    void handBackKeyboard();

    qreal m_dimming = kAlertDimming;
    bool m_holding = false;
    QPointer<QWidget> m_focusBefore;
    QMetaObject::Connection m_focusWatch;
};
