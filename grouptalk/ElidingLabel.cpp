/*
 * Keeps the whole text apart from the shown one and cuts it again whenever the text, the mode, the
 * width or the font changes.
 */
#include "grouptalk/ElidingLabel.h"

#include <QEvent>
#include <QFontMetrics>

ElidingLabel::ElidingLabel(QWidget *parent)
    : QLabel(parent)
{
    // It shows names and group names, which users type: never read as markup.
    setTextFormat(Qt::PlainText);
}

void ElidingLabel::setFullText(const QString &text)
{
    if (text == m_fullText)
        return;
    m_fullText = text;
    refit();
}

void ElidingLabel::setElideMode(Qt::TextElideMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    refit();
}

void ElidingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refit();
}

void ElidingLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refit();
}

void ElidingLabel::refit()
{
    // Always cut from m_fullText, never from the shown text, so a label that grows wider gets its
    // characters back.
    setText(QFontMetrics(font()).elidedText(m_fullText, m_mode, width()));
}
