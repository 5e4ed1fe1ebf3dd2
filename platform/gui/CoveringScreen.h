#pragma once

#include <QString>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace platform {

// A page laid over the whole window it is shown in, as the phone shows a modal screen: a bar with a
// button on each side of the title, the page's own content below. It keeps covering the window when the
// window is resized.
class CoveringScreen : public QWidget
{
    Q_OBJECT
public:
    // styleSheet styles the page; its object name is `name`, so the sheet can address "#name".
    CoveringScreen(QWidget *window, const char *name, const QString &styleSheet, const QString &title,
        const QString &leftText, const QString &rightText);

protected:
    QPushButton *leftBarButton() const { return m_left; }
    QPushButton *rightBarButton() const { return m_right; }
    // Where the page puts its content, below the bar.
    QVBoxLayout *contentLayout() const { return m_content; }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *m_left = nullptr;
    QPushButton *m_right = nullptr;
    QVBoxLayout *m_content = nullptr;
};

} // namespace platform
