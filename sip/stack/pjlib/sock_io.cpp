/*
 * Moves SIP over sockets: stream messages go out as deflated, scrambled packages and come back
 * through a receive record per socket, while datagrams are just XOR-ed. One module holds the
 * encoder, the inflater and the table of records, and its mutex covers them for every socket. It
 * must exist before pj_sock_socket opens a stream, since the record is made there; pj_sock_close
 * frees it. A send composes under the lock and leaves unwritten bytes in the caller's queue for
 * sock_flush_queue. A receive reads the socket first, then decodes and takes output under the
 * lock.
 */
#include "sip/stack/pjlib/sock_io.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "core/DeploymentConfig.h"
#include "core/MyLog.h"
#include "sip/stack/pjlib/sock_frame.h"

// Both hooks are plain pointers read without a lock on whichever thread sends or receives, so they
// belong in place before traffic starts. The log hook can run while the compression lock is held,
// and a slow one then delays every stream.
void (*sock_io_activity_hook)() = nullptr;
void (*sock_io_log_hook)(const char *text, int len) = nullptr;

namespace {

using namespace sockframe;

constexpr int kLogEntryMax = 8191;

// One slot of the receive table. The used flag marks it taken, not sock, because a freed slot has
// sock 0 and that is a valid descriptor number.
struct CatchEntry
{
    pj_sock_t sock = 0;
    bool used = false;
    std::unique_ptr<FrameReceiveBuffer> record;
};

// Everything the compression lock guards.
struct CompressionModule
{
    // Recursive, so a log hook called under the lock can call back into these functions on the
    // same thread without deadlocking.
    std::recursive_mutex mutex; // "compression module mutex"
    FrameEncoder encoder;
    FrameInflater inflater;
    std::array<CatchEntry, kCompBufferCatchSize> table;
};

// Guards the g_module pointer alone, for as long as it takes to copy, set or reset it. What the
// module contains is guarded by its own mutex.
std::mutex g_moduleGuard;
std::shared_ptr<CompressionModule> g_module;
std::atomic<bool> g_trace{std::getenv("VOXLIN_SOCK_TRACE") != nullptr};

// Hands out a shared copy, so a call already under way keeps the module alive if
// sock_compress_lock_destroy runs meanwhile. Callers declare this copy before their lock_guard, so
// the mutex is unlocked before the last reference can go.
std::shared_ptr<CompressionModule> module()
{
    std::lock_guard guard(g_moduleGuard);
    return g_module;
}

void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));
void trace(const char *format, ...)
{
    if (!g_trace)
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// One socket-log entry: to the hook when installed, and to the trace. Authorization values are masked
// before anything is written.
void logEntry(const char *format, ...) __attribute__((format(printf, 1, 2)));
void logEntry(const char *format, ...)
{
    if (!sock_io_log_hook && !g_trace)
        return;
    char entry[kLogEntryMax + 1];
    va_list args;
    va_start(args, format);
    int len = std::vsnprintf(entry, sizeof entry, format, args);
    va_end(args);
    if (len < 0)
        return;
    // vsnprintf returns the length the full text would have had, not what it stored: a
    // 9000-character entry reports 9000 while the array holds 8191 and the terminator.
    len = std::min(len, kLogEntryMax);
    const QByteArray masked = redact_secrets(QString::fromUtf8(entry, len)).toUtf8();
    if (sock_io_log_hook)
        sock_io_log_hook(masked.constData(), int(masked.size()));
    // The text goes in as an argument, since message content may hold percent signs that would be
    // read as conversions if it were the format.
    trace("\n%s\n", masked.constData());
}

void logContent(const char *verb, pj_sock_t sock, const void *data, std::size_t len)
{
    if (!sock_io_log_hook && !g_trace)
        return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The content need not end in a zero byte, so the precision bounds how far it is read. The
    // first letter of verb selects the wording for outgoing data, so a new verb starting with s
    // would be logged as a send.
    logEntry("<<TCP: %4d-%02d-%02d %02d:%02d:%02d %s %d bytes%s via socket(%d), content:>>\n%.*s",
             local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
             verb, int(len), verb[0] == 's' ? " out," : ",", int(sock), int(std::min<std::size_t>(len, kLogEntryMax)),
             static_cast<const char *>(data));
}

// The caller must hold the module's mutex, and the entry may be used only while it stays held:
// pj_sock_close can empty the slot as soon as it is released.
CatchEntry *findEntry(CompressionModule &m, pj_sock_t sock)
{
    for (CatchEntry &e : m.table) {
        if (e.used && e.sock == sock)
            return &e;
    }
    return nullptr;
}

void logReport(pj_sock_t sock, const FeedReport &r)
{
    if (r.grownHeld)
        trace("\n\tcompressedBufferSize is too short, <<recreate>> compressedBuffer for socket(%d)\n", int(sock));
    if (r.grownDecoded)
        trace("\n\tdecompressedBufferSize is too short, <<recreate>> decompressedBuffer for socket(%d)\n",
              int(sock));
    // Traces one line per package, so a single read that completed three packages prints three
    // lines. The log entries below give one line with a count instead.
    for (int i = 0; i < r.decoded; ++i)
        trace("\n\tDecompress data OK for socket(%d)\n", int(sock));
    for (int i = 0; i < r.failed; ++i)
        trace("\n\tDecompress data failed for socket(%d)\n", int(sock));
    if (r.unframed)
        trace("\n\tRecieve umcompressed data for socket(%d)\n", int(sock));
    if (r.failed)
        logEntry("<<IO Debug>>: %d package(s) failed to decompress for socket(%d), dropped", r.failed, int(sock));
    if (r.overLimit)
        logEntry("<<IO Debug>>: %d package(s) decoded past the %d-byte limit for socket(%d)", r.overLimit,
                 int(siplimits::kMaxMessage), int(sock));
    if (r.resynced)
        logEntry("<<IO Debug>>: invalid package header for socket(%d), skipped to the next package",
                 int(sock));
    if (r.overflowed)
        logEntry("<<IO Debug>>: receive limit reached for socket(%d), %d package(s) dropped", int(sock),
                 r.overflowed);
}

} // namespace

