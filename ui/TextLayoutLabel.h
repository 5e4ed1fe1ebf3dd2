#pragma once

#include <QLabel>

#include "ui/AttributedString.h"

// A label drawn with a chosen spacing between lines, beyond the font's own (5 points by default).
class TextLayoutLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TextLayoutLabel(QWidget *parent = nullptr);

    int linesSpacing() const { return m_linesSpacing; }
    void setLinesSpacing(int spacing);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    // The text as drawn.
    AttributedString layoutText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_linesSpacing = 5;
    QColor m_textColor = Qt::black;
};
