/*
 * Lays out attributed text with QTextLayout and describes the result in coordinates whose y grows
 * upward from the bottom of the path. layOut() does the work for both users: the constructor keeps
 * the layout and flips the baselines, while suggestFrameSize() keeps only the measurements. Lines
 * that do not fit the height are left out, so the visible range and the drawing cover just those
 * that did. The rectangle helpers use the same upward coordinates, and flippedRectInBounds()
 * converts to and from Qt's downward ones.
 */
#include "ui/TextFrame.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextCharFormat>

#include <algorithm>

#include "ui/PaintedTextLog.h"

namespace {

// QTextLayout works in fixed point; "unlimited" must stay inside its range.
constexpr qreal kUnlimited = 1.0e6;

QTextCharFormat charFormat(const TextAttributes &a)
{
    QTextCharFormat format;
    const QFont font = a.font.value_or(systemFont(12));
    format.setFont(font);
    format.setForeground(a.foreground.value_or(QColor(Qt::black)));
    // Only the low byte decides; a style with nothing but higher bits set draws no underline.
    if (a.underlineStyle && (*a.underlineStyle & 0xff) != 0)
        format.setFontUnderline(true);
    if (a.strokeWidth && *a.strokeWidth != 0.0f) {
        // The engine's outline width is a percentage of the font size; a positive width outlines only.
        const qreal width = qAbs(*a.strokeWidth) * uiFontSize(font) / 100.0;
        format.setTextOutline(QPen(a.strokeColor.value_or(QColor(Qt::white)), width));
        // With a font size of 20, a width of 3 gives a 0.6 outline and no fill; -3 gives the same
        // outline and keeps the fill.
        if (*a.strokeWidth > 0)
            format.setForeground(Qt::transparent);
    }
    return format;
}

// lines and baselines are filled together, so baselines[i] belongs to lines[i]. A line refers to
// the QTextLayout by index, so the two must be kept together.
struct Layout
{
    std::unique_ptr<QTextLayout> layout;
    std::vector<TextLine> lines;
    std::vector<qreal> baselines; // from the top of the path
    qreal usedWidth = 0;
    qreal usedHeight = 0;
};

// Splits a line into stretches of equal attributes. A stretch that wraps gives one run on each
// line it touches, with its offset measured from originX.
std::vector<TextRun> runsOf(const AttributedString &text, const QTextLine &line, qreal originX)
{
    std::vector<TextRun> runs;
    const int lineEnd = line.textStart() + line.textLength();
    int start = line.textStart();
    while (start < lineEnd) {
        int end = start + 1;
        while (end < lineEnd && text.attributesAt(end) == text.attributesAt(start))
            ++end;
        const TextAttributes &a = text.attributesAt(start);
        TextRun run;
        run.range = { start, end - start };
        const qreal x0 = line.cursorToX(start);
        run.offset = x0 - originX;
        run.width = line.cursorToX(end) - x0;
        if (a.placeholder) {
            // A picture stands on the baseline with its full height above it.
            run.ascent = a.placeholder->height();
            run.descent = 0;
        } else {
            const QFontMetricsF metrics(a.font.value_or(systemFont(12)));
            run.ascent = metrics.ascent();
            run.descent = metrics.descent();
        }
        runs.push_back(run);
        start = end;
    }
    return runs;
}

Layout layOut(const AttributedString &text, qreal width, qreal maxHeight)
{
    Layout result;
    QString string = text.string();
    // Breaks the line inside a single QTextLayout. One character replaces one, so positions in the
    // layout still match those in the attributed text.
    string.replace(u'\n', QChar::LineSeparator);
    result.layout = std::make_unique<QTextLayout>(string, systemFont(12));

    QList<QTextLayout::FormatRange> formats;
    for (int start = 0; start < text.length();) {
        int end = start + 1;
        while (end < text.length() && text.attributesAt(end) == text.attributesAt(start))
            ++end;
        QTextCharFormat format = charFormat(text.attributesAt(start));
        if (const auto &placeholder = text.attributesAt(start).placeholder) {
            // A placeholder is as wide as its picture: its advance is stretched to that width.
            const QFontMetricsF metrics(format.font());
            format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            // The spacing is the difference: a picture 20 wide over a character that advances 12
            // adds 8.
            format.setFontLetterSpacing(placeholder->width() - metrics.horizontalAdvance(string.at(start)));
        }
        formats.append({ start, end - start, format });
        start = end;
    }
    result.layout->setFormats(formats);

    // The style at the first character governs the whole text; later paragraph styles are not
    // read.
    const std::optional<ParagraphStyle> paragraph
        = text.length() ? text.paragraphStyleAtIndex(0) : std::nullopt;
    const qreal spacing = paragraph ? paragraph->lineSpacing : 0;
    QTextOption option;
    switch (paragraph ? paragraph->alignment : kTextAlignNatural) {
    case kTextAlignRight:
        option.setAlignment(Qt::AlignRight);
        break;
    case kTextAlignCenter:
        option.setAlignment(Qt::AlignHCenter);
        break;
    case kTextAlignJustified:
        option.setAlignment(Qt::AlignJustify);
        break;
    default:
        option.setAlignment(Qt::AlignLeft);
        break;
    }
    // Truncating modes wrap at words like the engine's frames do; only clipping keeps one line.
    switch (paragraph ? paragraph->lineBreakMode : kLineBreakWordWrap) {
    case kLineBreakCharWrap:
        option.setWrapMode(QTextOption::WrapAnywhere);
        break;
    case kLineBreakClip:
        option.setWrapMode(QTextOption::NoWrap);
        break;
    default:
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        break;
    }
    result.layout->setTextOption(option);
    result.layout->setCacheEnabled(true);

    width = qBound<qreal>(0, width, kUnlimited);
    maxHeight = qBound<qreal>(0, maxHeight, kUnlimited);
    qreal y = 0;
    if (text.isEmpty())
        return result; // an empty text has no lines and needs no room
    result.layout->beginLayout();
    for (int index = 0;; ++index) {
        // An invalid line means that the text is used up.
        QTextLine line = result.layout->createLine();
        if (!line.isValid())
            break;
        // The width decides how much text the line takes, so it must be set before anything is
        // read from the line.
        line.setLineWidth(width);
        TextLine info;
        info.layoutLine = index;
        info.range = { line.textStart(), line.textLength() };
        // Includes the shift from alignment, so centred or right-aligned text starts at its real
        // left edge.
        info.origin.setX(line.naturalTextRect().x());
        info.width = line.naturalTextWidth();
        info.runs = runsOf(text, line, info.origin.x());
        info.ascent = line.ascent();
        info.descent = line.descent();
        // A tall picture or font can need more room than the layout's own line metrics give.
        for (const TextRun &run : info.runs) {
            info.ascent = qMax(info.ascent, run.ascent);
            info.descent = qMax(info.descent, run.descent);
        }
        // Spacing goes between lines, not above the first: with y at 14 and a spacing of 4, the
        // next line starts at 18.
        const qreal top = index == 0 ? 0 : y + spacing;
        // The small slack absorbs rounding when the height is an exact fit. The line refused here
        // stays in the QTextLayout but gets no entry in lines; if it is the first, the result has
        // no lines.
        if (top + info.ascent + info.descent > maxHeight + 0.001)
            break;
        // Puts the layout's baseline on ours: at top 0, a picture 30 high on a line with an ascent
        // of 11 moves the line down to 19, so its baseline is at 30.
        line.setPosition(QPointF(0, top + info.ascent - line.ascent()));
        y = top + info.ascent + info.descent + line.leading();
        result.baselines.push_back(top + info.ascent);
        result.usedWidth = qMax(result.usedWidth, info.width);
        result.lines.push_back(std::move(info));
    }
    result.layout->endLayout();
    result.usedHeight = y;
    return result;
}

} // namespace

