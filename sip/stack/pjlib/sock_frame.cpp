#include "sip/stack/pjlib/sock_frame.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace sockframe {

namespace {

constexpr std::uint8_t kMarker[4] = {0xFF, 0xFF, 0xFF, 0x01};

bool startsWithMarkerBytes(const std::vector<std::uint8_t> &held)
{
    return held.size() >= 3 && held[0] == 0xFF && held[1] == 0xFF && held[2] == 0xFF;
}

// Grows to exactly what is needed, so that a record only ever holds what its stream demanded.
void reserveExact(std::vector<std::uint8_t> &buffer, std::size_t needed, std::size_t &grownTo)
{
    if (needed > buffer.capacity()) {
        buffer.reserve(needed);
        grownTo = buffer.capacity();
    }
}

} // namespace

void scramble(std::uint8_t *data, std::size_t len, std::uint8_t key) noexcept
{
    for (std::size_t i = 0; i < len; ++i)
        data[i] ^= key;
}

FrameEncoder::FrameEncoder()
{
    m_ready = deflateInit(&m_zs, 9) == Z_OK;
}

FrameEncoder::~FrameEncoder()
{
    if (m_ready)
        deflateEnd(&m_zs);
}

ComposeStatus FrameEncoder::compose(const void *message, std::size_t len, std::uint8_t key)
{
    m_size = 0;
    if (!m_ready || deflateReset(&m_zs) != Z_OK)
        return ComposeStatus::CompressFailed;
    m_zs.next_in = static_cast<Bytef *>(const_cast<void *>(message));
    m_zs.avail_in = uInt(len);
    m_zs.next_out = m_area + kHeaderLen;
    m_zs.avail_out = uInt(kPackageMax);
    if (len > std::numeric_limits<uInt>::max() || deflate(&m_zs, Z_FINISH) != Z_STREAM_END)
        return ComposeStatus::CompressFailed;
    // The receiver inflates at most kMaxMessage bytes, however well the message compresses.
    const std::size_t payload = m_zs.total_out;
    if (payload > kPayloadMax || len > siplimits::kMaxMessage)
        return ComposeStatus::TooLarge;
    std::memcpy(m_area, kMarker, 4);
    m_area[4] = std::uint8_t(payload >> 8);
    m_area[5] = std::uint8_t(payload & 0xFF);
    m_size = kHeaderLen + payload;
    scramble(m_area, m_size, key);
    return ComposeStatus::Ok;
}

FrameInflater::FrameInflater()
{
    m_ready = inflateInit(&m_zs) == Z_OK;
}

FrameInflater::~FrameInflater()
{
    if (m_ready)
        inflateEnd(&m_zs);
}

bool FrameInflater::inflate(const std::uint8_t *payload, std::size_t len)
{
    m_size = 0;
    m_overflowed = false;
    if (!m_ready || inflateReset(&m_zs) != Z_OK)
        return false;
    m_zs.next_in = const_cast<Bytef *>(payload);
    m_zs.avail_in = uInt(len);
    m_zs.next_out = m_area;
    m_zs.avail_out = uInt(sizeof m_area);
    const int result = ::inflate(&m_zs, Z_FINISH);
    if (m_zs.avail_out == 0 && (result == Z_STREAM_END || result == Z_OK || result == Z_BUF_ERROR)) {
        m_overflowed = true;
        return false;
    }
    if (result != Z_STREAM_END)
        return false;
    m_size = m_zs.total_out;
    return true;
}

FrameReceiveBuffer::FrameReceiveBuffer()
{
    m_held.reserve(kInitialCapacity);
    m_decoded.reserve(kInitialCapacity);
}

void FrameReceiveBuffer::clear()
{
    m_held.clear();
    m_decoded.clear();
    m_units.clear();
}

void FrameReceiveBuffer::append(const std::uint8_t *bytes, std::size_t len, FrameInflater &inflater,
                                FeedReport &report)
{
    while (len > 0) {
        const std::size_t slice = std::min(len, kSliceMax);
        appendSlice(bytes, slice, inflater, report);
        bytes += slice;
        len -= slice;
    }
}

void FrameReceiveBuffer::appendSlice(const std::uint8_t *bytes, std::size_t len, FrameInflater &inflater,
                                     FeedReport &report)
{
    if (m_held.size() + len > kHeldLimit) {
        // Cannot happen with well-formed slices; kept as the last line against unbounded growth.
        m_held.clear();
        ++report.overflowed;
    }
    reserveExact(m_held, m_held.size() + len, report.grownHeld);
    m_held.insert(m_held.end(), bytes, bytes + len);
    decodeLoop(inflater, report);

    while (m_held.size() >= 7 && !startsWithMarkerBytes(m_held)) {
        // Plain text from a peer that does not frame: handed on as it is, up to the next 0xFF byte,
        // which no plain SIP text holds (UTF-8 never uses it) and which may begin a package.
        ++report.unframed;
        const auto end = std::find(m_held.begin() + 1, m_held.end(), std::uint8_t(0xFF));
        queueDecoded(m_held.data(), std::size_t(end - m_held.begin()), UnitKind::Plain, report);
        m_held.erase(m_held.begin(), end);
        decodeLoop(inflater, report);
    }
}

