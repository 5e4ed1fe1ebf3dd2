#pragma once

// Counts the paints a widget or any widget inside it gets (a list may paint its rows as children); a
// measurement waits for the first one after its input.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *widget)
        : m_widget(widget)
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !m_widget)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && (widget == m_widget || m_widget->isAncestorOf(widget)))
            ++paints;
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};
