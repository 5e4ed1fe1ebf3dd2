#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <utility>

#include "sip/stack/pjlib/StackClock.h"

// The stack's timer heap: single-shot entries run by the worker thread in due order. Not locked by
// itself; the endpoint's lock guards it.
class StackTimerHeap
{
public:
    using Id = std::uint64_t; // 0 is never an id: holders use it for "inactive"
    static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();

    explicit StackTimerHeap(StackClock &clock) : m_clock(clock) {}

    Id schedule(std::int64_t delayMs, std::function<void()> fn);
    // Called by schedule when the new entry is due before every other: the thread that sleeps until the
    // earliest entry sleeps less.
    void setOnNewEarliest(std::function<void()> fn) { m_onNewEarliest = std::move(fn); }
    bool cancel(Id id);
    bool isActive(Id id) const { return id != 0 && m_ids.count(id) != 0; }
    std::size_t size() const { return m_ids.size(); }
    // Due time of the earliest entry, kNone when empty.
    std::int64_t nextDueMs() const;
    // Runs every entry due at the clock's current time, earliest first; returns how many ran.
    int runDue();
    // Runs the earliest entry if it is due by limitMs; its due time is returned in *dueMs.
    bool runNextUntil(std::int64_t limitMs, std::int64_t *dueMs);

private:
    using Key = std::pair<std::int64_t, Id>; // due time, then order of scheduling
    StackClock &m_clock;
    Id m_nextId = 1;
    std::map<Key, std::function<void()>> m_entries;
    std::map<Id, std::int64_t> m_ids;
    std::function<void()> m_onNewEarliest;
};