TextFrame::TextFrame(const AttributedString &text, const QRectF &path)
    : m_path(path)
{
    Layout layout = layOut(text, path.width(), path.height());
    m_layout = std::move(layout.layout);
    m_lines = std::move(layout.lines);
    // Turns a distance from the top into one from the bottom: in a path 100 high, a baseline at 12
    // gets y 88. The path's own position is not included.
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        m_lines[i].origin.setY(path.height() - layout.baselines[i]);
}

TextFrame::~TextFrame() = default;

QSizeF TextFrame::suggestFrameSize(const AttributedString &text, const QSizeF &maxSize, TextRange *fitRange)
{
    const Layout layout = layOut(text, maxSize.width(), maxSize.height());
    // Starts at 0 and ends with the last line that fitted, so a caller can tell whether text was
    // left over.
    if (fitRange)
        *fitRange = { 0, layout.lines.empty() ? 0 : layout.lines.back().range.end() };
    return { layout.usedWidth, layout.usedHeight };
}

TextRange TextFrame::visibleStringRange() const
{
    return { 0, m_lines.empty() ? 0 : m_lines.back().range.end() };
}

int TextFrame::characterIndexForPosition(const TextLine &line, qreal x) const
{
    const QTextLine textLine = m_layout->lineAt(line.layoutLine);
    // x counts from the line's left edge while the layout counts from its own, hence the added
    // origin. The line must come from this frame, because its index is looked up in m_layout.
    const int index = textLine.xToCursor(line.origin.x() + x, QTextLine::CursorOnCharacter);
    return qBound(line.range.location, index, line.range.end());
}

