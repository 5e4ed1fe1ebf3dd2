/*
 * Keeps a placeholder label in an otherwise empty multi-line editor and limits the text length by
 * tag. Each edit, typed, pasted or set, reaches textChanged(), which trims the text if a limit
 * applies and then refreshes the label. Setters and resizes go to the same
 * updatePlaceHolderLabel(), so the label's text, colour, place and visibility are worked out in
 * one function.
 */
#include "ui/UIPlaceHolderTextView.h"

#include <QLabel>
#include <QTextCursor>

UIPlaceHolderTextView::UIPlaceHolderTextView(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // Both names are qualified because the private handler has the same name as the inherited
    // signal and hides it.
    connect(this, &QPlainTextEdit::textChanged, this, &UIPlaceHolderTextView::textChanged);
}

int UIPlaceHolderTextView::maxLengthForTag(int tag)
{
    return tag == 1 ? 30 : tag == 2 ? 200 : -1;
}

void UIPlaceHolderTextView::setPlaceHolder(const QString &text)
{
    m_placeHolder = text;
    updatePlaceHolderLabel();
}

void UIPlaceHolderTextView::setPlaceHolderColor(const QColor &color)
{
    m_placeHolderColor = color;
    updatePlaceHolderLabel();
}

void UIPlaceHolderTextView::setText(const QString &text)
{
    setPlainText(text);
    textChanged();
}

void UIPlaceHolderTextView::textChanged()
{
    // setPlainText() below emits the signal again before it returns; the flag makes that nested
    // call leave at once.
    if (m_trimming)
        return;
    const int limit = maxLengthForTag(m_tag);
    const QString text = toPlainText();
    if (limit >= 0 && text.size() > limit) {
        // Cut without splitting a surrogate pair, and keep the caret at the end of what is kept.
        qsizetype keep = limit;
        // With tag 1 and a pair at indexes 29 and 30, keep drops from 30 to 29.
        if (keep > 0 && text.at(keep - 1).isHighSurrogate())
            --keep;
        m_trimming = true;
        setPlainText(text.left(keep));
        moveCursor(QTextCursor::End);
        m_trimming = false;
    }
    updatePlaceHolderLabel();
}

void UIPlaceHolderTextView::updatePlaceHolderLabel()
{
    if (m_placeHolder.isEmpty()) {
        if (m_placeHolderLabel)
            m_placeHolderLabel->hide();
        return;
    }
    if (!m_placeHolderLabel) {
        m_placeHolderLabel = new QLabel(viewport());
        m_placeHolderLabel->setObjectName(QStringLiteral("placeHolderLabel"));
        m_placeHolderLabel->setProperty("tag", kPlaceHolderTag);
        m_placeHolderLabel->setWordWrap(true);
        m_placeHolderLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font;
        font.setPixelSize(15);
        m_placeHolderLabel->setFont(font);
    }
    m_placeHolderLabel->setText(m_placeHolder);
    m_placeHolderLabel->setStyleSheet(
        QStringLiteral("background: transparent; color: %1;").arg(m_placeHolderColor.name(QColor::HexArgb)));
    // The text, font and word wrap are set by now because heightForWidth() measures with them. A
    // 200-pixel viewport gives a width of 184, with 8 pixels free on each side.
    const int width = std::max(0, viewport()->width() - 16);
    m_placeHolderLabel->setGeometry(8, 5, width, m_placeHolderLabel->heightForWidth(width));
    m_placeHolderLabel->lower();
    m_placeHolderLabel->setVisible(toPlainText().isEmpty());
}

void UIPlaceHolderTextView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    updatePlaceHolderLabel();
}
