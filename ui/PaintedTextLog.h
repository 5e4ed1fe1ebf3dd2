#pragma once

#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

// What the shared text painters meant to write and what they wrote, for a screen audit: a text that lost
// characters without "…", or that needs more room than its frame had, is cut where a user cannot tell.
// Nothing is kept unless a Recording lives on the painting thread, so painting costs what it did.
namespace paintedtext {

struct Entry
{
    QString meant; // the whole text
    QString drawn; // what was painted: whole, shortened with "…", or the lines that fitted
    QRectF room; // the frame, in the painter's device coordinates
    qreal width = 0; // the widest painted line's advance
};

// Collects every text painted on this thread while it lives; an inner one collects alone.
class Recording
{
public:
    Recording();
    ~Recording();
    Recording(const Recording &) = delete;
    Recording &operator=(const Recording &) = delete;

    const std::vector<Entry> &entries() const { return m_entries; }

private:
    friend void note(const QPainter *, const QString &, const QString &, const QRectF &, qreal);
    std::vector<Entry> m_entries;
    Recording *m_outer;
};

bool recording();
// room is in the painter's coordinates; it is kept in its device's.
void note(const QPainter *painter, const QString &meant, const QString &drawn, const QRectF &room, qreal width);

// A text that lost characters without showing "…", or that is wider than its room: what a user of the row
// cannot tell from the whole text. Empty when the text is shown whole or elided.
QString cutOf(const Entry &entry);

} // namespace paintedtext
