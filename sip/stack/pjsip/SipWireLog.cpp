/*
 * Keeps a bounded in-memory list of SIP messages, each reduced to its time, direction, route,
 * start line and Call-ID. A mutex guards the list, while the atomic flag lets note() return early
 * without locking when recording is off.
 */
#include "sip/stack/pjsip/SipWireLog.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>

namespace sipwire {
namespace {

std::atomic<bool> g_on { false };
std::mutex g_mutex;
std::deque<Record> g_records;

std::string_view firstLine(std::string_view message)
{
    return message.substr(0, message.find_first_of("\r\n"));
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Setting bit 0x20 folds ASCII case: 'C' (0x43) becomes 'c' (0x63), while '-' (0x2D)
        // already has it.
        if ((a[i] | 0x20) != (b[i] | 0x20))
            return false;
    }
    return true;
}

// The Call-ID header's value (long or compact name) within the header block.
std::string_view callIdOf(std::string_view message)
{
    const auto headerEnd = message.find("\r\n\r\n");
    const std::string_view head = message.substr(0, headerEnd);
    // Starting from the first line feed skips the start line. On the last header, which has no
    // line end left in head, substr cuts the oversized length to what remains.
    for (std::size_t at = head.find('\n'); at != std::string_view::npos; at = head.find('\n', at + 1)) {
        const std::string_view line = head.substr(at + 1, head.find_first_of("\r\n", at + 1) - (at + 1));
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.remove_suffix(1);
        if (!sameName(name, "call-id") && !sameName(name, "i"))
            continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        return value.substr(0, kMaxText);
    }
    return {};
}

} // namespace

void record(bool on)
{
    std::lock_guard guard(g_mutex);
    // Stopping clears the list too, so records() has to be read before record(false).
    g_records.clear();
    g_on = on;
}

bool recording()
{
    return g_on.load(std::memory_order_relaxed);
}

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void note(bool out, std::intptr_t route, std::string_view message, std::int64_t steadyNs)
{
    if (!recording())
        return;
    const std::string_view line = firstLine(message);
    if (line.find("SIP/2.0") == std::string_view::npos)
        return;
    // The strings are copied before locking to keep the locked section short.
    Record r { steadyNs, out, route, std::string(line.substr(0, kMaxText)), std::string(callIdOf(message)) };
    std::lock_guard guard(g_mutex);
    // Checked again under the mutex, since record(false) may have run after the first check and
    // the entry would land in the cleared list.
    if (!g_on)
        return;
    if (g_records.size() >= kMaxRecords)
        g_records.pop_front();
    g_records.push_back(std::move(r));
}

std::vector<Record> records()
{
    std::lock_guard guard(g_mutex);
    return { g_records.begin(), g_records.end() };
}

} // namespace sipwire
