#pragma once

#include <QLabel>

#include "ui/AttributedString.h"

// A label whose third and fourth characters are drawn once more in a keyword colour.
class MutableColoredLabel : public QLabel
{
    Q_OBJECT

public:
    explicit MutableColoredLabel(QWidget *parent = nullptr);

    // The text in stringColor with characters 3 and 4 (those that exist) in keywordColor.
    AttributedString illuminatedString(const QString &text, const QFont &font) const;

    QColor stringColor() const { return m_stringColor; }
    void setStringColor(const QColor &color) { m_stringColor = color; }
    QColor keywordColor() const { return m_keywordColor; }
    void setKeywordColor(const QColor &color) { m_keywordColor = color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_stringColor { 89, 89, 89 };
    QColor m_keywordColor { 56, 180, 55 };
};
