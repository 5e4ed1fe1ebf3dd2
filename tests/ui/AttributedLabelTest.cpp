/*
 * Exercises attributed strings and the label that draws them, from measuring and attribute runs
 * through link detection, taps and layout to painted pixels. Taps are judged by the log line
 * "openLink = 1", which LogCapture collects in a static list that each new capture empties.
 * LinkLabel supplies a label that is already laid out and turns a character index into a point, so
 * touches can be aimed at text without fixed pixel positions. Text, font and size are set first,
 * then links or layout are brought up to date, and only then are lines, records or pixels read.
 */
#include <gtest/gtest.h>

#include "support/LabelInk.h"
#include "support/Renders.h"
#include "ui/AttributedString.h"
#include "ui/TextFrame.h"
#include "ui/TzAttributedLabel.h"

namespace {

// Captures the log lines the label writes.
class LogCapture
{
public:
    // The list is emptied before the handler goes in, so messages from an earlier capture cannot
    // satisfy a later check. The previous handler is kept for the destructor to put back, which
    // means captures have to end in the reverse order of their start.
    LogCapture()
    {
        lines().clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { lines() << message; });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    // Static because a Qt message handler is a plain function pointer: the lambda may capture
    // nothing and can reach only storage that belongs to no object.
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler m_previous;
};

// Returns a preset answer and counts the questions, so a test can tell a refused link from a
// delegate that was never asked.
class Delegate : public TzAttributedLabelDelegate
{
public:
    // Stays empty until a test sets it, which makes "no answer" a third state besides yes and no.
    std::optional<bool> answer;
    int asked = 0;
    std::optional<bool> attributedLabelShouldFollowLink(
        TzAttributedLabel *, const TextCheckingResult &) override
    {
        ++asked;
        return answer;
    }
};

// A label on a 320-wide line with one web link in its text.
struct LinkLabel
{
    // The layout is forced here because pointAt reads the text frame's first line straight away.
    // The size must agree with the 320 by 60 rectangle that pointAt flips in.
    LinkLabel()
    {
        label.resize(320, 60);
        label.setText("see www.voxlin.example now");
        label.layoutTextIfNeeded();
    }
    // The point at the middle of a character of the first line.
    QPointF pointAt(int index) const
    {
        const TextLine &line = label.textFrame()->lines().front();
        for (const TextRun &run : line.runs) {
            if (run.range.contains(index)) {
                // Line origins count upwards from the bottom while touch points count downwards
                // from the top, so the line's box is flipped within the label's bounds before use.
                const QRectF r
                    = flippedRectInBounds(lineBoundsRect(line, line.origin), QRectF(0, 0, 320, 60));
                const qreal perChar = run.width / run.range.length;
                return { r.left() + run.offset + perChar * (index - run.range.location + 0.5),
                    r.center().y() };
            }
        }
        return {};
    }
    TzAttributedLabel label;
};

} // namespace

TEST(AttributedString, MeasuringRoundsUpAndReportsTheFittingCharacters)
{
    EXPECT_EQ(AttributedString::roundedUpSize(QSizeF(40.3, 14.6)), QSize(41, 15));
    // Each side is at least 1, so a zero size becomes 1 by 1, and an empty string measures the
    // same.
    EXPECT_EQ(AttributedString::roundedUpSize(QSizeF(0, 0)), QSize(1, 1));
    EXPECT_EQ(AttributedString().sizeConstrainedToSize(QSizeF(100, 100)), QSize(1, 1));

    AttributedString text("one two three four five six seven eight nine ten");
    text.setFont(systemFont(16));
    text.setTextAlignment(kTextAlignLeft, kLineBreakWordWrap);
    TextRange fit;
    // With 2000 points of width the text stays on one line; its height is the yardstick for the
    // two checks that follow.
    const QSize oneLine = text.sizeConstrainedToSize(QSizeF(2000, 2000), &fit);
    EXPECT_EQ(fit, text.wholeRange());
    const QSize wrapped = text.sizeConstrainedToSize(QSizeF(120, 2000), &fit);
    // The extra point allows for rounding up, as a width just under the limit or at it may gain a
    // fraction.
    EXPECT_LE(wrapped.width(), 121);
    EXPECT_GT(wrapped.height(), 2 * oneLine.height()) << "wrapped lines are 5 points apart";
    // The height now admits a single line, so the reported range has to stop before the end of the
    // text although the width is unchanged.
    text.sizeConstrainedToSize(QSizeF(120, oneLine.height()), &fit);
    EXPECT_GT(fit.length, 0);
    EXPECT_LT(fit.length, text.length()) << "only the first line fits";
}

