#include "ui/PaintedTextLog.h"

#include <QPainter>

namespace paintedtext {

namespace {

thread_local Recording *current = nullptr;

} // namespace

Recording::Recording()
    : m_outer(current)
{
    current = this;
}

Recording::~Recording()
{
    current = m_outer;
}

bool recording()
{
    return current != nullptr;
}

void note(const QPainter *painter, const QString &meant, const QString &drawn, const QRectF &room, qreal width)
{
    if (!current || meant.trimmed().isEmpty())
        return;
    const QTransform &to = painter->worldTransform();
    current->m_entries.push_back({ meant, drawn, to.mapRect(room), width * to.m11() });
}

QString cutOf(const Entry &entry)
{
    // Half a pixel either way is rounding of the advance, not a cut.
    if (entry.width > entry.room.width() + 1)
        return QStringLiteral("\"%1\" needs %2 px of width, has %3")
            .arg(entry.drawn)
            .arg(qRound(entry.width))
            .arg(qRound(entry.room.width()));
    // Line breaks and spaces at a wrapped line's end are not characters a user misses.
    const auto bare = [](QString text) { return text.remove(QChar::LineSeparator).remove(u'\n').remove(u' '); };
    if (bare(entry.drawn) != bare(entry.meant) && !entry.drawn.contains(QChar(0x2026)))
        return QStringLiteral("\"%1\" is painted as \"%2\", cut without \"…\"").arg(entry.meant, entry.drawn);
    return {};
}

} // namespace paintedtext
