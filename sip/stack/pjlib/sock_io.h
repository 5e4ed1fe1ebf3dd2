#pragma once

// The stack's socket layer. Stream sends and receives carry whole SIP messages as framed, deflated
// and scrambled packages (sock_frame.h); datagrams are scrambled whole. The stack above works on
// plain SIP text and plain RTP only.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "sip/stack/pjlib/pj_types.h"
#include "sip/stack/pjlib/sock_frame.h"

inline constexpr int kCompBufferCatchSize = 100;

// Optional hooks, installed by the user agent when it logs to file.
extern void (*sock_io_activity_hook)();
extern void (*sock_io_log_hook)(const char *text, int len);

// The compression lock lives from stack creation to stack destruction; without it stream sends write
// nothing and stream reads hand on nothing.
void sock_compress_lock_create();
void sock_compress_lock_destroy();

pj_status_t pj_sock_socket(int family, int type, int protocol, pj_sock_t *sock);
pj_status_t pj_sock_close(pj_sock_t sock);
// Sends one whole SIP message as one package without ever waiting: what the socket takes at once is
// written, the rest of the package is appended to queue (the connection's outgoing bytes, kept by the
// caller), for sock_flush_queue once the socket has room. Anything already queued goes first, so
// packages stay whole and in order. *len stays the plain length on success. A message that does not fit
// one package (sip_limits.h) is not sent: PJ_ETOOBIG, and the stream is left as it was; any other error
// is the socket's own.
pj_status_t sock_send_queued(pj_sock_t sock, const void *buf, pj_ssize_t *len, unsigned flags,
                             std::string &queue);
// Writes as much of queue as the socket takes now, without waiting, and drops that from the queue;
// *written counts it.
pj_status_t sock_flush_queue(pj_sock_t sock, std::string &queue, std::size_t *written);
// *len is the room offered; reads at most a quarter of it and hands on decoded plain bytes.
pj_status_t pj_sock_recv(pj_sock_t sock, void *buf, pj_ssize_t *len, unsigned flags);
pj_status_t pj_sock_sendto(pj_sock_t sock, const void *buf, pj_ssize_t *len, unsigned flags,
                           const sockaddr *to, int tolen);
pj_status_t pj_sock_recvfrom(pj_sock_t sock, void *buf, pj_ssize_t *len, unsigned flags, sockaddr *from,
                             int *fromlen);

// Like pj_sock_recv, but hands on one unit at a time: a whole decoded package (one SIP message as the
// peer framed it), a run of unframed bytes, or the header block of a package over the message limit
// (sock_frame.h), which the reader answers.
pj_status_t sock_recv_unit(
    pj_sock_t sock, void *buf, pj_ssize_t *len, unsigned flags, sockframe::UnitKind *kind);

// Decoded bytes of a stream socket still waiting to be handed on, and the units they make.
std::size_t sock_pending_decoded(pj_sock_t sock);
std::size_t sock_pending_units(pj_sock_t sock);
// Index of the socket's entry in the framing table, -1 when it has none.
int sock_catch_index(pj_sock_t sock);

// The deployment's scramble byte, and the datagram transform media transports apply to every
// RTP/RTCP datagram in both directions (the transform is its own inverse).
std::uint8_t sock_scramble_byte();
void sock_scramble_datagram(void *data, std::size_t len);
inline void sock_unscramble_datagram(void *data, std::size_t len)
{
    sock_scramble_datagram(data, len);
}

// The layer's trace lines on standard output (off unless VOXLIN_SOCK_TRACE is set or turned on).
void sock_set_trace(bool on);
