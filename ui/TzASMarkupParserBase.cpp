/*
 * Turns markup in a styled text into attributes by running a table of regular expressions over it,
 * one after another. A subclass supplies the table through tagMappings() and can build its rules
 * with styleGroup(); the two copying entry points end in processMarkupInAttributedString(). Each
 * pattern is matched against a snapshot while its replacements go into the live text, so a later
 * pattern sees the marks of the earlier ones gone. The colour lookups serve rules that take a
 * colour from markup.
 */
#include "ui/TzASMarkupParserBase.h"

#include <QRegularExpression>

#include <stdexcept>

namespace {

struct NamedColor
{
    const char *name;
    QColor color;
};

// The platform's named colours; markup can name these and nothing else.
const NamedColor kNamedColors[] = {
    { "black", QColor::fromRgbF(0, 0, 0) },
    { "darkGray", QColor::fromRgbF(1 / 3.f, 1 / 3.f, 1 / 3.f) },
    { "lightGray", QColor::fromRgbF(2 / 3.f, 2 / 3.f, 2 / 3.f) },
    { "white", QColor::fromRgbF(1, 1, 1) },
    { "gray", QColor::fromRgbF(0.5f, 0.5f, 0.5f) },
    { "red", QColor::fromRgbF(1, 0, 0) },
    { "green", QColor::fromRgbF(0, 1, 0) },
    { "blue", QColor::fromRgbF(0, 0, 1) },
    { "cyan", QColor::fromRgbF(0, 1, 1) },
    { "yellow", QColor::fromRgbF(1, 1, 0) },
    { "magenta", QColor::fromRgbF(1, 0, 1) },
    { "orange", QColor::fromRgbF(1, 0.5f, 0) },
    { "purple", QColor::fromRgbF(0.5f, 0, 0.5f) },
    { "brown", QColor::fromRgbF(0.6f, 0.4f, 0.2f) },
    { "clear", QColor::fromRgbF(0, 0, 0, 0) },
};

// max is the largest value a channel can hold, 15 for one digit or 255 for two, so that value maps
// to 1.0.
QColor nibbles(quint32 r, quint32 g, quint32 b, quint32 a, float max)
{
    return QColor::fromRgbF(r / max, g / max, b / max, a / max);
}

} // namespace

std::optional<QColor> namedPlatformColor(const QString &name)
{
    for (const NamedColor &entry : kNamedColors) {
        if (name == QLatin1String(entry.name))
            return entry.color;
    }
    return std::nullopt;
}

std::optional<QColor> colorFromMarkupText(const QString &text)
{
    if (!text.startsWith(u'#'))
        return namedPlatformColor(text.toLower());
    // The longest run of hexadecimal digits after "#", read as one 32-bit number (saturating).
    quint64 v = 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t c = text.at(i).toLower().unicode();
        const int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
        if (digit < 0)
            break;
        // The cap keeps v within 32 bits, so the next multiplication by 16 cannot overflow 64 bits
        // however long the text is.
        v = qMin<quint64>(v * 16 + quint64(digit), 0xffffffffu);
    }
    const auto bits = [v](int shift, quint64 mask) { return quint32((v >> shift) & mask); };
    // The length, with the "#", picks the layout. "#f80" has 4 characters: v is 0xf80, the
    // channels are 15, 8 and 0 out of 15, and alpha is full.
    switch (text.size()) {
    case 4:
        return nibbles(bits(8, 0xf), bits(4, 0xf), bits(0, 0xf), 15, 15.f);
    case 5:
        return nibbles(bits(12, 0xf), bits(8, 0xf), bits(4, 0xf), bits(0, 0xf), 15.f);
    case 7:
        return nibbles(bits(16, 0xff), bits(8, 0xff), bits(0, 0xff), 255, 255.f);
    case 9:
        return nibbles(bits(24, 0xff), bits(16, 0xff), bits(8, 0xff), bits(0, 0xff), 255.f);
    default:
        return std::nullopt;
    }
}

TzASMarkupParserBase::TagTable TzASMarkupParserBase::tagMappings() const
{
    throw std::logic_error("TzASMarkupParserBase: This method should be overridden in sublcasses");
}

void TzASMarkupParserBase::processMarkupInAttributedString(AttributedString &text) const
{
    for (const auto &[pattern, rule] : tagMappings()) {
        // "^" and "$" match at line ends; "." never crosses one, so a mark never spans lines.
        const QRegularExpression expression(pattern, QRegularExpression::MultilineOption);
        const AttributedString snapshot = text;
        // Match positions refer to the snapshot, and shift counts the characters removed so far.
        // In "*a* *b*" the first match shrinks from 3 to 1, so shift is 2 and the second, found at
        // 4, is replaced at 2.
        int shift = 0;
        auto it = expression.globalMatch(snapshot.string());
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const AttributedString replacement = rule(snapshot, match);
            const int start = int(match.capturedStart());
            const int length = int(match.capturedLength());
            text.replace({ start - shift, length }, replacement);
            shift += length - replacement.length();
        }
    }
}

AttributedString TzASMarkupParserBase::attributedStringByProcessingMarkupInAttributedString(
    const AttributedString &text) const
{
    AttributedString copy = text;
    processMarkupInAttributedString(copy);
    return copy;
}

std::optional<AttributedString> TzASMarkupParserBase::attributedStringByProcessingMarkupInString(
    const QString &text) const
{
    // A null string gives no result; an empty one that is not null gives an empty text.
    if (text.isNull())
        return std::nullopt;
    AttributedString result(text);
    processMarkupInAttributedString(result);
    return result;
}

TzASMarkupParserBase::Rule TzASMarkupParserBase::styleGroup(int group,
    std::function<void(AttributedString &, const AttributedString &, const QRegularExpressionMatch &)> style)
{
    // Group and style are captured by value, since the rule outlives this call. The content is cut
    // from the snapshot, which the match positions refer to.
    return [group, style](const AttributedString &snapshot, const QRegularExpressionMatch &match) {
        const TextRange range { int(match.capturedStart(group)), int(match.capturedLength(group)) };
        AttributedString content = snapshot.substring(range);
        if (!content.isEmpty())
            style(content, snapshot, match);
        return content;
    };
}
