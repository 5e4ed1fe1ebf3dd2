/*
 * Keeps styled text as a string and a parallel vector with one attribute set per QString
 * character, so every edit must change both by the same amount. Setters write through one clamped
 * loop over the characters. Readers take the value at an index; those given an effective range
 * also widen the index to the stretch of equal values. Measuring is left to TextFrame, while the
 * free functions build pixel-sized fonts and turn label codes into text-engine codes.
 */
#include "ui/AttributedString.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QtMath>

#include "ui/TextFrame.h"

namespace {
const TextAttributes kNoAttributes;
} // namespace

QFont uiFont(const QString &family, qreal size)
{
    QFont font(family);
    // QFont takes only pixel sizes above zero, so 0.3 becomes 1; 13.5 rounds to 14.
    font.setPixelSize(qMax(1, qRound(size)));
    return font;
}

QFont systemFont(qreal size, bool bold)
{
    QFont font = QApplication::font();
    font.setPixelSize(qMax(1, qRound(size)));
    font.setBold(bold);
    return font;
}

double wrappedTextHeight(const QString &text, qreal fontSize, double width)
{
    if (text.isEmpty())
        return 0;
    return QFontMetricsF(systemFont(fontSize))
        .boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::AlignLeft, text)
        .height();
}

qreal uiFontSize(const QFont &font)
{
    // pixelSize() is -1 for a font sized in points; that size is converted at 96 dpi, so 12 pt
    // gives 16.
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
}

int textAlignmentForCoreText(int labelAlignment)
{
    // The two numberings swap centre and right: label 1 becomes 2 and label 2 becomes 1.
    switch (labelAlignment) {
    case 0:
        return kTextAlignLeft;
    case 1:
        return kTextAlignCenter;
    case 2:
        return kTextAlignRight;
    case 3:
        return kTextAlignJustified;
    default:
        return kTextAlignNatural;
    }
}

int lineBreakModeForCoreText(int labelLineBreakMode)
{
    // Codes 1 to 5 pass unchanged; 0 and anything out of range become word wrap.
    return labelLineBreakMode >= 1 && labelLineBreakMode <= 5 ? labelLineBreakMode : kLineBreakWordWrap;
}

AttributedString::AttributedString(const QString &text, const TextAttributes &attributes)
    : m_text(text)
    , m_attributes(std::size_t(text.size()), attributes)
{
}

// The reference points into the vector, so it holds only until the next edit that adds or removes
// characters.
const TextAttributes &AttributedString::attributesAt(int index) const
{
    return index >= 0 && index < length() ? m_attributes[std::size_t(index)] : kNoAttributes;
}

TextRange AttributedString::clamp(TextRange range) const
{
    const int start = qBound(0, range.location, length());
    // The end counts from the location as given, not from the clamped start: in a text of 10, {-2,
    // 5} becomes {0, 3} and {8, 5} becomes {8, 2}.
    const int end = qBound(start, range.location + qMax(0, range.length), length());
    return { start, end - start };
}

template<typename Get>
TextRange AttributedString::runAround(int index, Get get) const
{
    if (index < 0 || index >= length())
        return { index, 0 };
    // Grows outwards both ways from the index while the picked value stays equal; unset equals
    // unset, so unstyled text forms runs too. With fonts A A B B, index 2 gives {2, 2}.
    const auto value = get(m_attributes[std::size_t(index)]);
    int start = index;
    int end = index + 1;
    while (start > 0 && get(m_attributes[std::size_t(start - 1)]) == value)
        --start;
    while (end < length() && get(m_attributes[std::size_t(end)]) == value)
        ++end;
    return { start, end - start };
}

template<typename Apply>
void AttributedString::apply(TextRange range, Apply fn)
{
    range = clamp(range);
    for (int i = range.location; i < range.end(); ++i)
        fn(m_attributes[std::size_t(i)]);
}

QSize AttributedString::roundedUpSize(const QSizeF &suggested)
{
    // Adding 1 before the floor enlarges even whole sizes: 20.0 and 20.3 both give 21.
    return { int(std::floor(suggested.width() + 1)), int(std::floor(suggested.height() + 1)) };
}

QSize AttributedString::sizeConstrainedToSize(const QSizeF &maxSize, TextRange *fitRange) const
{
    return roundedUpSize(TextFrame::suggestFrameSize(*this, maxSize, fitRange));
}

std::optional<QFont> AttributedString::fontAtIndex(int index, TextRange *effective) const
{
    const auto get = [](const TextAttributes &a) { return a.font; };
    if (effective)
        *effective = runAround(index, get);
    return attributesAt(index).font;
}

std::optional<QColor> AttributedString::textColorAtIndex(int index, TextRange *effective) const
{
    const auto get = [](const TextAttributes &a) { return a.foreground; };
    if (effective)
        *effective = runAround(index, get);
    return attributesAt(index).foreground;
}

quint32 AttributedString::textUnderlineStyleAtIndex(int index, TextRange *effective) const
{
    const auto get = [](const TextAttributes &a) { return a.underlineStyle; };
    if (effective)
        *effective = runAround(index, get);
    // Unset reads as 0 here, yet the run above tells unset from a stored 0, so it can end where
    // the returned value does not change.
    return attributesAt(index).underlineStyle.value_or(0);
}

bool AttributedString::textIsUnderlinedAtIndex(int index, TextRange *effective) const
{
    // Only the low byte decides: a style of 0x100 counts as not underlined.
    return (textUnderlineStyleAtIndex(index, effective) & 0xff) != 0;
}

