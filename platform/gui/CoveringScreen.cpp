/*
 * Builds a page as a child of the window it covers: a fixed bar with the title between two
 * buttons, and an empty layout below for a subclass to fill. An event filter on the window keeps
 * the sizes equal, and the end of the session removes the page.
 */
#include "platform/gui/CoveringScreen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/SessionScope.h"

namespace platform {

CoveringScreen::CoveringScreen(QWidget *window, const char *name, const QString &styleSheet,
    const QString &title, const QString &leftText, const QString &rightText)
    : QWidget(window)
{
    setObjectName(QLatin1String(name));
    // Without this attribute a QWidget subclass does not paint the background its style sheet
    // gives.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(styleSheet);
    if (window) {
        setGeometry(window->rect());
        // The page is in no layout of the window, so nothing else would resize it.
        window->installEventFilter(this);
    }

    auto *bar = new QWidget(this);
    bar->setFixedHeight(44);
    auto *barBox = new QHBoxLayout(bar);
    barBox->setContentsMargins(10, 0, 10, 0);
    m_left = new QPushButton(leftText, bar);
    auto *titleLabel = new QLabel(title, bar);
    titleLabel->setStyleSheet("font-size: 17px; font-weight: bold;");
    titleLabel->setAlignment(Qt::AlignCenter);
    m_right = new QPushButton(rightText, bar);
    barBox->addWidget(m_left);
    // The stretch gives the title all the spare width, leaving the buttons at their own size.
    barBox->addWidget(titleLabel, 1);
    barBox->addWidget(m_right);

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    box->addWidget(bar);
    m_content = new QVBoxLayout;
    box->addLayout(m_content, 1);
    // A page of the signed-in account (a person being edited, a message being written) goes unanswered
    // when the session ends: deleted, it takes its owner's answer with it.
    SessionScope::tie(this, [this] {
        // Hiding takes effect at once, while the deletion waits for the event loop.
        hide();
        deleteLater();
    });
}

bool CoveringScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace platform
