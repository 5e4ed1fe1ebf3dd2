// voxlin-service as a process while it starts: its SIP port listens first (the web API's server lists
// name it), yet a client that reaches it then is answered only once the web API serves as well, since
// a registered app asks the web API at once (its group's running calls, its friends). Its stores are
// made slow to open, so that the order shows every time.
#include <gtest/gtest.h>

#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <memory>

#include "tests/sip/RawFramedPeer.h"
#include "tests/support/TestUtil.h"

#ifndef VOXLIN_SERVICE
#error "define VOXLIN_SERVICE as the path of voxlin-service"
#endif

namespace {

// Free loopback ports, each held until all are chosen so that none is chosen twice.
std::array<std::uint16_t, 4> freePorts()
{
    std::array<std::uint16_t, 4> ports {};
    std::array<int, 4> fds {};
    for (std::size_t i = 0; i < fds.size(); ++i) {
        fds[i] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where {};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof where;
        ::bind(fds[i], reinterpret_cast<sockaddr *>(&where), sizeof where);
        ::getsockname(fds[i], reinterpret_cast<sockaddr *>(&where), &len);
        ports[i] = ntohs(where.sin_port);
    }
    for (int fd : fds)
        ::close(fd);
    return ports;
}

bool listening(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    where.sin_port = htons(port);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) == 0;
    ::close(fd);
    return connected;
}

} // namespace

TEST(ServiceStart, ARequestThatArrivesWhileTheServiceStartsIsAnsweredOnlyOnceItsWebApiServes)
{
    sock_compress_lock_create();
    const auto [http, fallback, control, sip] = freePorts();
    QProcess service;
    service.start(QStringLiteral(VOXLIN_SERVICE),
        { QStringLiteral("--http-port"), QString::number(http), QStringLiteral("--fallback-port"),
            QString::number(fallback), QStringLiteral("--control-port"), QString::number(control),
            QStringLiteral("--sip-port"), QString::number(sip), QStringLiteral("--slow-start"),
            QStringLiteral("1500") });
    ASSERT_TRUE(service.waitForStarted());
    // As an app that comes back while the service starts: it connects as soon as the port takes it.
    std::unique_ptr<RawFramedPeer> app;
    ASSERT_TRUE(testutil::waitUntil([&] { return (app = RawFramedPeer::connectTo(sip)) != nullptr; }, 60000));
    ASSERT_TRUE(app->send("REGISTER sip:127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/TCP 127.0.0.1:9;branch=z9hG4bKstart1\r\n"
                          "From: <sip:100001@127.0.0.1>;tag=s1\r\nTo: <sip:100001@127.0.0.1>\r\n"
                          "Call-ID: start-1\r\nCSeq: 1 REGISTER\r\nMax-Forwards: 70\r\n"
                          "Contact: <sip:100001@127.0.0.1:9;transport=tcp>\r\nContent-Length: 0\r\n\r\n"));
    const auto answer = app->next(60000);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(RawFramedPeer::statusOf(*answer), 401); // the digest challenge
    EXPECT_TRUE(listening(http)) << "answered while the web API did not serve yet";
    service.terminate();
    service.waitForFinished(10000);
    sock_compress_lock_destroy();
}
