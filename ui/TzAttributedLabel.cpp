/*
 * Draws styled text with tappable links and records where embedded images fall. Three stages build
 * on one another: m_attributedText is the text as set, m_attributedTextWithLinks is a copy with
 * link styles, and m_textFrame is that copy laid out for the widget's size. Setters mark the
 * stages stale, and painting or a touch rebuilds them on demand, links before frame. A press looks
 * up the link under it through the frame, and the release reports it to the delegate. The layout
 * uses y upwards, the widget y downwards, so rectangles are flipped between the two.
 */
#include "ui/TzAttributedLabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include <cmath>
#include <limits>

#include "ui/LinkDetector.h"
#include "ui/TextFrame.h"

namespace {

// Read when a label is created, so a change does not reach labels that already exist.
bool g_canOpenTelUrls = true;
bool g_deprecationWarned = false;

constexpr auto kLineCountPage = "https://developer.apple.com/documentation/coretext";
// Added above and below a line when looking for a link, not at its sides.
constexpr qreal kLinkSlop = 5.0;
constexpr int kTapTolerance = 10;

} // namespace

std::optional<bool> TzAttributedLabelDelegate::attributedLabelShouldFollowLink(
    TzAttributedLabel *, const TextCheckingResult &)
{
    return std::nullopt;
}

std::optional<QColor> TzAttributedLabelDelegate::attributedLabelColorForLink(
    TzAttributedLabel *, const TextCheckingResult &, quint32 *)
{
    return std::nullopt;
}

void TzAttributedLabel::setPlatformCanOpenTelUrls(bool can)
{
    g_canOpenTelUrls = can;
}

TzAttributedLabel::TzAttributedLabel(QWidget *parent)
    : QWidget(parent)
{
    commonInit();
}

TzAttributedLabel::~TzAttributedLabel() = default;

void TzAttributedLabel::commonInit()
{
    m_linkColor = QColor(0, 0, 255);
    m_highlightedLinkColor = QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.3f);
    m_linkUnderlineStyle = 1;
    setAutomaticallyAddLinksForType(TextCheckingResult::Link);
    // The second call repeats the kinds set so far, because the setter replaces the mask instead
    // of adding to it.
    if (g_canOpenTelUrls)
        setAutomaticallyAddLinksForType(m_automaticallyAddLinksForType | TextCheckingResult::PhoneNumber);
    m_onlyCatchTouchesOnLinks = true;
    QWidget::setFont(systemFont(17));
    m_imageInfoArr.clear();
    resetAttributedText();
}

// --- plain label ---

void TzAttributedLabel::setText(const QString &text)
{
    // Line ends become "\n" and outer white space goes before the text is stored, so custom link
    // ranges must count from the cleaned text. Custom links are dropped here and have to be added
    // again.
    QString cleaned = text;
    cleaned.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_text = cleaned.trimmed();
    resetAttributedText();
}

void TzAttributedLabel::setFont(const QFont &font)
{
    // The attributed text carries its own font, so it is changed along with the widget's, which
    // the next setText() will use.
    if (m_attributedText) {
        m_attributedText->setFont(font);
        setNeedsRecomputeLinksInText();
    }
    QWidget::setFont(font);
}

void TzAttributedLabel::setTextColor(const QColor &color)
{
    if (m_attributedText) {
        m_attributedText->setTextColor(color);
        setNeedsRecomputeLinksInText();
    }
    m_textColor = color;
    setNeedsDisplay();
}

void TzAttributedLabel::setTextAlignment(int labelAlignment)
{
    if (m_attributedText) {
        // Alignment and line break mode are written together, so this passes the stored mode;
        // setLineBreakMode() passes the stored alignment likewise.
        m_attributedText->setTextAlignment(
            textAlignmentForCoreText(labelAlignment), lineBreakModeForCoreText(m_lineBreakMode));
        setNeedsRecomputeLinksInText();
    }
    m_textAlignment = labelAlignment;
    setNeedsDisplay();
}