// Calling it again while a module exists changes nothing, so the records of open streams survive.
void sock_compress_lock_create()
{
    std::lock_guard guard(g_moduleGuard);
    if (!g_module)
        g_module = std::make_shared<CompressionModule>();
}

void sock_compress_lock_destroy()
{
    std::lock_guard guard(g_moduleGuard);
    g_module.reset();
}

void sock_set_trace(bool on)
{
    g_trace = on;
}

std::uint8_t sock_scramble_byte()
{
    return DeploymentConfig::sipScrambleByte();
}

void sock_scramble_datagram(void *data, std::size_t len)
{
    scramble(static_cast<std::uint8_t *>(data), len, sock_scramble_byte());
}

pj_status_t pj_sock_socket(int family, int type, int protocol, pj_sock_t *sock)
{
    if (!sock)
        return PJ_EINVAL;
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0)
        return PJ_STATUS_FROM_OS(errno);
    *sock = fd;
    trace("\n\tpj_sock_socket socket(%d)\n", fd);
    // Datagram sockets need no record, as each datagram is unscrambled whole in the caller's
    // buffer. The socket is open and stored in *sock by now, so the returns below still report
    // success.
    if (type != SOCK_STREAM)
        return PJ_SUCCESS;
    auto m = module();
    if (!m)
        return PJ_SUCCESS;
    std::lock_guard lock(m->mutex);
    for (std::size_t i = 0; i < m->table.size(); ++i) {
        CatchEntry &e = m->table[i];
        if (e.used)
            continue;
        e.used = true;
        e.sock = fd;
        // A stream must start with an empty record; bytes left from another one would be decoded
        // as the beginning of this one.
        if (e.record)
            e.record->clear();
        else
            e.record = std::make_unique<FrameReceiveBuffer>();
        trace("\n\tCreate compBufferCatchArrayIdx(%d) for socket(%d)\n", int(i), fd);
        break;
    }
    return PJ_SUCCESS;
}

pj_status_t pj_sock_close(pj_sock_t sock)
{
    trace("\n\tpj_sock_close socket(%d)\n", int(sock));
    // The receive buffer goes before the descriptor: once closed, its number can be handed to a socket
    // another thread opens, whose buffer this must not take.
    if (auto m = module()) {
        std::lock_guard lock(m->mutex);
        if (CatchEntry *e = findEntry(*m, sock)) {
            trace("\n\tDestroy compBufferCatchArrayIdx(%d) for socket(%d)\n", int(e - m->table.data()), int(sock));
            // Frees the record with any half-received package and decoded bytes nobody took, so
            // the slot's next socket gets a new one.
            e->record.reset();
            e->used = false;
            e->sock = 0;
        }
    }
    return ::close(int(sock)) == 0 ? PJ_SUCCESS : PJ_STATUS_FROM_OS(errno);
}

