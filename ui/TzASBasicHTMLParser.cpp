/*
 * Supplies the four tag rules that the base applies in table order, bold first and colour last,
 * each working on text the earlier rules have already stripped and styled.
 */
#include "ui/TzASBasicHTMLParser.h"

TzASMarkupParserBase::TagTable TzASBasicHTMLParser::tagMappings() const
{
    using Match = QRegularExpressionMatch;
    return {
        { QStringLiteral(R"(<b>(.*?)</b>)"),
            styleGroup(1,
                [](AttributedString &c, const AttributedString &, const Match &) {
                    c.setTextBold(true, c.wholeRange());
                }) },
        { QStringLiteral(R"(<u>(.*?)</u>)"),
            styleGroup(1,
                [](AttributedString &c, const AttributedString &, const Match &) {
                    c.setTextUnderlineStyle(1, c.wholeRange());
                }) },
        { QStringLiteral(R"(<font name=(['"])(.*?)\1 size=(['"])(.*?)\3>(.*?)</font>)"),
            styleGroup(5,
                [](AttributedString &c, const AttributedString &, const Match &m) {
                    // Groups 1 and 3 catch the opening quotes so that \1 and \3 demand the same
                    // closing ones; hence the name is group 2, the size 4 and the content 5.
                    c.setFontName(m.captured(2), m.captured(4).toDouble());
                }) },
        { QStringLiteral(R"(<font color=(['"])(.*?)\1>(.*?)</font>)"),
            styleGroup(3,
                [](AttributedString &c, const AttributedString &, const Match &m) {
                    // An unknown colour still loses its tags; the text keeps the colour it had.
                    if (const auto color = colorFromMarkupText(m.captured(2)))
                        c.setTextColor(*color);
                }) },
    };
}