void TzAttributedLabel::setLineBreakMode(int labelLineBreakMode)
{
    if (m_attributedText) {
        m_attributedText->setTextAlignment(
            textAlignmentForCoreText(m_textAlignment), lineBreakModeForCoreText(labelLineBreakMode));
        setNeedsRecomputeLinksInText();
    }
    m_lineBreakMode = labelLineBreakMode;
    setNeedsDisplay();
    warnAboutKnownIssuesCheckLineBreakModeFromXIB(false);
}

void TzAttributedLabel::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void TzAttributedLabel::setHighlightedTextColor(const QColor &color)
{
    m_highlightedTextColor = color;
    setNeedsDisplay();
}

void TzAttributedLabel::setShadow(const QColor &color, const QPointF &offset)
{
    // An invalid colour means no shadow.
    m_shadowColor = color;
    m_shadowOffset = offset;
    setNeedsDisplay();
}

void TzAttributedLabel::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    m_adjustsFontSizeToFitWidth = adjusts;
    warnAboutKnownIssuesCheckAdjustsFontSizeToFitWidthFromXIB(false);
}

void TzAttributedLabel::setNumberOfLines(int lines)
{
    // The number is not stored; a positive one just logs the warning.
    if (lines > 0) {
        qWarning().noquote() << QStringLiteral(
                                    "[TzAttributedLabel] Warning: the \"numberOfLines\" property is not yet "
                                    "supported by CoreText. It will be ignored by TzAttributedLabel. See ")
                + QString::fromLatin1(kLineCountPage);
        qWarning().noquote() << QStringLiteral(
            "  (To avoid this warning, set the numberOfLines property to 0)");
    }
}

void TzAttributedLabel::setNeedsDisplay()
{
    // Fonts, colours and the path are fixed in the frame when it is built, so a change to them
    // needs a new one. A bare update() repaints with the frame that is there, which is enough for
    // the link highlight.
    resetTextFrame();
    update();
}

void TzAttributedLabel::warnAboutKnownIssuesCheckLineBreakModeFromXIB(bool fromInterfaceFile)
{
    if (fromInterfaceFile && m_lineBreakMode >= 3 && m_lineBreakMode <= 5)
        qWarning().noquote() << QStringLiteral("  (To avoid this warning, change this property in your XIB "
                                               "file to another lineBreakMode value)");
}

void TzAttributedLabel::warnAboutKnownIssuesCheckAdjustsFontSizeToFitWidthFromXIB(bool fromInterfaceFile)
{
    if (!m_adjustsFontSizeToFitWidth)
        return;
    qWarning().noquote() << QStringLiteral(
        "[TzAttributedLabel] Warning: the \"adjustsFontSizeToFitWidth\" property is "
        "not supported by CoreText. It will be ignored by TzAttributedLabel.");
    if (fromInterfaceFile)
        qWarning().noquote() << QStringLiteral(
            "  (To avoid this warning, uncheck the 'Autoshrink' property in your XIB file)");
}

// --- links ---

void TzAttributedLabel::addCustomLink(const QUrl &url, TextRange range)
{
    // The range counts characters in the current attributed text. Custom links are styled after
    // detected ones and so win where styles clash, but linkAtCharacterIndex() asks the detected
    // links first.
    TextCheckingResult link;
    link.kind = TextCheckingResult::Link;
    link.url = url;
    link.range = range;
    m_customLinks.push_back(link);
    setNeedsRecomputeLinksInText();
    setNeedsDisplay();
}

void TzAttributedLabel::removeAllCustomLinks()
{
    m_customLinks.clear();
    setNeedsDisplay();
}

void TzAttributedLabel::setNeedsRecomputeLinksInText()
{
    // Just a flag: setters can be called in a row and the links are styled once, at the next
    // layout or measurement.
    m_needsRecomputeLinksInText = true;
    setNeedsDisplay();
}

