/*
 * Supplies the four mark rules that the base applies in table order: bold, underline, monospace,
 * then colour. A mark needs no space around it, so "a_b_c" becomes "abc" with the b underlined,
 * and an empty pair such as "**" vanishes.
 */
#include "ui/TzASBasicMarkupParser.h"

TzASMarkupParserBase::TagTable TzASBasicMarkupParser::tagMappings() const
{
    using Match = QRegularExpressionMatch;
    return {
        { QStringLiteral(R"(\*(.*?)\*)"),
            styleGroup(1,
                [](AttributedString &c, const AttributedString &, const Match &) {
                    c.setTextBold(true, c.wholeRange());
                }) },
        { QStringLiteral(R"(_(.*?)_)"),
            styleGroup(1,
                [](AttributedString &c, const AttributedString &, const Match &) {
                    c.setTextUnderlineStyle(1, c.wholeRange());
                }) },
        { QStringLiteral(R"(`(.*?)`)"),
            styleGroup(1,
                [](AttributedString &c, const AttributedString &snapshot, const Match &m) {
                    // The size comes from the text as it stood before this pattern, at the first
                    // character inside the marks; without a font there, just the marks go.
                    if (const auto font = snapshot.fontAtIndex(int(m.capturedStart(1))))
                        c.setFontName(QStringLiteral("Courier"), uiFontSize(*font));
                }) },
        { QStringLiteral(R"(\{(.*?)\|(.*?)\})"),
            styleGroup(2,
                [](AttributedString &c, const AttributedString &, const Match &m) {
                    if (const auto color = colorFromMarkupText(m.captured(1)))
                        c.setTextColor(*color);
                }) },
    };
}