bool AttributedString::textIsBoldAtIndex(int index, TextRange *effective) const
{
    // The range covers one equal font, not one boldness: a bold 14 next to a bold 17 ends it.
    const std::optional<QFont> font = fontAtIndex(index, effective);
    return font && font->bold();
}

int AttributedString::textAlignmentAtIndex(int index, TextRange *effective) const
{
    // The whole paragraph style is compared, so a different line spacing ends the run even where
    // the alignment stays the same.
    const auto get = [](const TextAttributes &a) { return a.paragraph; };
    if (effective)
        *effective = runAround(index, get);
    const auto &paragraph = attributesAt(index).paragraph;
    return paragraph ? paragraph->alignment : kTextAlignNatural;
}

int AttributedString::lineBreakModeAtIndex(int index, TextRange *effective) const
{
    const auto get = [](const TextAttributes &a) { return a.paragraph; };
    if (effective)
        *effective = runAround(index, get);
    const auto &paragraph = attributesAt(index).paragraph;
    return paragraph ? paragraph->lineBreakMode : kLineBreakWordWrap;
}

std::optional<ParagraphStyle> AttributedString::paragraphStyleAtIndex(int index) const
{
    return attributesAt(index).paragraph;
}

void AttributedString::setFont(const QFont &font)
{
    setFont(font, wholeRange());
}

void AttributedString::setFont(const QFont &font, TextRange range)
{
    apply(range, [&](TextAttributes &a) { a.font = font; });
}

bool AttributedString::setFontName(const QString &name, qreal size)
{
    return setFontName(name, size, wholeRange());
}

bool AttributedString::setFontName(const QString &name, qreal size, TextRange range)
{
    // False leaves the text untouched. True says only that name and size were usable; the range
    // may still be cut to nothing.
    if (name.isEmpty() || size <= 0)
        return false;
    setFont(uiFont(name, size), range);
    return true;
}

bool AttributedString::setFontFamily(
    const QString &family, qreal size, bool bold, bool italic, TextRange range)
{
    if (family.isEmpty() || size <= 0)
        return false;
    QFont font = uiFont(family, size);
    font.setBold(bold);
    font.setItalic(italic);
    setFont(font, range);
    return true;
}

void AttributedString::setTextColor(const QColor &color)
{
    setTextColor(color, wholeRange());
}

void AttributedString::setTextColor(const QColor &color, TextRange range)
{
    apply(range, [&](TextAttributes &a) { a.foreground = color; });
}

void AttributedString::setTextIsUnderlined(bool underlined)
{
    setTextIsUnderlined(underlined, wholeRange());
}

void AttributedString::setTextIsUnderlined(bool underlined, TextRange range)
{
    // Switching off stores 0 instead of clearing the attribute, so the text no longer equals one
    // that was never underlined.
    setTextUnderlineStyle(underlined ? 1 : 0, range);
}

void AttributedString::setTextUnderlineStyle(quint32 style, TextRange range)
{
    apply(range, [&](TextAttributes &a) { a.underlineStyle = style; });
}

void AttributedString::setTextBold(bool bold, TextRange range)
{
    // A stretch without a font takes the bold form of the label font.
    apply(range, [&](TextAttributes &a) {
        QFont font = a.font.value_or(systemFont(17));
        font.setBold(bold);
        a.font = font;
    });
}

void AttributedString::setTextAlignment(int alignment, int lineBreakMode)
{
    setTextAlignment(alignment, lineBreakMode, wholeRange());
}

void AttributedString::setTextAlignment(int alignment, int lineBreakMode, TextRange range)
{
    // Replaces the whole paragraph style, so a line spacing set earlier goes back to 5. Both codes
    // are the text engine's, as textAlignmentForCoreText() and lineBreakModeForCoreText() return
    // them.
    setParagraphStyle(ParagraphStyle { 5.0f, quint8(alignment), quint8(lineBreakMode) }, range);
}

void AttributedString::setParagraphStyle(const ParagraphStyle &style, TextRange range)
{
    apply(range, [&](TextAttributes &a) { a.paragraph = style; });
}

void AttributedString::setStroke(const QColor &color, float width, TextRange range)
{
    apply(range, [&](TextAttributes &a) {
        a.strokeColor = color;
        a.strokeWidth = width;
    });
}

void AttributedString::setPlaceholder(const QSize &metrics, TextRange range)
{
    apply(range, [&](TextAttributes &a) { a.placeholder = metrics; });
}

void AttributedString::append(const AttributedString &other)
{
    m_text += other.m_text;
    m_attributes.insert(m_attributes.end(), other.m_attributes.begin(), other.m_attributes.end());
}

void AttributedString::append(const QString &text, const TextAttributes &attributes)
{
    append(AttributedString(text, attributes));
}

void AttributedString::replace(TextRange range, const AttributedString &replacement)
{
    // Clamped once, so that text and attributes are cut at the same place. An empty range inserts,
    // an empty replacement deletes: {2, 3} of abcdef replaced by XY gives abXYf.
    range = clamp(range);
    m_text.replace(range.location, range.length, replacement.m_text);
    const auto first = m_attributes.begin() + range.location;
    m_attributes.erase(first, first + range.length);
    // The erase invalidates first, so the insertion point is computed anew.
    m_attributes.insert(m_attributes.begin() + range.location, replacement.m_attributes.begin(),
        replacement.m_attributes.end());
}

AttributedString AttributedString::substring(TextRange range) const
{
    range = clamp(range);
    AttributedString result;
    result.m_text = m_text.mid(range.location, range.length);
    result.m_attributes.assign(m_attributes.begin() + range.location, m_attributes.begin() + range.end());
    return result;
}