void TextFrame::draw(QPainter *painter, qreal boundsHeight) const
{
    // The path's y is measured from the bottom: bounds 200 high with a path at y 20 and 100 high
    // put the top at 80.
    const QPointF topLeft(m_path.x(), boundsHeight - m_path.y() - m_path.height());
    // Drawn line by line, because the layout may also hold a line that did not fit.
    for (const TextLine &line : m_lines)
        m_layout->lineAt(line.layoutLine).draw(painter, topLeft);
    if (!paintedtext::recording())
        return;
    // The lines that fitted are what a reader gets of the text.
    QString drawn;
    qreal widest = 0;
    for (const TextLine &line : m_lines) {
        drawn += m_layout->text().mid(line.range.location, line.range.length);
        widest = std::max(widest, line.width);
    }
    paintedtext::note(painter, m_layout->text(), drawn, QRectF(topLeft, m_path.size()), widest);
}

QRectF flippedRectInBounds(const QRectF &rect, const QRectF &bounds)
{
    // In bounds at y 0 and 100 high, a rectangle at y 10 and 20 high moves to y 70. A second call
    // with the same bounds moves it back.
    return { rect.x(), bounds.y() + bounds.height() - (rect.y() + rect.height()), rect.width(),
        rect.height() };
}

QRectF lineBoundsRect(const TextLine &line, const QPointF &origin)
{
    // origin is the baseline's left end and y the lower edge: a baseline at 88 with descent 3 and
    // ascent 12 gives y 85 and height 15.
    return { origin.x(), origin.y() - line.descent, line.width, line.ascent + line.descent };
}

QRectF runBoundsRect(const TextRun &run, const TextLine &line, const QPointF &origin)
{
    Q_UNUSED(line);
    return { origin.x() + run.offset, origin.y() - run.descent, run.width, run.ascent + run.descent };
}

bool lineContainsRange(const TextLine &line, const TextRange &range)
{
    // An overlap is enough; the range may run on past the line.
    return line.range.intersects(range);
}

bool runContainsRange(const TextRun &run, const TextRange &range)
{
    return run.range.intersects(range);
}

QString stringFromRect(const QRectF &rect)
{
    // Up to nine significant digits without trailing zeros, as in {{0, 10.5}, {100, 20}}.
    const auto n = [](qreal v) { return QString::number(v, 'g', 9); };
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(n(rect.x()), n(rect.y()), n(rect.width()), n(rect.height()));
}
