#pragma once

// The wire format of SIP over TCP: each message deflated on its own into a compression package
//   FF FF FF 01 | payload length (2 bytes, big-endian) | zlib stream
// and every byte of the package XOR-ed with the deployment's scramble byte. This unit is pure (no
// sockets, no locks, no logging): the socket layer and the service's listener drive it and log what
// it reports. Every buffer it keeps has a fixed upper bound, whatever the peer sends.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "sip/stack/pjlib/sip_limits.h"

namespace sockframe {

inline constexpr std::size_t kHeaderLen = 6;
inline constexpr std::size_t kPackageMax = 8192;
inline constexpr std::size_t kPayloadMax = kPackageMax - kHeaderLen; // 8186
// A decoded message is at most siplimits::kMaxMessage bytes: one that fills the area is refused.
inline constexpr std::size_t kInflateArea = siplimits::kMaxMessage + 1;
inline constexpr std::size_t kInitialCapacity = 8192;
// Received bytes are taken in slices of this size, so that undecoded bytes never exceed one partial
// package plus one slice.
inline constexpr std::size_t kSliceMax = 4096;
inline constexpr std::size_t kHeldLimit = kPackageMax + kSliceMax;
// Decoded bytes waiting for the reader; a peer that outruns the reader loses packages, not memory.
inline constexpr std::size_t kDecodedLimit = 64 * 1024;

// XOR with the key; applying it twice gives the bytes back.
void scramble(std::uint8_t *data, std::size_t len, std::uint8_t key) noexcept;

enum class ComposeStatus {
    Ok,
    CompressFailed, // zlib could not start, or the deflated form overflowed the 8192-byte area
    TooLarge, // over siplimits::kMaxMessage, or deflated beyond the 8186-byte payload limit
};

// Deflates whole SIP messages into scrambled packages. Keeps one zlib state and one package area
// for its whole life, so composing allocates nothing after the first call.
class FrameEncoder
{
public:
    FrameEncoder();
    ~FrameEncoder();
    FrameEncoder(const FrameEncoder &) = delete;
    FrameEncoder &operator=(const FrameEncoder &) = delete;

    // On Ok, package()/packageSize() hold the scrambled package until the next compose.
    ComposeStatus compose(const void *message, std::size_t len, std::uint8_t key);
    const std::uint8_t *package() const { return m_area; }
    std::size_t packageSize() const { return m_size; }

private:
    z_stream m_zs{};
    bool m_ready = false;
    std::size_t m_size = 0;
    std::uint8_t m_area[kHeaderLen + kPackageMax];
};

// Inflates one payload into the shared 8192-byte area; reused across packages and sockets.
class FrameInflater
{
public:
    FrameInflater();
    ~FrameInflater();
    FrameInflater(const FrameInflater &) = delete;
    FrameInflater &operator=(const FrameInflater &) = delete;

    // True when the payload is one complete zlib stream whose output left room in the area.
    bool inflate(const std::uint8_t *payload, std::size_t len);
    const std::uint8_t *output() const { return m_area; }
    std::size_t outputSize() const { return m_size; }
    // After a failed inflate: the payload decoded past the area, which holds the message's first
    // kInflateArea bytes (its header block, when the sender kept that short).
    bool overflowed() const { return m_overflowed; }

private:
    z_stream m_zs{};
    bool m_ready = false;
    bool m_overflowed = false;
    std::size_t m_size = 0;
    std::uint8_t m_area[kInflateArea];
};

// What a unit handed to the reader is.
enum class UnitKind {
    Plain, // a run of unframed bytes
    Package, // one decoded package: one whole message
    // The header block of a package that decoded past the message limit, for the answer it gets
    // (the rest of the message is gone).
    OverLimit,
};

// What one append did, for the caller's log lines.
struct FeedReport
{
    int decoded = 0; // packages inflated and queued for the reader
    int failed = 0; // packages dropped because they did not inflate
    int overLimit = 0; // packages that decoded past the limit (their header block queued when readable)
    int unframed = 0; // runs of plain bytes passed through
    int resynced = 0; // invalid headers skipped (wrong kind, length 0 or above the limit)
    int overflowed = 0; // packages or bytes dropped because the reader fell too far behind
    std::size_t grownHeld = 0; // new capacity when the held buffer grew, else 0
    std::size_t grownDecoded = 0; // new capacity when the decoded buffer grew, else 0
};

// The receive record of one stream: unscrambled bytes not yet decoded, and decoded bytes not yet
// handed to the reader.
class FrameReceiveBuffer
{
public:
    FrameReceiveBuffer();

    // bytes must already be unscrambled.
    void append(const std::uint8_t *bytes, std::size_t len, FrameInflater &inflater, FeedReport &report);
    // Copies up to room decoded bytes out; the rest stays for the next call.
    std::size_t take(void *out, std::size_t room);
    // Copies the next unit out: one decoded package (*package true) or one run of unframed bytes.
    // A unit larger than room comes out in pieces, none of them counted as a package. The header
    // blocks of packages over the limit are skipped: a reader that cannot answer them drops them.
    std::size_t takeUnit(void *out, std::size_t room, bool *package);
    // The same with every kind of unit told apart.
    std::size_t takeUnit(void *out, std::size_t room, UnitKind *kind);
    // Whole units waiting for the reader.
    std::size_t units() const { return m_units.size(); }

    std::size_t held() const { return m_held.size(); }
    std::size_t pending() const { return m_decoded.size(); }
    std::size_t heldCapacity() const { return m_held.capacity(); }
    std::size_t decodedCapacity() const { return m_decoded.capacity(); }
    void clear();

private:
    void appendSlice(const std::uint8_t *bytes, std::size_t len, FrameInflater &inflater, FeedReport &report);
    void decodeLoop(FrameInflater &inflater, FeedReport &report);
    bool skipInvalidHeader(FeedReport &report);
    void queueDecoded(const std::uint8_t *bytes, std::size_t len, UnitKind kind, FeedReport &report);
    void consume(std::size_t n);
    // Drops the over-limit header blocks at the front (only those longer than room, when given).
    void dropOverLimitFront(std::size_t room);

    struct Unit
    {
        std::size_t size;
        UnitKind kind;
    };

    std::vector<std::uint8_t> m_held;
    std::vector<std::uint8_t> m_decoded;
    // Where each package begins and ends in m_decoded: one package is one message.
    std::deque<Unit> m_units;
};

} // namespace sockframe