void TzAttributedLabel::applyLinkStyle(AttributedString &text, const TextCheckingResult &link)
{
    quint32 style = m_linkUnderlineStyle;
    std::optional<QColor> color = m_linkColor;
    // The delegate can change the label's style through the pointer. Its colour answer replaces
    // the label's even when empty, which leaves the text colour alone.
    if (m_delegate && m_delegate->answersColorForLink())
        color = m_delegate->attributedLabelColorForLink(this, link, &style);
    if (color)
        text.setTextColor(*color, link.range);
    if (style & 0xffff)
        text.setTextUnderlineStyle(style, link.range);
    // Bits 16 and 17 carry the weight: 0 leaves it, 3 makes the link bold, 1 or 2 make it not
    // bold. With 0x30001 the link is underlined in style 1 and bold.
    const quint32 boldBits = (style >> 16) & 0x3;
    if (boldBits)
        text.setTextBold(boldBits == 0x3, link.range);
}

void TzAttributedLabel::recomputeLinksInTextIfNeeded()
{
    if (!m_needsRecomputeLinksInText)
        return;
    m_needsRecomputeLinksInText = false;
    if (m_attributedText && (m_automaticallyAddLinksForType != 0 || !m_customLinks.empty())) {
        // Links are styled on a fresh copy, so m_attributedText stays free of them and old link
        // styles do not pile up.
        AttributedString styled = *m_attributedText;
        if (!g_deprecationWarned) {
            g_deprecationWarned = true;
            if (m_delegate && m_delegate->answersDeprecatedColorForLink())
                qWarning().noquote() << QStringLiteral(
                    "[TzAttributedLabel] Warning: \"-colorForLink:underlineStyle:\" delegate method is "
                    "deprecated and "
                    "has been replacedby \"-attributedLabel:colorForLink:underlineStyle:\" to be more "
                    "compliant with "
                    "naming conventions.");
        }
        if (m_automaticallyAddLinksForType != 0 && m_linksDetector) {
            for (const TextCheckingResult &link : m_linksDetector->matches(styled.string()))
                applyLinkStyle(styled, link);
        }
        for (const TextCheckingResult &link : m_customLinks)
            applyLinkStyle(styled, link);
        m_attributedTextWithLinks = styled;
        // This drops the frame, so links must be styled before a new one is built, as
        // layoutTextIfNeeded() does.
        setNeedsDisplay();
    } else {
        m_attributedTextWithLinks = m_attributedText;
    }
}

std::optional<TextCheckingResult> TzAttributedLabel::linkAtCharacterIndex(int index) const
{
    if (m_attributedText && m_automaticallyAddLinksForType != 0 && m_linksDetector) {
        for (const TextCheckingResult &link : m_linksDetector->matches(m_attributedText->string())) {
            if (link.range.contains(index))
                return link;
        }
    }
    for (const TextCheckingResult &link : m_customLinks) {
        if (link.range.contains(index))
            return link;
    }
    return std::nullopt;
}

QRectF TzAttributedLabel::uiRectFromEngine(const QRectF &rect) const
{
    return flippedRectInBounds(rect, QRectF(0, 0, width(), height()));
}

std::optional<TextCheckingResult> TzAttributedLabel::linkAtPoint(const QPointF &point) const
{
    // Without a frame there is nothing to search, so the touch and press handlers lay out the text
    // first.
    if (!m_textFrame)
        return std::nullopt;
    const QRectF uiDrawing = uiRectFromEngine(m_drawingRect);
    if (!uiDrawing.adjusted(0, -kLinkSlop, 0, kLinkSlop).contains(point))
        return std::nullopt;
    // Lines grown by the slop can overlap, so a point may lie in two of them; a line with no link
    // at the point passes the search on to the next.
    for (const TextLine &line : m_textFrame->lines()) {
        QRectF lineRect = flippedRectInBounds(lineBoundsRect(line, line.origin), uiDrawing);
        lineRect.adjust(0, -kLinkSlop, 0, kLinkSlop);
        if (!lineRect.contains(point))
            continue;
        // The index lookup measures x from the line origin, so the line's left edge is taken off.
        const int index = m_textFrame->characterIndexForPosition(line, point.x() - lineRect.left());
        if (auto link = linkAtCharacterIndex(index))
            return link;
    }
    return std::nullopt;
}