TEST(AttributedString, ReadersAndSettersKeepTheAttributeValues)
{
    AttributedString text("abcdef");
    EXPECT_EQ(text.textAlignmentAtIndex(0), kTextAlignNatural);
    EXPECT_EQ(text.lineBreakModeAtIndex(0), kLineBreakWordWrap);
    EXPECT_FALSE(text.textColorAtIndex(0).has_value());

    // 256 has its low eight bits clear. The value is stored and read back whole, yet it does not
    // count as an underline.
    text.setTextUnderlineStyle(256, { 0, 2 });
    EXPECT_FALSE(text.textIsUnderlinedAtIndex(0)) << "only the low eight bits call for a line";
    EXPECT_EQ(text.textUnderlineStyleAtIndex(1), 256u);
    text.setTextIsUnderlined(true, { 2, 2 });
    TextRange run;
    // Asking at index 3 reports the stretch from its start at 2, not from the index asked about.
    EXPECT_TRUE(text.textIsUnderlinedAtIndex(3, &run));
    EXPECT_EQ(run, (TextRange { 2, 2 }));

    // A stretch without a font becomes the bold form of the label font.
    text.setTextBold(true, { 1, 3 });
    EXPECT_TRUE(text.textIsBoldAtIndex(2, &run));
    EXPECT_EQ(run, (TextRange { 1, 3 }));
    EXPECT_FALSE(text.textIsBoldAtIndex(0));

    // No range is passed, so the style must reach all six characters; the line spacing of 5 has to
    // survive the change of alignment and break mode.
    text.setTextAlignment(kTextAlignCenter, kLineBreakCharWrap);
    for (int i = 0; i < text.length(); ++i) {
        EXPECT_EQ(text.paragraphStyleAtIndex(i)->lineSpacing, 5.0f);
        EXPECT_EQ(text.textAlignmentAtIndex(i), kTextAlignCenter);
        EXPECT_EQ(text.lineBreakModeAtIndex(i), kLineBreakCharWrap);
    }
    // Ranges past the end are cut to the text.
    text.setTextColor(Qt::red, { 4, 100 });
    // Starting at 4 in a text of six characters, the length of 100 shrinks to 2, so index 5 is the
    // last one coloured.
    EXPECT_EQ(text.textColorAtIndex(5), QColor(Qt::red));
}

TEST(AttributedString, CodeMappingsAndExtendedUrls)
{
    // Values 1 and 2 trade places between the two numberings, while 7 and -1, which lie outside
    // the table, fall back to 4.
    const std::pair<int, int> alignments[]
        = { { 0, 0 }, { 1, 2 }, { 2, 1 }, { 3, 3 }, { 4, 4 }, { 7, 4 }, { -1, 4 } };
    for (auto [label, engine] : alignments)
        EXPECT_EQ(textAlignmentForCoreText(label), engine) << label;
    // Unknown break modes fall back to 0, unlike unknown alignments.
    const std::pair<int, int> breaks[] = { { 0, 0 }, { 1, 1 }, { 4, 4 }, { 5, 5 }, { 9, 0 }, { -2, 0 } };
    for (auto [label, engine] : breaks)
        EXPECT_EQ(lineBreakModeForCoreText(label), engine) << label;

    TextCheckingResult phone;
    phone.kind = TextCheckingResult::PhoneNumber;
    phone.phoneNumber = "138 0013 8000";
    // The spaces inside the number are dropped when the tel address is built.
    EXPECT_EQ(phone.extendedURL().toString(), "tel:13800138000");
    TextCheckingResult link;
    link.url = QUrl("http://voxlin.example/a");
    EXPECT_EQ(link.extendedURL(), link.url);
}

