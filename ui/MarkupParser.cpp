/*
 * Turns markup text into an attributed string in one left-to-right pass, and collects a list of
 * pictures beside it. Each step appends a run of text styled with the current members, then
 * handles the tag that ended the run: a font tag changes those members, an img tag adds a
 * placeholder character. Closing tags match neither, so a style lasts until another font tag
 * replaces it. Neither the style nor the picture list is reset between parses.
 */
#include "ui/MarkupParser.h"

#include <QRegularExpression>

#include "ui/Image.h"
#include "ui/TzASMarkupParserBase.h"

namespace {

QStringList allMatches(const QString &pattern, const QString &text)
{
    QStringList values;
    auto it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        values << it.next().captured(0);
    return values;
}

QString lastMatch(const QString &pattern, const QString &text)
{
    const QStringList values = allMatches(pattern, text);
    return values.isEmpty() ? QString() : values.last();
}

} // namespace

QString MarkupParser::escapedString(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("&lt"), QStringLiteral("<"));
    result.replace(QStringLiteral("&gt"), QStringLiteral(">"));
    return result;
}

void MarkupParser::applyFontTag(const QString &tag)
{
    // Colour names go through the fixed table only.
    for (const QString &value : allMatches(QStringLiteral(R"((?<=strokeColor=['"])\w+)"), tag)) {
        if (value == QLatin1String("none")) {
            setStrokeWidth(0.0f);
        } else {
            // A name missing from the colour table still turns the outline on, drawn in the stroke
            // colour already held.
            setStrokeWidth(-2.0f);
            if (const auto color = namedPlatformColor(value))
                m_strokeColor = *color;
        }
    }
    // Matching is case-sensitive, so the capital C in strokeColor keeps its value from being taken
    // as the text colour here.
    for (const QString &value : allMatches(QStringLiteral(R"((?<=color=['"])\w+)"), tag)) {
        if (const auto color = namedPlatformColor(value))
            m_color = *color;
    }
    for (const QString &value : allMatches(QStringLiteral(R"((?<=face=['"])[^'"]+)"), tag))
        m_font = value;
}

void MarkupParser::appendImage(AttributedString &result, const QString &tag, bool isContainImage)
{
    const auto side = [&](const char *name) {
        // The last occurrence of a repeated attribute wins, and the result is held between 0 and
        // kMaxImageSide: 5000 becomes 4096.
        const QString value
            = lastMatch(QStringLiteral(R"((?<=%1=['"])[^'"]+)").arg(QLatin1String(name)), tag);
        return qBound(0, leading_int_value(value), kMaxImageSide);
    };
    const int width = side("width");
    const int height = side("height");
    // The location is read before the placeholder is appended, so it is that character's own
    // index: after the text "ab" in a fresh string it is 2.
    const QString fileName = lastMatch(QStringLiteral(R"((?<=src=['"])[^'"]+)"), tag);
    m_images.append(QVariantMap { { QStringLiteral("width"), width }, { QStringLiteral("height"), height },
        { QStringLiteral("fileName"), fileName }, { QStringLiteral("location"), result.length() } });
    TextAttributes placeholder;
    placeholder.placeholder = QSize(width, height);
    if (isContainImage)
        placeholder.foreground = QColor(Qt::transparent);
    result.append(isContainImage ? QStringLiteral(".") : QStringLiteral(" "), placeholder);
}

AttributedString MarkupParser::attrStringFromMarkup(const QString &markup, bool isContainImage)
{
    AttributedString result;
    // Each match is a stretch of text plus the tag closing it, or the text left at the end.
    // Splitting at '<' puts the text in part 0 and the tag, without its '<', in part 1.
    const QRegularExpression pieces(QStringLiteral(R"((.*?)(<[^>]+>|\Z))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    auto it = pieces.globalMatch(markup);
    while (it.hasNext()) {
        const QStringList parts = it.next().captured(0).split(u'<');
        TextAttributes attributes;
        attributes.foreground = m_color;
        attributes.font = uiFont(m_font, kFontSize);
        attributes.strokeColor = m_strokeColor;
        attributes.strokeWidth = strokeWidth();
        // Unescaping waits until after the split, so a '<' produced here cannot be mistaken for
        // the start of a tag.
        result.append(escapedString(parts.value(0)), attributes);
        if (parts.size() < 2)
            continue;
        const QString &tag = parts.at(1);
        if (tag.startsWith(QLatin1String("font")))
            applyFontTag(tag);
        else if (tag.startsWith(QLatin1String("img")))
            appendImage(result, tag, isContainImage);
    }
    // One closing character is appended in every case, so even empty markup gives a non-empty
    // string. The dot is transparent because, unlike the space, it would show.
    TextAttributes end;
    if (isContainImage)
        end.foreground = QColor(Qt::transparent);
    result.append(isContainImage ? QStringLiteral(".") : QStringLiteral(" "), end);
    return result;
}