bool TzAttributedLabel::hitTest(const QPointF &point) const
{
    if (!rect().contains(point.toPoint()))
        return false;
    return !m_onlyCatchTouchesOnLinks || linkAtPoint(point).has_value();
}

void TzAttributedLabel::touchesBegan(const QPointF &point)
{
    layoutTextIfNeeded();
    m_activeLink = linkAtPoint(point);
    m_touchStartPoint = point;
    update();
}

void TzAttributedLabel::touchesEnded(const QPointF &point)
{
    layoutTextIfNeeded();
    const std::optional<TextCheckingResult> link = linkAtPoint(point);
    // The release counts if it is on a link with the same range, even on another line, or under 10
    // away from the press on both axes. From (50, 20) to (57, 24) is 7 and 4, so it still counts
    // off the link.
    const bool closeToStart = int(std::fabs(m_touchStartPoint.x() - point.x())) < kTapTolerance
        && int(std::fabs(m_touchStartPoint.y() - point.y())) < kTapTolerance;
    if (m_activeLink && ((link && link->range == m_activeLink->range) || closeToStart)) {
        // The label never opens a link: the delegate decides what happens with it.
        const std::optional<bool> follow
            = m_delegate ? m_delegate->attributedLabelShouldFollowLink(this, *m_activeLink) : std::nullopt;
        // No delegate, or one with no answer, counts as yes, and yes does no more than write a log
        // line.
        if (follow.value_or(true))
            qInfo().noquote() << QStringLiteral("openLink = %1").arg(1);
    }
    // Cleared after the call, since the delegate was handed a reference to it.
    m_activeLink.reset();
    update();
}

void TzAttributedLabel::touchesCancelled()
{
    m_activeLink.reset();
    setNeedsDisplay();
}

void TzAttributedLabel::mousePressEvent(QMouseEvent *event)
{
    // Comes before hitTest(), which finds links through the frame; without one a link-only label
    // would turn the press away.
    layoutTextIfNeeded();
    if (!hitTest(event->position())) {
        event->ignore(); // the view behind takes it
        return;
    }
    touchesBegan(event->position());
}

void TzAttributedLabel::mouseReleaseEvent(QMouseEvent *event)
{
    touchesEnded(event->position());
}

// --- text ---

void TzAttributedLabel::resetTextFrame()
{
    m_textFrame.reset();
}

QSize TzAttributedLabel::sizeThatFits(const QSizeF &size)
{
    // Measured with link styles in place, since bold links can change the width.
    recomputeLinksInTextIfNeeded();
    if (!m_attributedTextWithLinks)
        return QSize(0, 0);
    return m_attributedTextWithLinks->sizeConstrainedToSize(size);
}

void TzAttributedLabel::resetAttributedText()
{
    // Empty plain text gives no attributed text at all, and painting then takes the plain branch.
    std::optional<AttributedString> text;
    if (!m_text.isEmpty()) {
        AttributedString built(m_text);
        built.setFont(font());
        if (m_textColor.isValid())
            built.setTextColor(m_textColor);
        built.setTextAlignment(
            textAlignmentForCoreText(m_textAlignment), lineBreakModeForCoreText(m_lineBreakMode));
        text = built;
    }
    setAttributedText(text);
}

std::optional<AttributedString> TzAttributedLabel::attributedText()
{
    // Rebuilding goes through setAttributedText(), so this getter can also clear custom links and
    // drop the frame. The result is a copy: changes to it reach the label through
    // setAttributedText().
    if (!m_attributedText)
        resetAttributedText();
    return m_attributedText;
}

void TzAttributedLabel::setAttributedText(const std::optional<AttributedString> &text)
{
    m_attributedText = text;
    setAccessibleName(text ? text->string() : QString());
    // Custom links hold ranges into the old text, so they go before links are styled on the new
    // one.
    removeAllCustomLinks();
    setNeedsRecomputeLinksInText();
}

void TzAttributedLabel::setAttString(const AttributedString &text, const QVariantList &images)
{
    // Stored first; the text setter then drops the frame, and the next layout places these images.
    // Entries are maps with "location" and "fileName", in rising order of location.
    m_images = images;
    setAttributedText(text);
}