TEST(TzAttributedLabel, SetTextCleansLineEndsAndDefaultsDetectLinks)
{
    TzAttributedLabel label;
    label.setText("\r\n  hello\r\nworld \n");
    // Surrounding blanks and line ends are trimmed, and the inner carriage return and line feed
    // pair becomes a single line feed.
    EXPECT_EQ(label.text(), "hello\nworld");
    EXPECT_EQ(label.automaticallyAddLinksForType(), 2080u);
    // The switch is static and shared by all labels, so it is turned back on below to leave later
    // tests unaffected. A new label made while it is off loses the 2048 part of 2080 and keeps 32.
    TzAttributedLabel::setPlatformCanOpenTelUrls(false);
    EXPECT_EQ(TzAttributedLabel().automaticallyAddLinksForType(), 32u);
    TzAttributedLabel::setPlatformCanOpenTelUrls(true);

    label.setUnderlineLinks(true);
    // 196609 is 196608 + 1. Switching underlines off takes away the 1 and must leave the higher
    // bits alone.
    label.setLinkUnderlineStyle(196609);
    label.setUnderlineLinks(false);
    EXPECT_EQ(label.linkUnderlineStyle(), 196608u) << "bold links without an underline";
}

TEST(TzAttributedLabel, DetectedLinksAreStyledAndFoundByIndex)
{
    TzAttributedLabel label;
    label.setText("call 138 0013 8000 or visit https://voxlin.example/x.");
    label.recomputeLinksInTextIfNeeded();
    const AttributedString &drawn = *label.attributedTextWithLinks();
    const int web = int(drawn.string().indexOf("https"));
    EXPECT_EQ(drawn.textColorAtIndex(web), QColor(0, 0, 255));
    EXPECT_TRUE(drawn.textIsUnderlinedAtIndex(web));
    const auto link = label.linkAtCharacterIndex(web + 3);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->url.toString(), "https://voxlin.example/x")
        << "the full stop ends the sentence, not the link";
    // "call " takes indexes 0 to 4, so 6 is the second digit of the number and 0 lies before it.
    const auto phone = label.linkAtCharacterIndex(6);
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->kind, TextCheckingResult::PhoneNumber);
    EXPECT_EQ(phone->extendedURL().toString(), "tel:13800138000");
    EXPECT_FALSE(label.linkAtCharacterIndex(0));

    // Detected links are asked before the owner's links.
    label.setText("ab www.voxlin.example");
    // The owner's link covers 0 to 3 and the detected one starts at 3. Index 3 therefore belongs
    // to both and shows which wins, while index 1 belongs to the owner's link alone.
    label.addCustomLink(QUrl("http://custom.example"), { 0, 4 });
    EXPECT_EQ(label.linkAtCharacterIndex(3)->url.host(), "www.voxlin.example");
    EXPECT_EQ(label.linkAtCharacterIndex(1)->url.host(), "custom.example");

    // A new text drops the owner's links; a new font keeps them.
    label.setFont(systemFont(20));
    EXPECT_TRUE(label.linkAtCharacterIndex(1));
    label.setAttributedText(AttributedString("ab www.voxlin.example"));
    EXPECT_FALSE(label.linkAtCharacterIndex(1));
}

TEST(TzAttributedLabel, TapsOnLinksWithinTheTenPointTolerance)
{
    LinkLabel l;
    // "see www.voxlin.example now": the link covers characters 4 to 21.
    ASSERT_TRUE(l.label.linkAtPoint(l.pointAt(6)));
    EXPECT_FALSE(l.label.linkAtPoint(l.pointAt(1)));
    EXPECT_FALSE(l.label.linkAtPoint(QPointF(l.pointAt(6).x(), 58)))
        << "below the line and its 5-point margin";

    struct Case
    {
        int startChar;
        QPointF move;
        bool counts;
        const char *what;
    };
    // Character 21 is the link's last, so a move to the right leaves the link. Moving 9.9 on both
    // axes covers about 14 points diagonally and still counts, so each axis is compared with 10 on
    // its own, and exactly 10 is already too far.
    const Case cases[] = {
        { 6, { 0, 0 }, true, "lift-off where it started" },
        { 21, { 9.9, 9.9 }, true, "moved 9.9 and 9.9, lifted off outside the link" },
        { 21, { 10, 0 }, false, "moved 10, lifted off outside the link" },
        { 21, { 10, 10 }, false, "moved 10 and 10, lifted off outside the link" },
        { 1, { 0, 0 }, false, "started outside any link" },
    };
    for (const Case &c : cases) {
        // A new label for each case keeps a link pressed in one case from influencing the next.
        LinkLabel fresh;
        const QPointF start = fresh.pointAt(c.startChar);
        const QPointF end = start + c.move;
        if (c.move != QPointF(0, 0)) {
            // The lift-off must miss the link, or the tap could count for landing on it and the
            // tolerance would go untested.
            ASSERT_FALSE(fresh.label.linkAtPoint(end)) << c.what;
        }
        LogCapture log;
        fresh.label.touchesBegan(start);
        fresh.label.touchesEnded(end);
        EXPECT_EQ(LogCapture::lines().contains("openLink = 1"), c.counts) << c.what;
    }
}

