#pragma once

// When each SIP message crossed this process's framed connections, on the monotonic clock that every
// process of the machine shares: a measurement across processes (caller, service, callee) lines the
// records up by Call-ID. Off until started; while off a message costs one atomic load. Bounded: the
// oldest records go first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sipwire {

struct Record
{
    std::int64_t steadyNs = 0;
    bool out = false;
    std::intptr_t route = 0; // the connection (the service's id; 0 for the app's one connection)
    std::string startLine; // both at most kMaxText bytes
    std::string callId;
};

constexpr std::size_t kMaxRecords = 4096;
constexpr std::size_t kMaxText = 128;

// Starts recording afresh (what was recorded goes) or stops.
void record(bool on);
bool recording();
std::int64_t nowNs();
// One whole message as read (at steadyNs) or written; keep-alives and anything without a SIP start
// line are left out.
void note(bool out, std::intptr_t route, std::string_view message, std::int64_t steadyNs);
std::vector<Record> records();

} // namespace sipwire
