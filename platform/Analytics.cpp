/*
 * Records app events twice: as text in a capped in-memory list and as JSON lines in a file. The
 * public calls pick a kind and hand over to append, which does both under one mutex. Of the
 * arguments to start, just the channel is recorded.
 */
#include "platform/Analytics.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/Paths.h"

namespace platform {

namespace {
constexpr int kRecentLimit = 200;
}

Analytics *Analytics::instance()
{
    static Analytics analytics;
    return &analytics;
}

void Analytics::start(const QString &appKey, int reportPolicy, const QString &channel)
{
    Q_UNUSED(appKey)
    Q_UNUSED(reportPolicy)
    append(QStringLiteral("start"), channel);
}

void Analytics::event(const QString &name)
{
    append(QStringLiteral("event"), name);
}

void Analytics::event(const QString &name, const QVariantMap &attributes)
{
    append(QStringLiteral("event"), name, attributes);
}

void Analytics::beginLogPageView(const QString &page)
{
    append(QStringLiteral("begin"), page);
}

void Analytics::endLogPageView(const QString &page)
{
    append(QStringLiteral("end"), page);
}

QStringList Analytics::recorded() const
{
    QMutexLocker lock(&m_mutex);
    return m_recent;
}

void Analytics::resetForTesting()
{
    QMutexLocker lock(&m_mutex);
    m_recent.clear();
}

void Analytics::append(const QString &kind, const QString &name, const QVariantMap &attributes)
{
    // Held through the file write as well, so lines from concurrent callers land whole and in the
    // same order as the list.
    QMutexLocker lock(&m_mutex);
    QString entry = kind + u':' + name;
    // QVariantMap iterates in key order, so event "x" with b=2 and a=1 becomes "event:x a=1 b=2".
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        entry += u' ' + it.key() + u'=' + it.value().toString();
    m_recent.append(entry);
    // One entry comes in per call, so dropping one is enough: the 201st pushes out the oldest.
    if (m_recent.size() > kRecentLimit)
        m_recent.removeFirst();
    QFile file(cachesDir() + QStringLiteral("/analytics.jsonl"));
    // The in-memory entry is already stored by now; a file that cannot be opened costs just the
    // line on disk.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QJsonObject line{{"time", QDateTime::currentDateTime().toString(Qt::ISODate)}, {"kind", kind}, {"name", name}};
    if (!attributes.isEmpty())
        line.insert(QStringLiteral("attributes"), QJsonObject::fromVariantMap(attributes));
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace platform
