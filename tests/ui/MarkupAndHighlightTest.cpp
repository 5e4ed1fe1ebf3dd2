/*
 * Follows text from its markup to the painted letters: parsers turn marks or tags into an
 * AttributedString, a TextFrame lays it out, and labels show it or colour the letters a search
 * matched. The parser tests read colour, font and weight at single positions of the text left
 * after the marks are removed. The label tests share a fixture that can install a theme with its
 * own highlight colour, which takes effect when a label's text is set again. The last test paints
 * a whole page and compares the ink of ranges of letters with the colours expected there.
 */
#include <gtest/gtest.h>

#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "support/LabelInk.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/CustomLabel.h"
#include "ui/ElidingLabel.h"
#include "ui/MarkupParser.h"
#include "ui/MutableColoredLabel.h"
#include "ui/TextFrame.h"
#include "ui/TextLayoutLabel.h"
#include "ui/ThemeConfigManager.h"
#include "ui/TzASBasicHTMLParser.h"
#include "ui/TzASBasicMarkupParser.h"

namespace {

// Parses one word inside a font tag and returns the colour of its first letter, or no value if the
// tag set none. The tag must vanish in both cases.
std::optional<QColor> htmlColor(const QString &colour)
{
    const auto text = TzASBasicHTMLParser().attributedStringByProcessingMarkupInString(
        QStringLiteral("<font color='%1'>word</font>").arg(colour));
    EXPECT_EQ(text->string(), "word") << colour.toStdString();
    return text->textColorAtIndex(0);
}

} // namespace

TEST(MarkupParsers, BasicMarksStyleTheirContentAndVanish)
{
    const TzASBasicMarkupParser parser;
    auto text = *parser.attributedStringByProcessingMarkupInString("a *bold* and _under_ and {red|hot} **!");
    EXPECT_EQ(text.string(), "a bold and under and hot !");
    // Positions count in the text without its marks: in "a bold" the b is at 2.
    EXPECT_TRUE(text.textIsBoldAtIndex(2));
    EXPECT_FALSE(text.textIsBoldAtIndex(0));
    EXPECT_TRUE(text.textIsUnderlinedAtIndex(int(text.string().indexOf("under"))));
    EXPECT_EQ(text.textColorAtIndex(int(text.string().indexOf("hot"))), QColor(Qt::red));
    EXPECT_FALSE(text.textIsBoldAtIndex(int(text.string().indexOf("!")))) << "an empty mark styles nothing";

    // Marks never span lines.
    EXPECT_EQ(parser.attributedStringByProcessingMarkupInString("*a\nb*")->string(), "*a\nb*");

    // The monospace mark takes the size of the font it replaces.
    AttributedString sized("x `code` y");
    sized.setFont(systemFont(15));
    // This form changes the string in place, so the font must be set before it: the mark reads the
    // size from there. In "x code y" the marked word starts at 2.
    parser.processMarkupInAttributedString(sized);
    EXPECT_EQ(sized.fontAtIndex(2)->family(), QFont("Courier").family());
    EXPECT_EQ(uiFontSize(*sized.fontAtIndex(2)), 15);

    // The base class has no marks of its own; asking it for them throws, so a parser has to supply
    // its own table.
    EXPECT_THROW(TzASMarkupParserBase().tagMappings(), std::logic_error);
}