void TzAttributedLabel::setCenterVertically(bool center)
{
    m_centerVertically = center;
    setNeedsDisplay();
}

void TzAttributedLabel::setAutomaticallyAddLinksForType(quint64 kinds)
{
    // A mask of 0 turns detection off, in styling and in link lookups.
    m_automaticallyAddLinksForType = kinds;
    m_linksDetector = LinkDetector::sharedLinkDetectorForTypes(kinds);
    setNeedsRecomputeLinksInText();
}

void TzAttributedLabel::setLinkColor(const QColor &color)
{
    m_linkColor = color;
    setNeedsRecomputeLinksInText();
}

void TzAttributedLabel::setLinkUnderlineStyle(quint32 style)
{
    m_linkUnderlineStyle = style;
    setNeedsRecomputeLinksInText();
}

void TzAttributedLabel::setUnderlineLinks(bool underline)
{
    // Replaces the low 8 bits and keeps the rest, such as the weight bits: 0x30002 becomes 0x30001
    // with underlining on and 0x30000 with it off.
    setLinkUnderlineStyle((m_linkUnderlineStyle & ~0xffu) | (underline ? 1u : 0u));
}

void TzAttributedLabel::setExtendBottomToFit(bool extend)
{
    m_extendBottomToFit = extend;
    setNeedsDisplay();
}

// --- drawing ---

AttributedString TzAttributedLabel::textToDraw()
{
    recomputeLinksInTextIfNeeded();
    AttributedString text = m_attributedTextWithLinks.value_or(AttributedString());
    // Goes over the finished link copy, so links take the highlight colour too.
    if (m_highlighted && m_highlightedTextColor.isValid())
        text.setTextColor(m_highlightedTextColor);
    return text;
}

void TzAttributedLabel::layoutTextIfNeeded()
{
    // A frame is kept until resetTextFrame() drops it, so repeated paints and touches reuse it.
    if (m_textFrame || !m_attributedText)
        return;
    const AttributedString text = textToDraw();
    m_drawingRect = QRectF(0, 0, width(), height());
    if (m_centerVertically || m_extendBottomToFit) {
        const QSizeF suggested = TextFrame::suggestFrameSize(
            text, QSizeF(m_drawingRect.width(), std::numeric_limits<float>::max()), nullptr);
        if (m_extendBottomToFit) {
            // With a height of 40 and text of 52.3, delta is 13 + 10 = 23; the path runs from -23
            // to 40, so its top is unmoved. Text that fits still gets the 10.
            const qreal delta = qMax<qreal>(0, std::ceil(suggested.height() - m_drawingRect.height())) + 10;
            // The top edge stays; the bottom edge moves below the bounds.
            m_drawingRect = QRectF(m_drawingRect.x(), m_drawingRect.y() - delta, m_drawingRect.width(),
                m_drawingRect.height() + delta);
        }
        // Down is negative here: a path of 100 with text of 40 moves by -30, which leaves 30 above
        // the text and 30 below.
        if (m_centerVertically)
            m_drawingRect.translate(0, -(m_drawingRect.height() - suggested.height()) / 2);
    }
    m_textFrame = std::make_unique<TextFrame>(text, m_drawingRect);
    if (!m_images.isEmpty())
        attachImagesWithFrame(*m_textFrame, m_images);
}

void TzAttributedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawTextInRect(&painter);
}

void TzAttributedLabel::resizeEvent(QResizeEvent *)
{
    // The frame was built for the old size.
    setNeedsDisplay();
}