// Returns the slot's position in the table. Slot 0 is a valid answer, so callers must test for -1
// and not for zero.
int sock_catch_index(pj_sock_t sock)
{
    auto m = module();
    if (!m)
        return -1;
    std::lock_guard lock(m->mutex);
    CatchEntry *e = findEntry(*m, sock);
    return e ? int(e - m->table.data()) : -1;
}

namespace {

// What fn reads off the socket's receive record, under the lock; 0 without one.
std::size_t fromRecord(pj_sock_t sock, std::size_t (FrameReceiveBuffer::*fn)() const)
{
    auto m = module();
    if (!m)
        return 0;
    std::lock_guard lock(m->mutex);
    CatchEntry *e = findEntry(*m, sock);
    return e && e->record ? ((*e->record).*fn)() : 0;
}

} // namespace

std::size_t sock_pending_units(pj_sock_t sock)
{
    return fromRecord(sock, &FrameReceiveBuffer::units);
}

std::size_t sock_pending_decoded(pj_sock_t sock)
{
    return fromRecord(sock, &FrameReceiveBuffer::pending);
}

namespace {

// Writes what the socket takes now, never waiting; *written counts it. Running out of room is no error.
pj_status_t writeNow(int fd, const std::uint8_t *data, std::size_t len, unsigned flags, std::size_t *written)
{
    *written = 0;
    while (*written < len) {
        // MSG_DONTWAIT applies to this call even on a blocking descriptor, which matters because
        // sendPackage gets here with the compression lock held. MSG_NOSIGNAL turns a closed peer
        // into an EPIPE error instead of a SIGPIPE that would end the process.
        const ssize_t n
            = ::send(fd, data + *written, len - *written, int(flags) | MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            *written += std::size_t(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        // A full socket buffer returns success with *written below len, so callers must compare
        // the two. After a real error *written still counts the bytes that went out before it.
        return errno == EAGAIN || errno == EWOULDBLOCK ? PJ_SUCCESS : PJ_STATUS_FROM_OS(errno);
    }
    return PJ_SUCCESS;
}

// The stream send: composes the message's package and hands its bytes to put while the compression
// lock is still held, since the encoder's area is reused by the next send on any socket. A message no
// receiver would take is refused here, with nothing handed on: the stream stays intact and the caller
// learns that this message did not go.
template<typename Put>
pj_status_t sendPackage(pj_sock_t sock, const void *buf, pj_ssize_t *len, Put put)
{
    if (!buf || !len || *len < 0)
        return PJ_EINVAL;
    if (sock_io_activity_hook)
        sock_io_activity_hook();
    logContent("sended", sock, buf, std::size_t(*len));

    auto m = module();
    if (!m)
        return PJ_SUCCESS;
    trace("\n\tsock_send_queued trying to get compression mutex");
    std::lock_guard lock(m->mutex);
    trace("\n\tsock_send_queued got compression mutex");
    // On success *len keeps the plain message length, not the package size, even when part of the
    // package is only queued. On a refusal or a failed put it becomes -1.
    const ComposeStatus composed = m->encoder.compose(buf, std::size_t(*len), sock_scramble_byte());
    if (composed != ComposeStatus::Ok) {
        if (composed == ComposeStatus::CompressFailed)
            logEntry("<<IO Debug>>: Zlib compression failed for socket(%d), not sent", int(sock));
        else
            logEntry("<<IO Debug>>: %d bytes do not fit one package (at most %d bytes) for socket(%d), not sent",
                     int(*len), int(siplimits::kMaxMessage), int(sock));
        *len = -1;
        return PJ_ETOOBIG;
    }
    const std::size_t size = m->encoder.packageSize();
    // Traces the payload length as the two bytes of the package header: a payload of 300 bytes
    // shows as 1, 44.
    trace("\n\tComposeCompressionPackage datalen : %d, %d\n", int((size - kHeaderLen) >> 8),
          int((size - kHeaderLen) & 0xFF));
    logEntry("<<IO Debug>>: Sending data(%d bytes) for socket(%d)", int(size), int(sock));
    const pj_status_t status = put(m->encoder.package(), size);
    if (status != PJ_SUCCESS)
        *len = -1;
    trace("\n\tsock_send_queued release compression mutex");
    return status;
}

void logSent(pj_sock_t sock, std::size_t written)
{
    if (written)
        logEntry("<<IO Debug>>: Sent data(%d bytes) for socket(%d)", int(written), int(sock));
}

} // namespace

// Writes what the socket takes at once and queues the rest. If it takes 600 of a 1000-byte
// package, 400 bytes are queued, and the next message is queued whole behind them. The queue must
// belong to this one socket and be flushed in order.
pj_status_t sock_send_queued(pj_sock_t sock, const void *buf, pj_ssize_t *len, unsigned flags,
                             std::string &queue)
{
    return sendPackage(sock, buf, len, [&](const std::uint8_t *package, std::size_t size) {
        std::size_t written = 0;
        // Behind bytes already waiting nothing may be written, or packages would interleave.
        if (queue.empty()) {
            const pj_status_t status = writeNow(int(sock), package, size, flags, &written);
            if (status != PJ_SUCCESS)
                return status;
            logSent(sock, written);
        }
        if (written < size) {
            queue.append(reinterpret_cast<const char *>(package) + written, size - written);
            logEntry("<<IO Debug>>: Queued data(%d bytes) for socket(%d), %d bytes waiting",
                     int(size - written), int(sock), int(queue.size()));
        }
        return PJ_SUCCESS;
    });
}

// The queued bytes are already framed and scrambled, so they go out unchanged. Success may leave
// bytes in the queue; the caller checks it to know whether to flush again. No lock is taken here,
// so the caller must keep this from running alongside sock_send_queued on the same queue.
pj_status_t sock_flush_queue(pj_sock_t sock, std::string &queue, std::size_t *written)
{
    std::size_t done = 0;
    const pj_status_t status
        = writeNow(int(sock), reinterpret_cast<const std::uint8_t *>(queue.data()), queue.size(), 0, &done);
    // Done before the status is looked at, so bytes written ahead of an error are not sent twice.
    queue.erase(0, done);
    logSent(sock, done);
    if (written)
        *written = done;
    return status;
}

namespace {

// Both stream receives. With package null every waiting decoded byte is handed on, as the stack's
// socket layer always did; with it, one unit at a time, so that a package's message keeps its bounds.
pj_status_t receive(pj_sock_t sock, void *buf, pj_ssize_t *len, unsigned flags, sockframe::UnitKind *package)
{
    if (!buf || !len || *len <= 0)
        return PJ_EINVAL;
    const std::size_t room = std::size_t(*len);
    auto *bytes = static_cast<std::uint8_t *>(buf);
    ssize_t got = -1;
    // One unit at a time: a unit already waiting is handed on before the socket is read again, so
    // that decoded messages never pile up faster than they are taken.
    const bool unitWaiting = package && sock_pending_units(sock) > 0;
    if (!unitWaiting) {
        // Reads at most a quarter of the room, and at least one byte: room for 8000 allows 2000
        // wire bytes. Decoded output beyond the room waits in the record. The lock is not held, so
        // a blocking read does not stop other sockets, but two threads reading one stream could
        // append their bytes out of order.
        got = ::recv(int(sock), bytes, std::max<std::size_t>(room / 4, 1), int(flags));
        if (got < 0) {
            const int err = errno;
            // Decoded bytes left over from an earlier read are handed on now rather than stranded
            // until the peer happens to send again.
            if ((err != EAGAIN && err != EWOULDBLOCK) || sock_pending_decoded(sock) == 0)
                return PJ_STATUS_FROM_OS(err);
            got = -1;
        } else {
            logEntry("<<IO Debug>>: Recieved data(%d bytes) via socket(%d)", int(got), int(sock));
            // XOR works byte by byte, so a read that ends in the middle of a package unscrambles
            // correctly without the rest.
            scramble(bytes, std::size_t(got), sock_scramble_byte());
        }
    }

    *len = 0;
    auto m = module();
    if (!m)
        return PJ_SUCCESS;
    std::size_t handed = 0;
    {
        trace("\n\tpj_sock_recv trying to get compression mutex");
        std::lock_guard lock(m->mutex);
        trace("\n\tpj_sock_recv got compression mutex");
        CatchEntry *e = findEntry(*m, sock);
        if (!e || !e->record)
            return PJ_SUCCESS;
        if (got > 0) {
            FeedReport report;
            trace("\n\tCopying data to compressedBuffer for socket(%d)\n", int(sock));
            // The caller's buffer holds the raw bytes here and receives the decoded ones below.
            // This works because append copies its input into the record before anything is taken
            // out.
            e->record->append(bytes, std::size_t(got), m->inflater, report);
            logReport(sock, report);
        }
        // Read before taking, since taking removes the bytes from the record.
        const std::size_t waiting = e->record->pending();
        // A UnitKind pointer selects the takeUnit overload that also delivers the header block of
        // an over-limit package, provided it fits the room. take drops such blocks.
        handed = package ? e->record->takeUnit(bytes, room, package) : e->record->take(bytes, room);
        if (handed)
            trace(handed == waiting ? "\n\tGet all(%d/%d) decompressed data for socket(%d)\n"
                                    : "\n\tGet %d/%d decompressed data for socket(%d)\n",
                  int(room), int(waiting), int(sock));
        trace("\n\tpj_sock_recv release compression mutex");
    }
    // Bytes that arrived without completing anything, such as 500 of a 906-byte package, give
    // would-block, so the caller waits for more. Success with *len 0 is what end of stream looks
    // like, and must not be returned for them.
    if (handed == 0)
        return got > 0 ? PJ_EWOULDBLOCK : PJ_SUCCESS;
    *len = pj_ssize_t(handed);
    if (handed >= 2 && bytes[0] == '\r' && bytes[1] == '\n')
        trace("\nCarriage return recieved!");
    if (sock_io_activity_hook)
        sock_io_activity_hook();
    logContent("recieve", sock, bytes, handed);
    return PJ_SUCCESS;
}

} // namespace

pj_status_t pj_sock_recv(pj_sock_t sock, void *buf, pj_ssize_t *len, unsigned flags)
{
    return receive(sock, buf, len, flags, nullptr);
}

pj_status_t sock_recv_unit(
    pj_sock_t sock, void *buf, pj_ssize_t *len, unsigned flags, sockframe::UnitKind *kind)
{
    // Passing a pointer is what switches receive to one unit at a time, so a local is used even
    // when the caller does not want the kind. It starts as Plain, which is what the caller sees
    // after an error.
    sockframe::UnitKind taken = sockframe::UnitKind::Plain;
    const pj_status_t status = receive(sock, buf, len, flags, &taken);
    if (kind)
        *kind = taken;
    return status;
}

// Sends one datagram, scrambled but neither deflated nor framed, without the compression lock. An
// empty datagram is allowed and may come with a null buffer.
pj_status_t pj_sock_sendto(pj_sock_t sock, const void *buf, pj_ssize_t *len, unsigned flags,
                           const sockaddr *to, int tolen)
{
    if (!len || *len < 0 || (*len > 0 && !buf))
        return PJ_EINVAL;
    // Scrambled in a copy: the caller's buffer may be shared with other destinations.
    std::uint8_t small[2048];
    // Used only above 2048 bytes; smaller datagrams are copied on the stack and need no
    // allocation.
    std::vector<std::uint8_t> large;
    std::uint8_t *copy = small;
    if (std::size_t(*len) > sizeof small) {
        large.resize(std::size_t(*len));
        copy = large.data();
    }
    if (*len > 0) {
        std::memcpy(copy, buf, std::size_t(*len));
        sock_scramble_datagram(copy, std::size_t(*len));
    }
    const ssize_t sent = ::sendto(int(sock), copy, std::size_t(*len), int(flags) | MSG_NOSIGNAL, to, socklen_t(tolen));
    if (sent < 0) {
        *len = -1;
        return PJ_STATUS_FROM_OS(errno);
    }
    *len = sent;
    return PJ_SUCCESS;
}

pj_status_t pj_sock_recvfrom(pj_sock_t sock, void *buf, pj_ssize_t *len, unsigned flags, sockaddr *from,
                             int *fromlen)
{
    if (!buf || !len || *len <= 0)
        return PJ_EINVAL;
    socklen_t addrLen = fromlen ? socklen_t(*fromlen) : 0;
    const ssize_t got = ::recvfrom(int(sock), buf, std::size_t(*len), int(flags), from, fromlen ? &addrLen : nullptr);
    if (got < 0) {
        *len = -1;
        return PJ_STATUS_FROM_OS(errno);
    }
    // The system call rewrote addrLen with the sender's actual address size, which the caller
    // needs to read from.
    if (fromlen)
        *fromlen = int(addrLen);
    // Unscrambles in place, over the received bytes only; the rest of the buffer is left as it
    // was.
    sock_unscramble_datagram(buf, std::size_t(got));
    *len = got;
    return PJ_SUCCESS;
}