TEST(MarkupParsers, ColourFormsAndNames)
{
    const QColor red = QColor::fromRgbF(1, 0, 0);
    struct Case
    {
        const char *text;
        std::optional<QColor> colour;
    };
    // With three or four digits each digit is a channel out of 15, with six or eight each pair is
    // one out of 255. So "#f008" has an opacity of 8/15 and "#ff000080" one of 128/255.
    const Case cases[] = {
        { "#f00", red },
        { "#ff0000", red },
        { "#f008", QColor::fromRgbF(1, 0, 0, 8 / 15.f) },
        { "#ff000080", QColor::fromRgbF(1, 0, 0, 128 / 255.f) },
        { "#ff00", QColor::fromRgbF(1, 1, 0, 0) }, // read as red, green, blue, opacity: invisible yellow
        { "#ff00000", std::nullopt }, // seven digits
        { "#f0", std::nullopt },
        { "#zzz", QColor::fromRgbF(0, 0, 0) }, // no digits read as 0
        { "red", red },
        { "Red", red },
        { "BLUE", QColor::fromRgbF(0, 0, 1) },
        { "clear", QColor::fromRgbF(0, 0, 0, 0) },
        { "darkGray", std::nullopt }, // lower-cased, it names no colour
        { "deleteEverything", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(colorFromMarkupText(c.text), c.colour) << c.text;

    EXPECT_EQ(htmlColor("#f00"), red);
    // The tag is still removed although its seven digits give no colour.
    EXPECT_EQ(htmlColor("#ff00000"), std::nullopt) << "an unreadable colour leaves the colour unchanged";

    const auto fonts = TzASBasicHTMLParser().attributedStringByProcessingMarkupInString(
        R"(<font name="Courier" size='13.6'>m</font> <b>b</b> <u>u</u> <B>x</B> <font name="a' size="1">z</font>)");
    EXPECT_EQ(fonts->string(), R"(m b u <B>x</B> <font name="a' size="1">z</font>)")
        << "capital tags and mismatched quotes stay as written";
    // A size of 13.6 comes out as 14; it is not cut to 13.
    EXPECT_EQ(uiFontSize(*fonts->fontAtIndex(0)), 14);
    EXPECT_TRUE(fonts->textIsBoldAtIndex(2));
    EXPECT_TRUE(fonts->textIsUnderlinedAtIndex(4));
}

TEST(MarkupParsers, MarkupParserPlacesImagesAndKeepsRunningState)
{
    MarkupParser parser;
    EXPECT_EQ(MarkupParser::escapedString("&lt;b&gt;"), "<;b>;");

    const AttributedString text = parser.attrStringFromMarkup(
        R"(Hi<img src="smile.png" width="20" height="10">word<IMG src='x'>)", true);
    // The picture leaves a "." at position 2, the location its entry names, and the dot is
    // transparent so that it does not show under the picture. The dot at 7 is transparent too but
    // has no entry.
    EXPECT_EQ(text.string(), "Hi.word.");
    ASSERT_EQ(parser.images().size(), 1) << "tags in capitals are dropped without effect";
    const QVariantMap entry = parser.images().front().toMap();
    EXPECT_EQ(entry.value("location").toInt(), 2);
    EXPECT_EQ(entry.value("fileName").toString(), "smile.png");
    EXPECT_EQ(text.textColorAtIndex(2), QColor(Qt::transparent));
    EXPECT_EQ(text.textColorAtIndex(7), QColor(Qt::transparent));
    EXPECT_EQ(uiFontSize(*text.fontAtIndex(0)), 24);

    // The placeholder is laid out as wide as the picture, its height above the baseline.
    const TextFrame frame(text, QRectF(0, 0, 400, 100));
    const TextRun *placeholder = nullptr;
    for (const TextRun &run : frame.lines().front().runs)
        if (run.range.contains(2))
            placeholder = &run;
    // Stops the test before a null pointer is read, in case no run holds the picture's position.
    ASSERT_TRUE(placeholder);
    EXPECT_NEAR(placeholder->width, 20, 0.5);
    EXPECT_EQ(placeholder->ascent, 10);
    EXPECT_EQ(placeholder->descent, 0);

    // Running state from font tags; colour names go through the fixed table only.
    const AttributedString styled = parser.attrStringFromMarkup(
        R"(<font color="red" strokeColor="blue" face="Serif">a</font>b<font color="quit" strokeColor="none">c)",
        false);
    // The markup has three letters; the parser ends the text with a space.
    EXPECT_EQ(styled.string(), "abc ");
    EXPECT_EQ(styled.textColorAtIndex(1), QColor::fromRgbF(1, 0, 0)) << "a closing tag changes nothing";
    EXPECT_EQ(styled.attributesAt(0).strokeWidth, -2.0f);
    EXPECT_EQ(styled.attributesAt(0).strokeColor, QColor::fromRgbF(0, 0, 1));
    EXPECT_EQ(styled.textColorAtIndex(2), QColor::fromRgbF(1, 0, 0)) << "an unknown name leaves the colour";
    // The stroke colour "none" switches the running stroke off for c, while the red fill, set by
    // the first tag, runs on.
    EXPECT_EQ(styled.attributesAt(2).strokeWidth, 0.0f);
    EXPECT_EQ(styled.fontAtIndex(1)->family(), QFont("Serif").family());
    EXPECT_EQ(parser.images().size(), 1) << "entries of later parses are appended";

    parser.attrStringFromMarkup(R"(<img src="a" width="999999" height="x">)", false);
    ASSERT_EQ(parser.images().size(), 2);
    // The oversized width is cut to the limit, and the height, which is no number, becomes 0.
    EXPECT_EQ(parser.images().at(1).toMap().value("width").toInt(), MarkupParser::kMaxImageSide);
    EXPECT_EQ(parser.images().at(1).toMap().value("height").toInt(), 0);
}

class HighlightLabels : public ::testing::Test
{
protected:
    void SetUp() override { UserInfoManager::sharedInstance()->saveName("13800000001", "x"); }

    // Makes pack 5 the user's theme. The folder name has to match the stored ID, and the file has
    // to be written before setThemeCfgColor is called to take the colour from it.
    void useThemeHighlight(const char *colour)
    {
        UserInfoManager::sharedInstance()->saveThemePackID("5");
        testutil::writeFile(user_caches_dir() + "/ThemePack_5/themecfg.txt",
            QStringLiteral(R"({"theme": {"t9_highlight_color": "%1"}})").arg(colour).toUtf8());
        ThemeConfigManager::sharedInstance()->setThemeCfgColor();
    }
    static QColor colourAt(CustomLabel &label, int index)
    {
        // A letter without a colour gives an invalid QColor, so the comparison fails instead of
        // the test throwing.
        return label.attributedText()->textColorAtIndex(index).value_or(QColor());
    }
};

TEST_F(HighlightLabels, KeywordColouringFollowsTheTheme)
{
    CustomLabel label;
    // The keyword matches whatever its case. It covers 0 to 4, position 5 is the space, and 10
    // begins the second "zhang".
    label.cnv_setUILabelText("Zhang San zhang", "ZHANG");
    EXPECT_EQ(colourAt(label, 0), CustomLabel::defaultKeyColor());
    EXPECT_EQ(colourAt(label, 4), CustomLabel::defaultKeyColor());
    EXPECT_EQ(colourAt(label, 5), QColor(Qt::black));
    EXPECT_EQ(colourAt(label, 10), QColor(Qt::black)) << "only the first occurrence";

    label.cnv_setUIlabelTextColor(QColor(Qt::gray), QColor(Qt::blue), std::nullopt);
    label.cnv_setUILabelText("abc", "b");
    EXPECT_EQ(colourAt(label, 1), QColor(Qt::blue));
    EXPECT_EQ(colourAt(label, 0), QColor(Qt::gray));

    useThemeHighlight("#ff8800");
    label.cnv_setUILabelText("abc", "b");
    EXPECT_EQ(colourAt(label, 1), QColor(0xff, 0x88, 0x00)) << "the theme wins over the caller's colour";

    UserInfoManager::sharedInstance()->saveThemePackID("0");
    label.cnv_setUILabelText("abc", "b");
    EXPECT_EQ(colourAt(label, 1), QColor(0xff, 0x88, 0x00))
        << "the stored colour stays when a theme gives none";

    // An empty keyword matches nothing, so the letter highlighted before goes back to the text
    // colour.
    label.cnv_setUILabelText("abc", "");
    EXPECT_EQ(colourAt(label, 1), QColor(Qt::gray));
    label.cnv_setUILabelText("", "a");
    EXPECT_EQ(label.attributedText()->string(), "");
}

// A match wider than its frame (a 20-digit number in a dial row) is shortened with "…" onto the one line
// the frame shows, keeping its colours: a number in its middle, so that two numbers that differ only at
// their end still look different; other text at its end. Laid out, nothing of what is shown is left out.
TEST_F(HighlightLabels, AMatchTooLongForItsFrameIsElidedOntoOneLineKeepingItsColours)
{
    const QFont font = systemFont(14);
    const QColor key(255, 102, 0);
    const struct
    {
        const char *text;
        bool elided;
        const char *starts;
        const char *ends;
        // The first three letters are matched unless a case gives its own list.
        QList<int> matched = { 0, 1, 2 };
    } cases[] = {
        { "19812345678901230001", true, "1981", "01" },
        { "19812345678901230002", true, "1981", "02" },
        { "13800138000", false, "13800138000", "13800138000" },
        { "ouyang yuanfang de mingzi chang de yi hang fang bu xia", true, "ouyang", "…" },
        // The letters typed light up one by one: the line is shaped in many runs.
        { "MingZiTeBieTeBieChangDeYiWeiYuanFangLaiDePengYou", true, "Ming", "…", { 0, 4, 6, 8, 12, 16, 21, 23 } },
    };
    QStringList shownNumbers;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const AttributedString match
            = CustomLabel::matchText(QString::fromUtf8(c.text), c.matched, QColor(Qt::gray), key, font);
        const Qt::TextElideMode mode = elided::modeFor(match.string());
        const AttributedString shown = elided::fitStyled(match, 130, mode);
        const QString ends = QString::fromUtf8(c.ends);
        EXPECT_EQ(shown.string().contains(QChar(0x2026)), c.elided) << shown.string().toStdString();
        EXPECT_TRUE(shown.string().startsWith(QString::fromUtf8(c.starts))) << shown.string().toStdString();
        EXPECT_TRUE(shown.string().endsWith(ends)) << shown.string().toStdString();
        // Measured with far more room than 130, so the text does not wrap and the result is its
        // true width on one line.
        EXPECT_LE(TextFrame::suggestFrameSize(shown, QSizeF(1000, 100), nullptr).width(), 130);
        EXPECT_EQ(shown.textColorAtIndex(0), key);
        // Position 3 is unmatched in all the cases and lies before the "…", so it must keep the
        // text colour.
        EXPECT_EQ(shown.textColorAtIndex(c.matched.contains(3) ? 5 : 3), QColor(Qt::gray));
        const TextFrame laidOut(shown, QRectF(0, 0, 130, 18));
        // In a frame one line high, a text that wrapped would lose its tail from the visible
        // range.
        EXPECT_EQ(laidOut.visibleStringRange(), shown.wholeRange());
        if (mode == Qt::ElideMiddle)
            shownNumbers << shown.string();
    }
    // The three digit-only texts are shortened in the middle, the one that fits among them. The
    // first two differ in their last digit alone, which must survive the shortening.
    EXPECT_EQ(shownNumbers.size(), 3);
    EXPECT_NE(shownNumbers.at(0), shownNumbers.at(1));

    // The label of an expanded row does the same at its width, and shows the whole again when wider.
    CustomLabel label;
    label.cnv_setUIlabelTextColor(QColor(Qt::gray), key, font);
    label.setElided(true);
    label.resize(130, 18);
    label.setVisible(true);
    label.cnv_setMultiUILabelText(QStringLiteral("19812345678901230001"), { 0, 1 });
    EXPECT_TRUE(label.attributedText()->string().contains(QChar(0x2026)));
    EXPECT_EQ(colourAt(label, 0), key);
    // The wider label must fit the full text again, not the shortened one, so it has to keep the
    // original beside what it shows.
    label.resize(300, 18);
    EXPECT_EQ(label.attributedText()->string(), QStringLiteral("19812345678901230001"));
}

TEST_F(HighlightLabels, MatchPositionsOutsideTheTextAreIgnored)
{
    CustomLabel label;
    // Only 0 and 2 are expected to light up in a text of three letters; 3 is the first position
    // past its end.
    label.cnv_setMultiUILabelText("abc", { 0, 2, -1, 3, 1000, "x" });
    EXPECT_EQ(colourAt(label, 0), CustomLabel::defaultKeyColor());
    EXPECT_EQ(colourAt(label, 1), QColor(Qt::black));
    EXPECT_EQ(colourAt(label, 2), CustomLabel::defaultKeyColor());
    EXPECT_EQ(label.attributedText()->length(), 3);
}

TEST_F(HighlightLabels, NoLinksAndTouchesPassThrough)
{
    CustomLabel label;
    label.resize(300, 30);
    // The text holds a phone number and a web address, which a label that detects links would make
    // clickable.
    label.cnv_setUILabelText("call 13800138000 or www.voxlin.example", "call");
    EXPECT_EQ(label.automaticallyAddLinksForType(), 0u);
    // The layout is brought up to date first, so that the hit tests below look at placed text.
    label.layoutTextIfNeeded();
    for (int x = 0; x < 300; x += 5)
        EXPECT_FALSE(label.hitTest(QPointF(x, 15))) << x;
}

TEST_F(HighlightLabels, LayoutLabelSpacingAndColouredLabel)
{
    TextLayoutLabel layout;
    layout.setFont(systemFont(14));
    layout.setText("one\ntwo");
    EXPECT_EQ(layout.linesSpacing(), 5);
    const auto gap = [&] {
        const TextFrame frame(layout.layoutText(), QRectF(0, 0, 200, 200));
        const auto &lines = frame.lines();
        // The y axis points up here: the bottom of the first line is its baseline minus the
        // descent, the top of the second its baseline plus the ascent. The difference is the empty
        // space between them.
        return (lines[0].origin.y() - lines[0].descent) - (lines[1].origin.y() + lines[1].ascent);
    };
    const qreal fiveApart = gap();
    layout.setLinesSpacing(12);
    // Line heights cancel out between the two measurements, which leaves 12 - 5 = 7.
    EXPECT_NEAR(gap() - fiveApart, 7, 0.01);

    MutableColoredLabel coloured;
    // Positions 2 and 3 are lit whatever the text says. "ab" ends before position 2 and must come
    // back whole.
    const AttributedString lit = coloured.illuminatedString("abcdef", systemFont(14));
    EXPECT_EQ(lit.textColorAtIndex(1), QColor(89, 89, 89));
    EXPECT_EQ(lit.textColorAtIndex(2), QColor(56, 180, 55));
    EXPECT_EQ(lit.textColorAtIndex(3), QColor(56, 180, 55));
    EXPECT_EQ(lit.textColorAtIndex(4), QColor(89, 89, 89));
    EXPECT_EQ(coloured.illuminatedString("ab", systemFont(14)).string(), "ab") << "short texts are safe";
}

// What a search matched is painted in the highlight colour and the rest in the text colour, letter by
// letter; colour marks paint their own words.
TEST_F(HighlightLabels, PaintMatchedLettersInTheHighlightColourAndTheRestInTheTextColour)
{
    QWidget page;
    page.resize(320, 120);
    page.setStyleSheet("background: white");
    auto *name = new CustomLabel(&page);
    name->setGeometry(15, 10, 290, 24);
    name->set_font(systemFont(17));
    name->cnv_setUILabelText("张三 Zhang San", "zhang");
    auto *number = new CustomLabel(&page);
    number->setGeometry(15, 38, 290, 22);
    // Positions count the spaces too: 4 and 5 are the two zeros after the first space.
    number->cnv_setMultiUILabelText("138 0013 8000", { 0, 1, 2, 4, 5 });
    auto *markup = new TzAttributedLabel(&page);
    markup->setGeometry(15, 66, 290, 50);
    AttributedString text("*免费* 通话, _不限时长_, {#2b8be6|蓝色} 与 {orange|橙色} 标记");
    text.setFont(systemFont(15));
    TzASBasicMarkupParser().processMarkupInAttributedString(text);
    markup->setAttributedText(text);
    EXPECT_TRUE(renderWidget(&page, "CustomLabel"));

    struct Case
    {
        TzAttributedLabel *label;
        TextRange range;
        QColor ink;
    };
    // Both colours are read from the label rather than written here, as a theme may replace the
    // highlight. If they were equal, the ink checks could not tell matched letters from the rest.
    const QColor key = *name->keyColor();
    const QColor plain = *name->strColor();
    ASSERT_NE(key, plain);
    // Looks a word up in the text after its marks were removed; the length is fixed at 2 because
    // the words asked for have two characters.
    const auto at = [&](const QString &word) { return TextRange { int(text.string().indexOf(word)), 2 }; };
    const Case cases[] = {
        { name, { 0, 2 }, plain }, // 张三
        { name, { 3, 5 }, key }, // Zhang
        { name, { 9, 3 }, plain }, // San
        { number, { 0, 3 }, key }, // 138
        { number, { 4, 2 }, key }, // 00
        { number, { 6, 2 }, plain }, // 13
        { number, { 9, 4 }, plain }, // 8000
        { markup, at("蓝色"), QColor("#2b8be6") },
        { markup, at("橙色"), QColor("orange") },
        { markup, at("标记"), QColor(Qt::black) },
    };
    for (const Case &c : cases) {
        const QImage image = paintedImage(c.label);
        // Looks at the ink of this range alone, so a colour that spilled over from neighbouring
        // letters shows up as a wrong one.
        const auto ink = inkOfRange(*c.label, image, c.range);
        EXPECT_TRUE(sameInk(ink, c.ink))
            << c.label->attributedText()->string().mid(c.range.location, c.range.length).toStdString()
            << " painted " << inkName(ink) << ", not " << c.ink.name().toStdString();
    }
}
