#pragma once

#include <QPointF>
#include <QRectF>
#include <QTextLayout>

#include <memory>
#include <vector>

#include "ui/AttributedString.h"

class QPainter;

// A stretch of one laid-out line with the same attributes. offset is measured from the line origin.
struct TextRun
{
    TextRange range;
    qreal offset = 0;
    qreal width = 0;
    qreal ascent = 0;
    qreal descent = 0;
};

// One laid-out line. origin is the start of its baseline, relative to the bottom left of the frame's
// path, with y growing upwards (the text engine's coordinates).
struct TextLine
{
    TextRange range;
    QPointF origin;
    qreal width = 0;
    qreal ascent = 0;
    qreal descent = 0;
    std::vector<TextRun> runs;
    int layoutLine = 0;
};

// Styled text laid out in a rectangle (the frame's path). Only lines that fit wholly in the path are
// part of the frame, as with the phone's text engine. Built on QTextLayout.
class TextFrame
{
public:
    // path: in the engine's coordinates (origin at the bottom left of the label, y upwards).
    TextFrame(const AttributedString &text, const QRectF &path);
    ~TextFrame();

    // The size the text needs under maxSize and the characters that fit in it.
    static QSizeF suggestFrameSize(const AttributedString &text, const QSizeF &maxSize, TextRange *fitRange);

    const std::vector<TextLine> &lines() const { return m_lines; }
    const QRectF &path() const { return m_path; }
    TextRange visibleStringRange() const;
    // The character under x, measured from the line origin.
    int characterIndexForPosition(const TextLine &line, qreal x) const;
    // Draws the frame in the label's own coordinates (origin top left), the label being boundsHeight tall.
    void draw(QPainter *painter, qreal boundsHeight) const;

private:
    QRectF m_path;
    std::unique_ptr<QTextLayout> m_layout;
    std::vector<TextLine> m_lines;
};

// Geometry over laid-out text, in the engine's coordinates.
QRectF flippedRectInBounds(const QRectF &rect, const QRectF &bounds);
QRectF lineBoundsRect(const TextLine &line, const QPointF &origin);
QRectF runBoundsRect(const TextRun &run, const TextLine &line, const QPointF &origin);
bool lineContainsRange(const TextLine &line, const TextRange &range);
bool runContainsRange(const TextRun &run, const TextRange &range);
// The text of a rectangle as the platform writes it: "{{x, y}, {w, h}}".
QString stringFromRect(const QRectF &rect);