void FrameReceiveBuffer::decodeLoop(FrameInflater &inflater, FeedReport &report)
{
    while (m_held.size() >= 4 && startsWithMarkerBytes(m_held)) {
        if (m_held[3] != 0x01) {
            if (!skipInvalidHeader(report))
                break;
            continue;
        }
        if (m_held.size() < kHeaderLen)
            break;
        const std::size_t payload = std::size_t(m_held[4]) << 8 | m_held[5];
        if (payload == 0 || payload > kPayloadMax) {
            if (!skipInvalidHeader(report))
                break;
            continue;
        }
        if (m_held.size() < kHeaderLen + payload)
            break;
        if (inflater.inflate(m_held.data() + kHeaderLen, payload)) {
            ++report.decoded;
            queueDecoded(inflater.output(), inflater.outputSize(), UnitKind::Package, report);
        } else if (inflater.overflowed()) {
            // The sender broke the limit, but its request can still be told so when its header
            // block came whole.
            ++report.overLimit;
            const auto *area = inflater.output();
            static constexpr std::uint8_t kBlockEnd[] = { '\r', '\n', '\r', '\n' };
            const auto *end
                = std::search(area, area + kInflateArea, std::begin(kBlockEnd), std::end(kBlockEnd));
            if (end != area + kInflateArea)
                queueDecoded(area, std::size_t(end - area) + 4, UnitKind::OverLimit, report);
        } else {
            ++report.failed;
        }
        m_held.erase(m_held.begin(), m_held.begin() + std::ptrdiff_t(kHeaderLen + payload));
    }
}

bool FrameReceiveBuffer::skipInvalidHeader(FeedReport &report)
{
    // Senders never write such a header: skip to the next marker so the stream cannot stall, keeping
    // a tail of 0xFF bytes that may be the start of a marker still arriving.
    ++report.resynced;
    auto next = std::search(m_held.begin() + 1, m_held.end(), std::begin(kMarker), std::end(kMarker));
    if (next == m_held.end()) {
        std::size_t keep = 0;
        while (keep < 3 && keep < m_held.size() - 1 && m_held[m_held.size() - 1 - keep] == 0xFF)
            ++keep;
        next = m_held.end() - std::ptrdiff_t(keep);
    }
    m_held.erase(m_held.begin(), next);
    return !m_held.empty();
}

void FrameReceiveBuffer::queueDecoded(
    const std::uint8_t *bytes, std::size_t len, UnitKind kind, FeedReport &report)
{
    if (m_decoded.size() + len > kDecodedLimit) {
        ++report.overflowed;
        return;
    }
    reserveExact(m_decoded, m_decoded.size() + len, report.grownDecoded);
    m_decoded.insert(m_decoded.end(), bytes, bytes + len);
    if (kind == UnitKind::Plain && !m_units.empty() && m_units.back().kind == UnitKind::Plain)
        m_units.back().size += len;
    else
        m_units.push_back(Unit { len, kind });
}

void FrameReceiveBuffer::consume(std::size_t n)
{
    m_decoded.erase(m_decoded.begin(), m_decoded.begin() + std::ptrdiff_t(n));
    while (n > 0 && !m_units.empty()) {
        Unit &front = m_units.front();
        if (front.size > n) {
            // What is left of a package read in pieces is no longer a whole message.
            front.size -= n;
            front.kind = UnitKind::Plain;
            return;
        }
        n -= front.size;
        m_units.pop_front();
    }
}

void FrameReceiveBuffer::dropOverLimitFront(std::size_t room)
{
    // A header block kept for its answer means nothing as stream bytes, nor in pieces.
    while (!m_units.empty() && m_units.front().kind == UnitKind::OverLimit
        && (room == 0 || m_units.front().size > room))
        consume(m_units.front().size);
}

std::size_t FrameReceiveBuffer::take(void *out, std::size_t room)
{
    std::size_t done = 0;
    for (;;) {
        dropOverLimitFront(0);
        const std::size_t n = m_units.empty() ? 0 : std::min(room - done, m_units.front().size);
        if (n == 0)
            return done;
        std::memcpy(static_cast<std::uint8_t *>(out) + done, m_decoded.data(), n);
        consume(n);
        done += n;
    }
}

std::size_t FrameReceiveBuffer::takeUnit(void *out, std::size_t room, UnitKind *kind)
{
    dropOverLimitFront(room);
    if (m_units.empty() || room == 0)
        return 0;
    const Unit front = m_units.front();
    const std::size_t n = std::min(room, front.size);
    *kind = n == front.size ? front.kind : UnitKind::Plain;
    std::memcpy(out, m_decoded.data(), n);
    consume(n);
    return n;
}

std::size_t FrameReceiveBuffer::takeUnit(void *out, std::size_t room, bool *package)
{
    dropOverLimitFront(0);
    UnitKind kind = UnitKind::Plain;
    const std::size_t n = takeUnit(out, room, &kind);
    *package = kind == UnitKind::Package;
    return n;
}

} // namespace sockframe
