#pragma once

#include <QColor>
#include <QString>
#include <QVariantList>

#include <atomic>

#include "ui/AttributedString.h"

// Reads a markup of <font> and <img> tags in one pass. Font, colours and outline are running state
// set by each <font> tag; each <img> becomes a placeholder character as wide and tall as the picture,
// listed in images() with its file name and character position.
class MarkupParser
{
public:
    MarkupParser() = default;

    static QString escapedString(const QString &text);
    AttributedString attrStringFromMarkup(const QString &markup, bool isContainImage);

    QString font() const { return m_font; }
    void setFont(const QString &font) { m_font = font; }
    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }
    QColor strokeColor() const { return m_strokeColor; }
    void setStrokeColor(const QColor &color) { m_strokeColor = color; }
    float strokeWidth() const { return m_strokeWidth.load(); }
    void setStrokeWidth(float width) { m_strokeWidth.store(width); }
    // {"width", "height", "fileName", "location"} per <img>, in text order, across every parse.
    const QVariantList &images() const { return m_images; }
    void setImages(const QVariantList &images) { m_images = images; }

    static constexpr qreal kFontSize = 24.0;
    // A picture's place is never larger than this, whatever the markup says.
    static constexpr int kMaxImageSide = 4096;

private:
    void applyFontTag(const QString &tag);
    void appendImage(AttributedString &result, const QString &tag, bool isContainImage);

    QString m_font = QStringLiteral("STHeitiSC-Light");
    QColor m_color = Qt::black;
    QColor m_strokeColor = Qt::white;
    std::atomic<float> m_strokeWidth { 0.0f };
    QVariantList m_images;
};
