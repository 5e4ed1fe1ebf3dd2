#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

// A screen whose web page can be loaded again.
class ReloadsWebPage
{
public:
    virtual ~ReloadsWebPage() = default;
    virtual void reloadWebViewData() = 0;
};

// The cannot-connect page laid over a web-page screen; a tap anywhere asks the screen to load again,
// when it is one that can (ReloadsWebPage). Made with its parent's whole
// area, it keeps covering the parent as the parent changes size (screens make it before they are in
// their window); its picture and two lines stay centred in whatever size it has.
class NetWrongView : public QWidget
{
    Q_OBJECT
public:
    NetWrongView(const QRect &frame, QWidget *viewController, QWidget *parent = nullptr);

    QPushButton *tapButton() const { return m_tap; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *hintLabel() const { return m_hint; }
    QLabel *pictureLabel() const { return m_picture; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();

    QPointer<QWidget> m_viewController;
    QPushButton *m_tap = nullptr;
    QLabel *m_picture = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_hint = nullptr;
    bool m_fillsParent = false;
};
