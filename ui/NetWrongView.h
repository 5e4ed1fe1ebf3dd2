#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;

// The cannot-connect page laid over a web-page screen; a tap anywhere asks the screen to load again
// through its reloadWebViewData() slot (or Q_INVOKABLE), when it has one.
class NetWrongView : public QWidget
{
    Q_OBJECT
public:
    NetWrongView(const QRect &frame, QWidget *viewController, QWidget *parent = nullptr);

    QPushButton *tapButton() const { return m_tap; }

private:
    QPointer<QWidget> m_viewController;
    QPushButton *m_tap = nullptr;
};