void TzAttributedLabel::drawTextInRect(QPainter *painter)
{
    if (!m_attributedText) {
        painter->setPen(m_textColor);
        painter->drawText(rect(), Qt::TextWordWrap, m_text);
        return;
    }
    painter->save();
    layoutTextIfNeeded();
    // Painted first, so the highlight lies behind the shadow and the text.
    if (m_activeLink)
        drawActiveLinkHighlightForRect(painter, m_drawingRect);
    if (m_shadowColor.isValid()) {
        // The shadow is the text drawn once more, offset, in the shadow colour.
        AttributedString shadow = textToDraw();
        shadow.setTextColor(m_shadowColor);
        // Same text and path as the main frame, so the lines break alike. The link styles are up
        // to date by now, so textToDraw() does not drop m_textFrame.
        TextFrame shadowFrame(shadow, m_drawingRect);
        painter->save();
        painter->translate(m_shadowOffset);
        shadowFrame.draw(painter, height());
        painter->restore();
    }
    m_textFrame->draw(painter, height());
    painter->restore();
}

void TzAttributedLabel::drawActiveLinkHighlightForRect(QPainter *painter, const QRectF &rect)
{
    if (!m_highlightedLinkColor.isValid() || !m_textFrame || !m_activeLink)
        return;
    // Run bounds are relative to the path's corner, so they are moved by it before the flip to
    // widget coordinates.
    const auto fill = [&](const QRectF &engineRect) {
        painter->fillRect(uiRectFromEngine(engineRect.translated(rect.topLeft())), m_highlightedLinkColor);
    };
    for (const TextLine &line : m_textFrame->lines()) {
        if (!lineContainsRange(line, m_activeLink->range))
            continue;
        // Neighbouring link runs are joined into one rectangle before filling. Each is grown by 1
        // and so overlaps the next, and with a translucent colour the overlap would show darker.
        QRectF current;
        for (const TextRun &run : line.runs) {
            if (runContainsRange(run, m_activeLink->range)) {
                const QRectF bounds = runBoundsRect(run, line, line.origin);
                // Rounded outwards to whole units, then grown by 1: 10.3 to 24.6 becomes 10 to 25,
                // then 9 to 26.
                QRectF whole(QPointF(std::floor(bounds.left()), std::floor(bounds.top())),
                    QPointF(std::ceil(bounds.right()), std::ceil(bounds.bottom())));
                whole.adjust(-1, -1, 1, 1);
                current = current.isEmpty() ? whole : current.united(whole);
            } else if (!current.isEmpty()) {
                fill(current);
                current = QRectF();
            }
        }
        // A stretch that reaches the end of the line has no later run to close it.
        if (!current.isEmpty())
            fill(current);
    }
}

// Walks images and runs forward together, one image to a run. This needs the images sorted by
// location and each in a run of its own, as the walk does not go back.
void TzAttributedLabel::attachImagesWithFrame(const TextFrame &frame, const QVariantList &images)
{
    // The records describe the current layout only: each layout replaces them, so they cannot pile up.
    m_imageInfoArr.clear();
    int entry = 0;
    const auto locationOf
        = [&](int i) { return images.at(i).toMap().value(QStringLiteral("location")).toInt(); };
    const TextRange visible = frame.visibleStringRange();
    // Images before the visible text have no run in this frame.
    while (entry < images.size() && locationOf(entry) < visible.location)
        ++entry;
    if (entry >= images.size())
        return;
    int location = locationOf(entry);
    const QPointF pathOrigin = frame.path().topLeft();
    for (const TextLine &line : frame.lines()) {
        for (const TextRun &run : line.runs) {
            if (entry >= images.size() || !run.range.contains(location))
                continue;
            // The bottom of the run is its baseline less the descent: a baseline of 20 with
            // descent 4 and ascent 12 gives y 16 and height 16.
            const QRectF placed = QRectF(line.origin.x() + run.offset, line.origin.y() - run.descent,
                run.width, run.ascent + run.descent)
                                      .translated(pathOrigin);
            // The same box measured from the top: in a label 100 high, 100 - 16 - 16 = 68.
            const QRectF inView(
                placed.x(), height() - placed.y() - placed.height(), placed.width(), placed.height());
            const QString fileName = images.at(entry).toMap().value(QStringLiteral("fileName")).toString();
            m_imageInfoArr.append({ fileName, stringFromRect(placed), stringFromRect(inView) });
            if (++entry < images.size())
                location = locationOf(entry);
        }
    }
}
