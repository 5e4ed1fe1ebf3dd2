/*
 * Keeps one process-wide source behind a mutex and builds the built-in one on first use. Callers
 * share ownership, so a source replaced meanwhile stays alive for them.
 */
#include "core/CallGroupingSource.h"

#include <QMutex>
#include <QMutexLocker>

#include "core/CallRecordGroupingSource.h"

namespace {
QMutex g_sourceMutex;
std::shared_ptr<CallGroupingSource> g_source;
} // namespace

std::shared_ptr<CallGroupingSource> CallGroupingSource::instance()
{
    QMutexLocker lock(&g_sourceMutex);
    if (!g_source)
        g_source = std::make_shared<CallRecordGroupingSource>();
    return g_source;
}

void CallGroupingSource::setInstance(std::shared_ptr<CallGroupingSource> source)
{
    QMutexLocker lock(&g_sourceMutex);
    g_source = std::move(source);
}