TEST(TzAttributedLabel, TheDelegateDecidesAndNothingIsOpened)
{
    LinkLabel l;
    Delegate delegate;
    delegate.answer = false;
    l.label.setDelegate(&delegate);
    {
        // The inner scope ends this capture, and restores the handler, before the second one
        // starts.
        LogCapture log;
        l.label.touchesBegan(l.pointAt(6));
        l.label.touchesEnded(l.pointAt(6));
        // Press and release together ask once.
        EXPECT_EQ(delegate.asked, 1);
        EXPECT_FALSE(LogCapture::lines().contains("openLink = 1"));
    }
    delegate.answer = true;
    LogCapture log;
    l.label.touchesBegan(l.pointAt(6));
    l.label.touchesEnded(l.pointAt(6));
    EXPECT_TRUE(LogCapture::lines().contains("openLink = 1"));
    // Lifting off clears the pressed link even when it was followed.
    EXPECT_FALSE(l.label.activeLink());
}

TEST(TzAttributedLabel, TouchesOutsideLinksReachTheViewBehind)
{
    QWidget cell;
    cell.resize(320, 60);
    LinkLabel l;
    // The label is declared after its parent, so it is destroyed first and detaches itself;
    // otherwise the parent would try to delete an object that lives on the stack.
    l.label.setParent(&cell);
    EXPECT_FALSE(l.label.hitTest(l.pointAt(1)));
    EXPECT_TRUE(l.label.hitTest(l.pointAt(6)));
    // Passing touches through is the default, as the checks above hold without setting it.
    l.label.setOnlyCatchTouchesOnLinks(false);
    EXPECT_TRUE(l.label.hitTest(l.pointAt(1)));
}

TEST(TzAttributedLabel, ExtendBottomToFitGrowsTheDrawingRectangle)
{
    TzAttributedLabel label;
    label.resize(200, 100);
    label.setText("short");
    label.setExtendBottomToFit(true);
    label.layoutTextIfNeeded();
    // Short text needs no growth beyond the fixed 10. The rectangle counts upwards, so extending
    // the bottom moves y to -10 while the top edge stays at 100.
    EXPECT_EQ(label.drawingRect(), QRectF(0, -10, 200, 110));

    // A text taller than the bounds: the rectangle grows by the whole excess (rounded up) plus 10.
    label.resize(200, 20);
    label.setText("one\ntwo\nthree\nfour");
    label.layoutTextIfNeeded();
    // The height limit of 1e9 is out of reach, so the result is what the text really needs.
    const qreal needed
        = TextFrame::suggestFrameSize(*label.attributedTextWithLinks(), QSizeF(200, 1e9), nullptr).height();
    // If 92.4 were needed, the excess of 72.4 would round up to 73 and the height would be 20 + 73
    // + 10 = 103.
    EXPECT_DOUBLE_EQ(label.drawingRect().height(), 20 + std::ceil(needed - 20) + 10);
    EXPECT_EQ(label.textFrame()->lines().size(), 4u) << "every line fits in the grown rectangle";
}

