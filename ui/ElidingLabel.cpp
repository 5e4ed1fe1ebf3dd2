#include "ui/ElidingLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/AttributedString.h"
#include "ui/PaintedTextLog.h"
#include "ui/TextFrame.h"

namespace elided {

QString fit(const QFontMetrics &metrics, const QString &text, int width, Qt::TextElideMode mode)
{
    return metrics.elidedText(text, mode, std::max(width, 0));
}

void draw(QPainter *painter, const QRect &frame, const QString &text, Qt::Alignment align, Qt::TextElideMode mode)
{
    if (text.isEmpty() || frame.width() <= 0)
        return;
    const QString shown = fit(painter->fontMetrics(), text, frame.width(), mode);
    painter->drawText(frame, int(align) | Qt::TextSingleLine, shown);
    if (paintedtext::recording())
        paintedtext::note(painter, text, shown, frame, painter->fontMetrics().horizontalAdvance(shown));
}

Qt::TextElideMode modeFor(const QString &text)
{
    bool digits = false;
    for (const QChar c : text) {
        if (c.isDigit())
            digits = true;
        else if (c != u'+' && c != u'-' && c != u' ')
            return Qt::ElideRight;
    }
    return digits ? Qt::ElideMiddle : Qt::ElideRight;
}

namespace {

// The text shortened to `room` as its first character's font measures it, keeping the attributes.
AttributedString shortened(const AttributedString &text, int room, Qt::TextElideMode mode)
{
    const QString whole = text.string();
    const QString shown = fit(QFontMetrics(text.fontAtIndex(0).value_or(systemFont(12))), whole, room, mode);
    if (shown == whole)
        return text;
    // The shown text is a start of the whole, "…", and an end of it, either possibly empty.
    const qsizetype mark = shown.indexOf(QChar(0x2026));
    if (mark < 0)
        return text.substring({ 0, int(shown.size()) });
    const int head = int(mark);
    const int tail = int(shown.size() - mark - 1);
    AttributedString out = text.substring({ 0, head });
    out.append(QString(QChar(0x2026)), text.attributesAt(std::max(head - 1, 0)));
    out.append(text.substring({ text.length() - tail, tail }));
    return out;
}

} // namespace

AttributedString fitStyled(const AttributedString &text, int width, Qt::TextElideMode mode)
{
    AttributedString oneLine = text;
    if (text.isEmpty())
        return oneLine;
    ParagraphStyle style = text.paragraphStyleAtIndex(0).value_or(ParagraphStyle {});
    style.lineBreakMode = kLineBreakClip;
    oneLine.setParagraphStyle(style, oneLine.wholeRange());
    // Laid out, the text is shaped in runs split where its colours change, which may take a pixel or two
    // more than the font measured for the whole: the room shrinks until the laid-out line fits.
    AttributedString out = oneLine;
    for (int room = width; room >= 0;) {
        out = shortened(oneLine, room, mode);
        const qreal over = TextFrame::suggestFrameSize(out, QSizeF(1.0e5, 1.0e5), nullptr).width() - width;
        if (over <= 0)
            break;
        room -= std::max(1, int(std::ceil(over)));
    }
    return out;
}

} // namespace elided

ElidingLabel::ElidingLabel(QWidget *parent)
    : QLabel(parent)
{
    // It shows names, numbers and places, which users type: never read as markup.
    setTextFormat(Qt::PlainText);
}

void ElidingLabel::setFullText(const QString &text)
{
    if (text == m_fullText)
        return;
    m_fullText = text;
    refit();
    updateGeometry();
}

void ElidingLabel::setElideMode(Qt::TextElideMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    refit();
}

QSize ElidingLabel::sizeHint() const
{
    // The label's own hint is for the text it shows now, which may be shortened already.
    const QFontMetrics metrics(font());
    QSize hint = QLabel::sizeHint();
    hint.setWidth(hint.width() - metrics.horizontalAdvance(text()) + metrics.horizontalAdvance(m_fullText));
    return hint;
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    const QMargins margins = contentsMargins();
    const int ellipsis = QFontMetrics(font()).horizontalAdvance(QChar(0x2026)) + margins.left() + margins.right();
    return { std::min(hint.width(), ellipsis), QLabel::minimumSizeHint().height() };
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
    // The label's margins and indent leave that much less room for the text.
    setText(elided::fit(QFontMetrics(font()), m_fullText, contentsRect().width(), m_mode));
}
