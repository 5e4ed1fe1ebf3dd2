/*
 * Keeps callbacks sorted by due time and then by id, so equal times run in scheduling order. A
 * second map from id to due time lets cancel rebuild the sort key; both maps must change together.
 */
#include "sip/stack/pjlib/StackTimerHeap.h"

StackTimerHeap::Id StackTimerHeap::schedule(std::int64_t delayMs, std::function<void()> fn)
{
    const Id id = m_nextId++;
    // A negative delay counts as zero.
    const std::int64_t due = m_clock.nowMs() + (delayMs > 0 ? delayMs : 0);
    const auto entry = m_entries.emplace(Key { due, id }, std::move(fn)).first;
    m_ids.emplace(id, due);
    // Runs after both maps are updated. An entry that ties with the earliest sorts behind it and
    // raises no call.
    if (entry == m_entries.begin() && m_onNewEarliest)
        m_onNewEarliest();
    return id;
}

bool StackTimerHeap::cancel(Id id)
{
    auto it = m_ids.find(id);
    if (it == m_ids.end())
        return false;
    m_entries.erase(Key{it->second, id});
    m_ids.erase(it);
    return true;
}

std::int64_t StackTimerHeap::nextDueMs() const
{
    return m_entries.empty() ? kNone : m_entries.begin()->first.first;
}

bool StackTimerHeap::runNextUntil(std::int64_t limitMs, std::int64_t *dueMs)
{
    if (m_entries.empty() || m_entries.begin()->first.first > limitMs)
        return false;
    auto it = m_entries.begin();
    if (dueMs)
        *dueMs = it->first.first;
    // The entry leaves both maps before the call, so the callback may schedule or cancel freely
    // and sees its own id as inactive.
    std::function<void()> fn = std::move(it->second);
    m_ids.erase(it->first.second);
    m_entries.erase(it);
    fn();
    return true;
}

int StackTimerHeap::runDue()
{
    // Entries scheduled by a callback for "now" wait for the next round, so a zero-delay re-arm
    // cannot spin here.
    const std::int64_t now = m_clock.nowMs();
    const Id limitId = m_nextId;
    int ran = 0;
    while (!m_entries.empty()) {
        auto it = m_entries.begin();
        if (it->first.first > now || it->first.second >= limitId)
            break;
        runNextUntil(now, nullptr);
        ++ran;
    }
    return ran;
}