TEST(TzAttributedLabel, ImagePlacementRecordsDescribeTheCurrentLayoutOnly)
{
    TzAttributedLabel label;
    label.resize(300, 40);
    AttributedString text("0123456789");
    text.setFont(systemFont(16));
    label.setAttString(text,
        { QVariantMap { { "location", 5 }, { "fileName", "smile.png" } },
            QVariantMap { { "location", 50 }, { "fileName", "beyond.png" } } });
    label.layoutTextIfNeeded();
    ASSERT_EQ(label.imageInfoArr().size(), 1) << "an entry beyond the text gives no record";
    // A copy, because it is compared after further layouts have rebuilt the records.
    const QStringList record = label.imageInfoArr().front();
    EXPECT_EQ(record.at(0), "smile.png");

    const TextLine &line = label.textFrame()->lines().front();
    const TextRun *run = nullptr;
    for (const TextRun &r : line.runs)
        if (r.range.contains(5))
            run = &r;
    ASSERT_TRUE(run);
    // The origin lies on the baseline and y counts upwards, so the box starts one descent below it
    // and is ascent plus descent high.
    const QRectF placed(line.origin.x() + run->offset, line.origin.y() - run->descent, run->width,
        run->ascent + run->descent);
    EXPECT_EQ(record.at(1), stringFromRect(placed));
    // The same box counted from the top of the 40-high label: a box at y 20 with height 16 would
    // move to 40 - 20 - 16 = 4.
    EXPECT_EQ(record.at(2),
        stringFromRect(
            QRectF(placed.x(), 40 - placed.y() - placed.height(), placed.width(), placed.height())));

    // Every redraw request lays the text out again; the records do not pile up.
    for (int i = 0; i < 5; ++i) {
        label.setNeedsDisplay();
        label.layoutTextIfNeeded();
    }
    ASSERT_EQ(label.imageInfoArr().size(), 1);
    EXPECT_EQ(label.imageInfoArr().front(), record);
}

// The pressed link is painted over in the highlight colour, exactly where its characters are and
// nowhere else, its glyphs keep the link colour, and the text's last line is drawn, not cut.
TEST(TzAttributedLabel, PaintsTheActiveLinkHighlightOnlyBehindItAndDrawsTheLastLine)
{
    QWidget page;
    page.resize(320, 150);
    page.setStyleSheet("background: white");
    auto *label = new TzAttributedLabel(&page);
    label->setGeometry(10, 10, 300, 130);
    label->setFont(systemFont(16));
    // Pixels are matched against this colour exactly, so it has to differ from the white page and
    // from the text and link colours.
    const QColor highlight(255, 220, 0);
    label->setHighlightedLinkColor(highlight);
    label->setText("拨打 138 0013 8000 或访问 https://voxlin.example/help 了解免费通话。\nA second line.");
    label->recomputeLinksInTextIfNeeded();
    label->layoutTextIfNeeded();
    const int web = int(label->text().indexOf("https"));
    const auto link = label->linkAtCharacterIndex(web);
    ASSERT_TRUE(link);
    // Sets the pressed state directly, with no touch involved; the link must have been detected
    // before it can be looked up and passed in.
    label->setActiveLink(link);
    page.show();
    EXPECT_TRUE(renderWidget(&page, "TzAttributedLabel"));

    const QImage image = paintedImage(label);
    // Two bounding boxes grow pixel by pixel: one around pixels in the exact highlight colour, the
    // other around pixels that the label maps to a character of the link.
    QRect painted;
    QRect linkChars;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == highlight)
                painted |= QRect(x, y, 1, 1);
            // Half a pixel is added so that the middle of the pixel is tested, not its corner.
            const auto at = characterAt(*label, QPointF(x + 0.5, y + 0.5));
            if (at && link->range.contains(*at))
                linkChars |= QRect(x, y, 1, 1);
        }
    ASSERT_FALSE(linkChars.isEmpty());
    ASSERT_FALSE(painted.isEmpty()) << "no highlight painted";
    // The highlight is the link's box grown by a pixel at most on each side (rounded outwards).
    EXPECT_TRUE(linkChars.adjusted(-3, -3, 3, 3).contains(painted)) << "highlight spills out of the link";
    // The reverse containment, with a tighter margin: the highlight may fall short of the
    // characters by one pixel at most.
    EXPECT_TRUE(painted.adjusted(-1, -1, 1, 1).contains(linkChars)) << "highlight misses part of the link";
    // The highlight is passed along because it, and not the white page, lies behind these glyphs.
    const auto linkInk = inkOfRange(*label, image, link->range, highlight);
    EXPECT_TRUE(sameInk(linkInk, label->linkColor())) << "the link: " << inkName(linkInk);

    const QString last = "A second line.";
    const TextRange lastLine { int(label->text().indexOf(last)), int(last.size()) };
    const auto ink = inkOfRange(*label, image, lastLine);
    EXPECT_TRUE(sameInk(ink, label->textColor())) << "the last line: " << inkName(ink);
    // The visible range ends where the text ends, so no characters were left out of the frame.
    EXPECT_EQ(label->textFrame()->visibleStringRange().end(), label->text().size()) << "the text is cut";
}
