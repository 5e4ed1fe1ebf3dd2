#pragma once

// One framed SIP connection driven by the test itself, byte for byte: it writes whatever text it is
// given as one package (or as plain bytes) and reads back whole messages with the same codec and
// splitter the stack uses. It connects to a server, or listens for the user agent to connect to it.
// Reads wait on the socket with a bounded time-out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <osipparser2/osip_parser.h>

#include "sip/stack/pjlib/sock_frame.h"
#include "sip/stack/pjlib/sock_io.h"
#include "sip/stack/pjsip/SipDigest.h"
#include "sip/stack/pjsip/SipMessageRules.h"
#include "sip/stack/pjsip/SipStreamSplitter.h"

class RawFramedPeer
{
public:
    ~RawFramedPeer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_listenFd >= 0)
            ::close(m_listenFd);
    }

    // receiveRoom > 0 shrinks the socket's receive buffer (a peer that reads slowly fills up sooner).
    static std::unique_ptr<RawFramedPeer> connectTo(std::uint16_t port, int receiveRoom = 0)
    {
        auto peer = std::unique_ptr<RawFramedPeer>(new RawFramedPeer);
        peer->m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveRoom > 0)
            ::setsockopt(peer->m_fd, SOL_SOCKET, SO_RCVBUF, &receiveRoom, sizeof receiveRoom);
        const sockaddr_in where = loopback(port);
        if (::connect(peer->m_fd, reinterpret_cast<const sockaddr *>(&where), sizeof where) != 0)
            return nullptr;
        peer->noDelay();
        return peer;
    }
    // Listens on an ephemeral loopback port; accept() takes the connection, with receiveRoom as for
    // connectTo.
    static std::unique_ptr<RawFramedPeer> listen(std::uint16_t *port, int receiveRoom = 0)
    {
        auto peer = std::unique_ptr<RawFramedPeer>(new RawFramedPeer);
        peer->m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveRoom > 0)
            ::setsockopt(peer->m_listenFd, SOL_SOCKET, SO_RCVBUF, &receiveRoom, sizeof receiveRoom);
        sockaddr_in where = loopback(0);
        socklen_t len = sizeof where;
        if (::bind(peer->m_listenFd, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0
            || ::listen(peer->m_listenFd, 4) != 0
            || ::getsockname(peer->m_listenFd, reinterpret_cast<sockaddr *>(&where), &len) != 0)
            return nullptr;
        *port = ntohs(where.sin_port);
        return peer;
    }
    bool accept(int timeoutMs = 30000)
    {
        pollfd p { m_listenFd, POLLIN, 0 };
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        m_fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        noDelay();
        return m_fd >= 0;
    }

    // The text as one package.
    bool send(const std::string &text)
    {
        if (m_encoder.compose(text.data(), text.size(), sock_scramble_byte()) != sockframe::ComposeStatus::Ok)
            return false;
        return writeAll(m_encoder.package(), m_encoder.packageSize());
    }
    // The text as one package whatever its size, as a sender that ignores the message limit frames
    // it: the receiver inflates it past its area.
    bool sendPastTheLimit(const std::string &text)
    {
        std::vector<std::uint8_t> package(sockframe::kHeaderLen + sockframe::kPackageMax);
        uLongf size = sockframe::kPayloadMax;
        if (::compress2(package.data() + sockframe::kHeaderLen, &size,
                reinterpret_cast<const Bytef *>(text.data()), uLong(text.size()), 9)
            != Z_OK)
            return false;
        const std::uint8_t head[]
            = { 0xFF, 0xFF, 0xFF, 0x01, std::uint8_t(size >> 8), std::uint8_t(size & 0xFF) };
        std::copy(std::begin(head), std::end(head), package.begin());
        package.resize(sockframe::kHeaderLen + size);
        sockframe::scramble(package.data(), package.size(), sock_scramble_byte());
        return writeAll(package.data(), package.size());
    }
    // The bytes as they are, scrambled but not framed (a peer that does not frame).
    bool sendPlain(std::string bytes)
    {
        sockframe::scramble(
            reinterpret_cast<std::uint8_t *>(bytes.data()), bytes.size(), sock_scramble_byte());
        return writeAll(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    }
    // The next whole message (keep-alive traffic skipped); nothing on time-out or close.
    std::optional<std::string> next(int timeoutMs = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string message;
        while (!m_splitter.next(message)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p { m_fd, POLLIN, 0 };
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                return std::nullopt;
            std::uint8_t bytes[4096];
            const ssize_t got = ::recv(m_fd, bytes, sizeof bytes, 0);
            if (got <= 0)
                return std::nullopt;
            sockframe::scramble(bytes, std::size_t(got), sock_scramble_byte());
            sockframe::FeedReport report;
            m_received.append(bytes, std::size_t(got), m_inflater, report);
            char unit[sockframe::kInflateArea];
            bool package = false;
            for (std::size_t n; (n = m_received.takeUnit(unit, sizeof unit, &package)) > 0;) {
                if (package)
                    m_splitter.feedPackage(unit, n);
                else
                    m_splitter.feed(unit, n);
            }
        }
        return message;
    }
    // The next message whose Call-ID is callId (others skipped).
    std::optional<std::string> nextOf(const std::string &callId, int timeoutMs = 30000)
    {
        for (;;) {
            auto message = next(timeoutMs);
            if (!message || headerOf(*message, "call-id") == callId)
                return message;
        }
    }
    // Signs in at the registrar on address ("127.0.0.1:port") as user, answering its digest
    // challenge; true on 200.
    bool registerAs(const std::string &user, const std::string &password, const std::string &address)
    {
        const std::string uri = "sip:" + address;
        const auto request = [&](int cseq, const std::string &auth) {
            return "REGISTER " + uri + " SIP/2.0\r\nVia: SIP/2.0/TCP 127.0.0.1:9;branch=z9hG4bKreg"
                + std::to_string(cseq) + "\r\nFrom: <sip:" + user + "@127.0.0.1>;tag=r1\r\nTo: <sip:" + user
                + "@127.0.0.1>\r\nCall-ID: reg-" + user + "\r\nCSeq: " + std::to_string(cseq)
                + " REGISTER\r\nMax-Forwards: 70\r\nContact: <sip:" + user + "@127.0.0.1:9;transport=tcp>\r\n"
                + auth + "Content-Length: 0\r\n\r\n";
        };
        if (!send(request(1, "")))
            return false;
        const auto challenge = nextOf("reg-" + user);
        if (!challenge)
            return false;
        osip_message_t *parsed = nullptr;
        osip_message_init(&parsed);
        SipDigest::Challenge c;
        const bool ok = osip_message_parse(parsed, challenge->data(), challenge->size()) == 0
            && SipDigest::parseChallenge(parsed, &c);
        osip_message_free(parsed);
        if (!ok)
            return false;
        const std::string auth
            = SipDigest::authorizationValue(c, user, password, "REGISTER", uri, 1, "c0ffee");
        if (!send(request(2, "Authorization: " + auth + "\r\n")))
            return false;
        const auto answer = nextOf("reg-" + user);
        return answer && statusOf(*answer) == 200;
    }
    // Closes the connection (the listening socket stays).
    void disconnect()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Closes the connection with a reset, as a lost network leaves it: the other end's next write fails.
    void reset()
    {
        const linger now { 1, 0 };
        if (m_fd >= 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        disconnect();
    }
    int fd() const { return m_fd; }

    static std::string headerOf(const std::string &message, const char *name)
    {
        SipMessageRules::Message m;
        SipMessageRules::read(message, &m);
        const SipMessageRules::Header *h = m.find(name);
        return h ? h->value : std::string();
    }
    static int statusOf(const std::string &message)
    {
        SipMessageRules::Message m;
        SipMessageRules::read(message, &m);
        return m.isRequest ? 0 : m.status;
    }

private:
    RawFramedPeer() = default;

    static sockaddr_in loopback(std::uint16_t port)
    {
        sockaddr_in where {};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return where;
    }
    // Each message goes out at once, as the stack's own sockets send them.
    void noDelay()
    {
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    bool writeAll(const std::uint8_t *data, std::size_t len)
    {
        while (len > 0) {
            const ssize_t n = ::send(m_fd, data, len, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            len -= std::size_t(n);
        }
        return true;
    }

    int m_fd = -1;
    int m_listenFd = -1;
    sockframe::FrameEncoder m_encoder;
    sockframe::FrameInflater m_inflater;
    sockframe::FrameReceiveBuffer m_received;
    SipStreamSplitter m_splitter;
};
