#pragma once

#include <QLabel>
#include <QString>

class AttributedString;
class QFontMetrics;
class QPainter;

// How every one-line text of a row is fitted to its frame, painted or in a label: whole where it fits,
// else shortened with "…" (at its end unless told otherwise), never cut mid-glyph by the frame's edge.
namespace elided {

QString fit(const QFontMetrics &metrics, const QString &text, int width, Qt::TextElideMode mode = Qt::ElideRight);
// One line in the frame in the painter's font and pen, aligned as asked; what users typed is never
// read as markup.
void draw(QPainter *painter, const QRect &frame, const QString &text,
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, Qt::TextElideMode mode = Qt::ElideRight);
// Styled text (a search match in its colours) fitted the same way, in the font of its first character:
// the characters kept keep their attributes, and "…" takes those of the character before it. The
// result is one line (it never wraps to a second line that its frame would leave out).
AttributedString fitStyled(const AttributedString &text, int width, Qt::TextElideMode mode = Qt::ElideRight);
// Where a text gives way when it does not fit: a number (digits with "+", "-" or spaces) in its middle, so
// that two numbers that differ only at their end still look different; any other text at its end.
Qt::TextElideMode modeFor(const QString &text);

} // namespace elided

// A one-line label that shortens its text with "…" where it is told (end or middle) when the text is
// wider than the label; text() answers the shown text, fullText() the whole one. The whole text is set
// with setFullText() only, so that no caller puts a text in that the label would cut.
class ElidingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }
    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return m_mode; }
    // In a layout it asks for room for the whole text but makes do with room for "…": a long text shortens
    // there instead of widening its row (and the page) past the window.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    using QLabel::setText;
    void refit();

    QString m_fullText;
    Qt::TextElideMode m_mode = Qt::ElideRight;
};
