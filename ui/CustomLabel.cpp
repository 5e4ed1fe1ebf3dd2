#include "ui/CustomLabel.h"

#include "ui/ThemeConfigManager.h"

CustomLabel::CustomLabel(QWidget *parent)
    : TzAttributedLabel(parent)
{
}

void CustomLabel::cnv_setUIlabelTextColor(const std::optional<QColor> &textColor,
    const std::optional<QColor> &keyWordColor, const std::optional<QFont> &font)
{
    m_strColor = textColor.value_or(QColor(Qt::black));
    m_keyColor = keyWordColor.value_or(QColor(Qt::white));
    m_font = font.value_or(systemFont(16));
}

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
    setAttributedText(text);
}

void CustomLabel::cnv_setUILabelText(const QString &text, const QString &keyWord)
{
    updateColors();
    AttributedString shown(text.isEmpty() ? QString(u""_qs) : text);
    shown.setTextColor(*m_strColor);
    if (!text.isEmpty() && !keyWord.isEmpty()) {
        const qsizetype at = text.indexOf(keyWord, 0, Qt::CaseInsensitive);
        if (at >= 0)
            shown.setTextColor(*m_keyColor, { int(at), int(keyWord.size()) });
    }
    show(shown);
}

void CustomLabel::cnv_setMultiUILabelText(const QString &text, const QVariantList &matchPos)
{
    updateColors();
    AttributedString shown(text.isEmpty() ? QString(u""_qs) : text);
    shown.setTextColor(*m_strColor);
    for (const QVariant &position : matchPos) {
        bool ok = false;
        const int index = position.toInt(&ok);
        if (ok && index >= 0 && index < shown.length())
            shown.setTextColor(*m_keyColor, { index, 1 });
    }
    show(shown);
}
