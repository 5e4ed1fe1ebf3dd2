#pragma once

#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "ui/AttributedString.h"
#include "ui/TextCheckingResult.h"

class LinkDetector;
class TextFrame;
class TzAttributedLabel;

// The owner of a label; every operation is optional (the defaults mean "not answered").
class TzAttributedLabelDelegate
{
public:
    virtual ~TzAttributedLabelDelegate() = default;
    // A link was tapped; the answer only decides what is logged. nullopt: not answered.
    virtual std::optional<bool> attributedLabelShouldFollowLink(
        TzAttributedLabel *label, const TextCheckingResult &link);
    // Whether attributedLabelColorForLink is answered at all.
    virtual bool answersColorForLink() const { return false; }
    // The colour of a link (nullopt: leave the colour) and, through style, its underline style.
    virtual std::optional<QColor> attributedLabelColorForLink(
        TzAttributedLabel *label, const TextCheckingResult &link, quint32 *style);
    // The older form of the colour question; never asked, only warned about.
    virtual bool answersDeprecatedColorForLink() const { return false; }
};

// A label that draws styled text, finds and styles links (it never opens them: it tells its delegate)
// and records where inline pictures belong.
class TzAttributedLabel : public QWidget
{
    Q_OBJECT

public:
    explicit TzAttributedLabel(QWidget *parent = nullptr);
    ~TzAttributedLabel() override;

    // --- the plain label underneath ---
    QString text() const { return m_text; }
    void setText(const QString &text);
    void setFont(const QFont &font);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    int textAlignment() const { return m_textAlignment; }
    void setTextAlignment(int labelAlignment);
    int lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(int labelLineBreakMode);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    void setHighlightedTextColor(const QColor &color);
    void setShadow(const QColor &color, const QPointF &offset);
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    void setNumberOfLines(int lines);
    // Every redraw request lays the text out again.
    void setNeedsDisplay();

    // --- links ---
    void addCustomLink(const QUrl &url, TextRange range);
    void removeAllCustomLinks();
    void setNeedsRecomputeLinksInText();
    void recomputeLinksInTextIfNeeded();
    std::optional<TextCheckingResult> linkAtCharacterIndex(int index) const;
    std::optional<TextCheckingResult> linkAtPoint(const QPointF &point) const;
    // Whether the label takes a touch at the point; otherwise it reaches the view behind.
    bool hitTest(const QPointF &point) const;
    void touchesBegan(const QPointF &point);
    void touchesEnded(const QPointF &point);
    void touchesCancelled();

    // --- text ---
    void resetTextFrame();
    QSize sizeThatFits(const QSizeF &size);
    void resetAttributedText();
    std::optional<AttributedString> attributedText();
    const std::optional<AttributedString> &attributedTextWithLinks() const
    {
        return m_attributedTextWithLinks;
    }
    void setAttributedText(const std::optional<AttributedString> &text);
    void setAttString(const AttributedString &text, const QVariantList &images);
    // Lays the text out as drawing would, when no layout is current.
    void layoutTextIfNeeded();
    const TextFrame *textFrame() const { return m_textFrame.get(); }
    QRectF drawingRect() const { return m_drawingRect; }

    // --- settings ---
    bool centerVertically() const { return m_centerVertically; }
    void setCenterVertically(bool center);
    quint64 automaticallyAddLinksForType() const { return m_automaticallyAddLinksForType; }
    void setAutomaticallyAddLinksForType(quint64 kinds);
    std::shared_ptr<const LinkDetector> linksDataDetector() const { return m_linksDetector; }
    QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor &color);
    QColor highlightedLinkColor() const { return m_highlightedLinkColor; }
    void setHighlightedLinkColor(const QColor &color) { m_highlightedLinkColor = color; }
    quint32 linkUnderlineStyle() const { return m_linkUnderlineStyle; }
    void setLinkUnderlineStyle(quint32 style);
    void setUnderlineLinks(bool underline);
    bool extendBottomToFit() const { return m_extendBottomToFit; }
    void setExtendBottomToFit(bool extend);
    bool onlyCatchTouchesOnLinks() const { return m_onlyCatchTouchesOnLinks; }
    void setOnlyCatchTouchesOnLinks(bool only) { m_onlyCatchTouchesOnLinks = only; }
    std::optional<TextCheckingResult> activeLink() const { return m_activeLink; }
    void setActiveLink(const std::optional<TextCheckingResult> &link) { m_activeLink = link; }
    TzAttributedLabelDelegate *delegate() const { return m_delegate; }
    void setDelegate(TzAttributedLabelDelegate *delegate) { m_delegate = delegate; }

    // Image entries ({"location", "fileName"}, ascending locations) and the placement records of the
    // current layout: (file name, rectangle in the engine's coordinates, rectangle in the label's).
    QVariantList images() const { return m_images; }
    void setImages(const QVariantList &images) { m_images = images; }
    const QList<QStringList> &imageInfoArr() const { return m_imageInfoArr; }

    // Whether the desktop takes "tel:" links (it hands them to the telephony stand-in).
    static void setPlatformCanOpenTelUrls(bool can);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    virtual void drawTextInRect(QPainter *painter);

    void warnAboutKnownIssuesCheckLineBreakModeFromXIB(bool fromInterfaceFile);
    void warnAboutKnownIssuesCheckAdjustsFontSizeToFitWidthFromXIB(bool fromInterfaceFile);

private:
    void commonInit();
    void applyLinkStyle(AttributedString &text, const TextCheckingResult &link);
    void drawActiveLinkHighlightForRect(QPainter *painter, const QRectF &rect);
    void attachImagesWithFrame(const TextFrame &frame, const QVariantList &images);
    QRectF uiRectFromEngine(const QRectF &rect) const;
    AttributedString textToDraw();

    // plain label state
    QString m_text;
    QColor m_textColor = Qt::black;
    int m_textAlignment = 0;
    int m_lineBreakMode = 4;
    bool m_highlighted = false;
    QColor m_highlightedTextColor;
    QColor m_shadowColor;
    QPointF m_shadowOffset { 0, -1 };
    bool m_adjustsFontSizeToFitWidth = false;

    std::optional<AttributedString> m_attributedText;
    std::optional<AttributedString> m_attributedTextWithLinks;
    bool m_needsRecomputeLinksInText = false;
    std::shared_ptr<const LinkDetector> m_linksDetector;
    std::unique_ptr<TextFrame> m_textFrame;
    QRectF m_drawingRect;
    std::vector<TextCheckingResult> m_customLinks;
    QPointF m_touchStartPoint;
    bool m_centerVertically = false;
    bool m_onlyCatchTouchesOnLinks = true;
    bool m_extendBottomToFit = false;
    QVariantList m_images;
    QList<QStringList> m_imageInfoArr;
    std::optional<TextCheckingResult> m_activeLink;
    QColor m_linkColor;
    QColor m_highlightedLinkColor;
    quint32 m_linkUnderlineStyle = 1;
    TzAttributedLabelDelegate *m_delegate = nullptr;
    quint64 m_automaticallyAddLinksForType = 0;
};
