#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

// A character range (start, length), as the text engine and the link results carry it.
struct TextRange
{
    int location = 0;
    int length = 0;

    int end() const { return location + length; }
    bool contains(int index) const { return location <= index && index < end(); }
    bool intersects(const TextRange &other) const
    {
        return qMax(location, other.location) < qMin(end(), other.end());
    }
    bool operator==(const TextRange &) const = default;
};

// The paragraph style this text carries: line spacing, text-engine alignment, line-break mode.
struct ParagraphStyle
{
    float lineSpacing = 5.0f;
    quint8 alignment = 4;
    quint8 lineBreakMode = 0;
    bool operator==(const ParagraphStyle &) const = default;
};

// Text-engine alignment codes and line-break codes.
constexpr int kTextAlignLeft = 0, kTextAlignRight = 1, kTextAlignCenter = 2, kTextAlignJustified = 3,
              kTextAlignNatural = 4;
constexpr int kLineBreakWordWrap = 0, kLineBreakCharWrap = 1, kLineBreakClip = 2, kLineBreakTruncateHead = 3,
              kLineBreakTruncateTail = 4, kLineBreakTruncateMiddle = 5;

// The attributes of one character. A placeholder (an inline picture's place) is laid out with the
// given width and with the height as its ascent.
struct TextAttributes
{
    std::optional<QFont> font;
    std::optional<QColor> foreground;
    std::optional<quint32> underlineStyle;
    std::optional<ParagraphStyle> paragraph;
    std::optional<QColor> strokeColor;
    std::optional<float> strokeWidth;
    std::optional<QSize> placeholder;
    bool operator==(const TextAttributes &) const = default;
};

// Fonts are sized in points, one point being one logical pixel of the phone-sized window.
QFont uiFont(const QString &family, qreal size);
QFont systemFont(qreal size, bool bold = false);
qreal uiFontSize(const QFont &font);
// The height of the text in the system font of that size, wrapped by words within the width; 0 for
// no text.
double wrappedTextHeight(const QString &text, qreal fontSize, double width);

// Label alignment (0 left, 1 centre, 2 right, 3 justified, 4 natural) to the text engine's code.
int textAlignmentForCoreText(int labelAlignment);
int lineBreakModeForCoreText(int labelLineBreakMode);

// Styled text: a string with per-character attributes. Ranges past the end of the text are cut to
// the text, so a caller's mistake never reaches outside it.
class AttributedString
{
public:
    AttributedString() = default;
    explicit AttributedString(const QString &text, const TextAttributes &attributes = {});

    const QString &string() const { return m_text; }
    int length() const { return int(m_text.size()); }
    bool isEmpty() const { return m_text.isEmpty(); }
    TextRange wholeRange() const { return { 0, length() }; }
    const TextAttributes &attributesAt(int index) const;
    bool operator==(const AttributedString &) const = default;

    // Measuring: the suggested size under maxSize, each side plus 1 and cut to a whole number.
    QSize sizeConstrainedToSize(const QSizeF &maxSize, TextRange *fitRange = nullptr) const;
    static QSize roundedUpSize(const QSizeF &suggested);

    // Readers; the effective range receives the run of equal value around the index.
    std::optional<QFont> fontAtIndex(int index, TextRange *effective = nullptr) const;
    std::optional<QColor> textColorAtIndex(int index, TextRange *effective = nullptr) const;
    bool textIsUnderlinedAtIndex(int index, TextRange *effective = nullptr) const;
    quint32 textUnderlineStyleAtIndex(int index, TextRange *effective = nullptr) const;
    bool textIsBoldAtIndex(int index, TextRange *effective = nullptr) const;
    int textAlignmentAtIndex(int index, TextRange *effective = nullptr) const;
    int lineBreakModeAtIndex(int index, TextRange *effective = nullptr) const;
    std::optional<ParagraphStyle> paragraphStyleAtIndex(int index) const;

    // Setters; without a range they act on the whole text.
    void setFont(const QFont &font);
    void setFont(const QFont &font, TextRange range);
    bool setFontName(const QString &name, qreal size);
    bool setFontName(const QString &name, qreal size, TextRange range);
    bool setFontFamily(const QString &family, qreal size, bool bold, bool italic, TextRange range);
    void setTextColor(const QColor &color);
    void setTextColor(const QColor &color, TextRange range);
    void setTextIsUnderlined(bool underlined);
    void setTextIsUnderlined(bool underlined, TextRange range);
    void setTextUnderlineStyle(quint32 style, TextRange range);
    void setTextBold(bool bold, TextRange range);
    void setTextAlignment(int alignment, int lineBreakMode);
    void setTextAlignment(int alignment, int lineBreakMode, TextRange range);
    void setParagraphStyle(const ParagraphStyle &style, TextRange range);
    void setStroke(const QColor &color, float width, TextRange range);

    // Editing.
    void append(const AttributedString &other);
    void append(const QString &text, const TextAttributes &attributes);
    void replace(TextRange range, const AttributedString &replacement);
    AttributedString substring(TextRange range) const;
    void setPlaceholder(const QSize &metrics, TextRange range);

private:
    TextRange clamp(TextRange range) const;
    template<typename Get>
    TextRange runAround(int index, Get get) const;
    template<typename Apply>
    void apply(TextRange range, Apply fn);

    QString m_text;
    std::vector<TextAttributes> m_attributes;
};
