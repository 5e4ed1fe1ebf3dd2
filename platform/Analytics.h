#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace platform {

// Stands in for the analytics service: every call is appended as one JSON line to
// Caches/analytics.jsonl, and the last events are kept in memory for inspection.
class Analytics
{
public:
    static Analytics *instance();

    void start(const QString &appKey, int reportPolicy, const QString &channel);
    void event(const QString &name);
    // An event with attributes; recorded as "event:<name>" with the attributes as "key=value" after it.
    void event(const QString &name, const QVariantMap &attributes);
    void beginLogPageView(const QString &page);
    void endLogPageView(const QString &page);

    // "event:<name>", "begin:<page>", "end:<page>", newest last.
    QStringList recorded() const;
    // Forgets the recent events (tests: each starts with an empty ring).
    void resetForTesting();

private:
    Analytics() = default;
    void append(const QString &kind, const QString &name, const QVariantMap &attributes = QVariantMap());

    mutable QMutex m_mutex;
    QStringList m_recent;
};

} // namespace platform
