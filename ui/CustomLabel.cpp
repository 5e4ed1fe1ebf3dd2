/*
 * Colours the matching part of a text and shows it whole or shortened to the label's width. Both
 * text setters first run updateColors, which fills in missing colours and font, then build a
 * styled string and pass it to show. That keeps the full string in m_whole, and refit derives what
 * is displayed from it.
 */
#include "ui/CustomLabel.h"

#include "ui/ElidingLabel.h"
#include "ui/ThemeConfigManager.h"

CustomLabel::CustomLabel(QWidget *parent)
    : TzAttributedLabel(parent)
{
}

// Only stores the values: text already on the label keeps its look until the next text is set, and
// a theme colour then replaces the keyword colour given here.
void CustomLabel::cnv_setUIlabelTextColor(const std::optional<QColor> &textColor,
    const std::optional<QColor> &keyWordColor, const std::optional<QFont> &font)
{
    m_strColor = textColor.value_or(QColor(Qt::black));
    m_keyColor = keyWordColor.value_or(QColor(Qt::white));
    m_font = font.value_or(systemFont(16));
}

// After this call all three optionals hold a value, which the callers rely on when they
// dereference them.
void CustomLabel::updateColors()
{
    if (!m_strColor)
        m_strColor = QColor(Qt::black);
    // The theme's colour wins over the caller's; a colour once stored stays when a theme gives none.
    if (const auto themed
        = ThemeConfigManager::sharedInstance()->getThemeCfgColor(QStringLiteral("t9_highlight_color")))
        m_keyColor = *themed;
    else if (!m_keyColor)
        m_keyColor = defaultKeyColor();
    if (!m_font)
        m_font = systemFont(16);
}

void CustomLabel::show(AttributedString &text)
{
    text.setFont(*m_font);
    setAutomaticallyAddLinksForType(0);
    m_whole = text;
    refit();
}

void CustomLabel::setElided(bool elided)
{
    if (elided == m_elided)
        return;
    m_elided = elided;
    refit();
}

// Only shortened text is cut to the width here, so only that is fitted again.
void CustomLabel::resizeEvent(QResizeEvent *event)
{
    TzAttributedLabel::resizeEvent(event);
    if (m_elided)
        refit();
}

void CustomLabel::refit()
{
    if (!m_elided || m_whole.isEmpty()) {
        setAttributedText(m_whole);
        return;
    }
    // Fitting starts from m_whole, never from the shortened text, so a label that grows wider gets
    // its characters back.
    AttributedString shown = elided::fitStyled(m_whole, width(), elided::modeFor(m_whole.string()));
    // On its one line, aligned as the label was told.
    ParagraphStyle style = shown.paragraphStyleAtIndex(0).value_or(ParagraphStyle {});
    style.alignment = quint8(textAlignmentForCoreText(textAlignment()));
    shown.setParagraphStyle(style, shown.wholeRange());
    setAttributedText(shown);
}

void CustomLabel::cnv_setUILabelText(const QString &text, const QString &keyWord)
{
    updateColors();
    AttributedString shown(text.isEmpty() ? QString(u""_qs) : text);
    shown.setTextColor(*m_strColor);
    if (!text.isEmpty() && !keyWord.isEmpty()) {
        // Finds the first occurrence, ignoring case: "ll" in "HELLO" is at 2, so the range { 2, 2
        // } gets the key colour.
        const qsizetype at = text.indexOf(keyWord, 0, Qt::CaseInsensitive);
        if (at >= 0)
            shown.setTextColor(*m_keyColor, { int(at), int(keyWord.size()) });
    }
    show(shown);
}

QColor CustomLabel::themedKeyColor(const QColor &fallback)
{
    return ThemeConfigManager::sharedInstance()->themeColor(QStringLiteral("t9_highlight_color"), fallback);
}

AttributedString CustomLabel::matchText(const QString &text, const QList<int> &matchPos,
    const QColor &textColor, const QColor &keyColor, const QFont &font)
{
    AttributedString shown(text.isEmpty() ? QString(u""_qs) : text);
    shown.setTextColor(textColor);
    for (const int index : matchPos) {
        if (index >= 0 && index < shown.length())
            shown.setTextColor(keyColor, { index, 1 });
    }
    shown.setFont(font);
    return shown;
}

void CustomLabel::cnv_setMultiUILabelText(const QString &text, const QVariantList &matchPos)
{
    updateColors();
    QList<int> positions;
    for (const QVariant &position : matchPos) {
        bool ok = false;
        const int index = position.toInt(&ok);
        // An entry that is not a number is dropped; taken as toInt's 0 it would colour the first
        // character.
        if (ok)
            positions.append(index);
    }
    AttributedString shown = matchText(text, positions, *m_strColor, *m_keyColor, *m_font);
    show(shown);
}
