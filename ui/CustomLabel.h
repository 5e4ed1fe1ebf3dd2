#pragma once

#include <QVariantList>

#include <optional>

#include "ui/TzAttributedLabel.h"

// A search result with its match coloured: the first occurrence of a keyword, or the characters at
// the match positions the search reported. The match colour follows the theme ("t9_highlight_color").
class CustomLabel : public TzAttributedLabel
{
    Q_OBJECT

public:
    explicit CustomLabel(QWidget *parent = nullptr);

    // Missing values become black text, a white keyword and the 16-point system font.
    void cnv_setUIlabelTextColor(const std::optional<QColor> &textColor,
        const std::optional<QColor> &keyWordColor, const std::optional<QFont> &font);
    void cnv_setUILabelText(const QString &text, const QString &keyWord);
    // Positions outside the text are ignored.
    void cnv_setMultiUILabelText(const QString &text, const QVariantList &matchPos);

    std::optional<QColor> strColor() const { return m_strColor; }
    void set_strColor(const std::optional<QColor> &color) { m_strColor = color; }
    std::optional<QColor> keyColor() const { return m_keyColor; }
    void set_keyColor(const std::optional<QColor> &color) { m_keyColor = color; }
    std::optional<QFont> labelFont() const { return m_font; }
    void set_font(const std::optional<QFont> &font) { m_font = font; }

    static QColor defaultKeyColor() { return QColor(38, 180, 0); }
    // The match colour: the theme's, else the one given.
    static QColor themedKeyColor(const QColor &fallback);
    // The text in one colour with the characters at the match positions in the key colour; positions
    // outside the text are ignored. As the label shows it, for rows painted without a label.
    static AttributedString matchText(const QString &text, const QList<int> &matchPos, const QColor &textColor,
        const QColor &keyColor, const QFont &font);

    // Shown on one line at the label's width, shortened with "…" where it does not fit (a number in its
    // middle), as a painted row shows the same match; without it the text wraps as laid out.
    void setElided(bool elided);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateColors();
    void show(AttributedString &text);
    void refit();

    std::optional<QColor> m_strColor;
    std::optional<QColor> m_keyColor;
    std::optional<QFont> m_font;
    bool m_elided = false;
    AttributedString m_whole;
};
