// The socket layer on real loopback sockets: what reaches the wire, how reads are sized and reported,
// datagram scrambling, and the per-socket table.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "sip/stack/pjlib/sock_frame.h"
#include "sip/stack/pjlib/sock_io.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The body is 5 bytes and the whole message 102. Content-Length stands after the Authorization
// header, so the log test can tell masking one header from cutting off the rest.
const std::string kMessage = "MESSAGE sip:1002@voxlin.test SIP/2.0\r\nAuthorization: Digest response=\"abc\"\r\n"
                             "Content-Length: 5\r\n\r\nhello";

// A stream socket made by the layer, connected to a plain peer socket.
class SockIoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before any send: without this lock a send still reports success but writes
        // nothing.
        sock_compress_lock_create();
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The port is still zero here, so the kernel picks a free one; getsockname reads it back
        // for connectNew.
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(listener, 4), 0);
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
        address = a;
        // The connect completes against the listen backlog, so one thread can connect first and
        // accept afterwards.
        sock = connectNew();
        peer = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(peer, 0);
    }
    void TearDown() override
    {
        // A test that closes the socket itself sets sock to -1, so the descriptor is not closed
        // twice.
        if (sock >= 0)
            pj_sock_close(sock);
        ::close(peer);
        ::close(listener);
        // The hook outlives the fixture, so it is reset to keep later tests from logging into
        // g_logged.
        sock_io_log_hook = nullptr;
        sock_compress_lock_destroy();
    }
    // One message sent as the stack's connections send it; these are small enough to leave nothing queued.
    pj_status_t send(const void *data, pj_ssize_t *len)
    {
        std::string queued;
        const pj_status_t status = sock_send_queued(sock, data, len, 0, queued);
        EXPECT_TRUE(queued.empty()) << queued.size();
        return status;
    }
    pj_sock_t connectNew()
    {
        pj_sock_t s = -1;
        EXPECT_EQ(pj_sock_socket(AF_INET, SOCK_STREAM, 0, &s), PJ_SUCCESS);
        EXPECT_EQ(::connect(int(s), reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        return s;
    }
    // Takes the bytes by value, so scrambling in place leaves the caller's copy plain. A package
    // may be sent in pieces, each scrambled by its own call.
    void peerWrite(Bytes bytes, bool scrambleFirst = true)
    {
        if (scrambleFirst)
            sockframe::scramble(bytes.data(), bytes.size(), sock_scramble_byte());
        ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }
    // Waits until the layer's socket is readable, then receives with the given room.
    pj_status_t receive(std::string &out, pj_ssize_t room = 16000)
    {
        pollfd p{int(sock), POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 5000), 1);
        std::vector<char> buf(static_cast<std::size_t>(room));
        // len carries the room in and the received byte count out. It is used as a size only on
        // success; a failed receive leaves out empty.
        pj_ssize_t len = room;
        const pj_status_t status = pj_sock_recv(sock, buf.data(), &len, MSG_DONTWAIT);
        out.assign(buf.data(), status == PJ_SUCCESS ? std::size_t(len) : 0);
        return status;
    }
    static Bytes package(const std::string &message)
    {
        // The encoder is local, so the package is copied out before its buffer goes away.
        sockframe::FrameEncoder encoder;
        encoder.compose(message.data(), message.size(), 0); // left plain: peerWrite scrambles
        return Bytes(encoder.package(), encoder.package() + encoder.packageSize());
    }

    int listener = -1;
    int peer = -1;
    pj_sock_t sock = -1;
    sockaddr_in address{};
};

std::string g_logged;
void captureIoLog(const char *text, int len)
{
    // The hook is given a length, so the text is not taken to be null-terminated. Entries
    // accumulate until a test clears them.
    g_logged.append(text, std::size_t(len));
}

} // namespace

TEST_F(SockIoTest, SendWritesOneScrambledPackageAndReportsThePlainLength)
{
    pj_ssize_t len = pj_ssize_t(kMessage.size());
    ASSERT_EQ(send(kMessage.data(), &len), PJ_SUCCESS);
    EXPECT_EQ(len, pj_ssize_t(kMessage.size()));

    Bytes wire(8192);
    const ssize_t got = ::recv(peer, wire.data(), wire.size(), 0);
    ASSERT_GT(got, 6);
    wire.resize(std::size_t(got));
    // Scrambling a second time with the same byte restores the original.
    sockframe::scramble(wire.data(), wire.size(), sock_scramble_byte());
    ASSERT_EQ(Bytes(wire.begin(), wire.begin() + 4), (Bytes{0xFF, 0xFF, 0xFF, 0x01}));
    // Bytes 4 and 5 hold the deflated length, high byte first, without the 6 header bytes: 0x00
    // 0x64 would mean 100 and a package of 106 bytes.
    ASSERT_EQ((std::size_t(wire[4]) << 8 | wire[5]) + 6, wire.size());
    Bytes plain(4096);
    // In: the capacity of plain. Out: the inflated length, which is what gets compared.
    uLongf plainLen = plain.size();
    ASSERT_EQ(uncompress(plain.data(), &plainLen, wire.data() + 6, uLong(wire.size() - 6)), Z_OK);
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + std::ptrdiff_t(plainLen)), kMessage);
}

// What no receiver would take is refused with an error and a log entry, and nothing reaches the wire:
// too long to deflate into one package, or short when deflated but longer than a receiver inflates.
TEST_F(SockIoTest, AMessageTooLargeForOnePackageIsRefusedWithAnError)
{
    std::string noise(9000, '\0');
    std::uint32_t x = 12345;
    for (char &c : noise) {
        // A fixed-seed generator, wrapping modulo 2^32, gives the same hardly compressible bytes
        // on each run. The top byte is used because the low bits repeat after short periods. The
        // first step gives x = 87628868, so the first byte is 5.
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    // Identical bytes deflate to very little, so this passes the package limit and is refused for
    // its inflated size alone. A text of exactly kInflateArea bytes is already too long.
    const std::string repeated(sockframe::kInflateArea, 'a');
    sock_io_log_hook = captureIoLog;
    const std::string *messages[] = {&noise, &repeated};
    for (const std::string *message : messages) {
        g_logged.clear();
        pj_ssize_t len = pj_ssize_t(message->size());
        EXPECT_EQ(send(message->data(), &len), PJ_ETOOBIG) << message->size();
        EXPECT_EQ(len, -1);
        EXPECT_NE(g_logged.find("not sent"), std::string::npos) << g_logged;
    }
    pollfd p{peer, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);
    // The connection carries on.
    pj_ssize_t len = pj_ssize_t(kMessage.size());
    EXPECT_EQ(send(kMessage.data(), &len), PJ_SUCCESS);
}

TEST_F(SockIoTest, ReceiveReadsAQuarterOfTheRoom)
{
    // The text does not begin with the package marker, so it is handed on as it came, and the
    // output sizes equal the bytes read: 16000 / 4 = 4000, then the remaining 2000.
    const std::string text(6000, 'x');
    peerWrite(Bytes(text.begin(), text.end()));
    std::string out;
    ASSERT_EQ(receive(out, 16000), PJ_SUCCESS);
    EXPECT_EQ(out.size(), 4000u);
    ASSERT_EQ(receive(out, 16000), PJ_SUCCESS);
    EXPECT_EQ(out.size(), 2000u);
}

TEST_F(SockIoTest, PartialPackageIsWouldBlockThenTheWholeMessage)
{
    const Bytes pkg = package(kMessage);
    // Four bytes are just the marker, before the length field, so the receiver cannot yet know the
    // package's size and must keep them for the next call.
    peerWrite(Bytes(pkg.begin(), pkg.begin() + 4));
    std::string out;
    EXPECT_EQ(receive(out), PJ_EWOULDBLOCK);
    peerWrite(Bytes(pkg.begin() + 4, pkg.end()));
    ASSERT_EQ(receive(out), PJ_SUCCESS);
    EXPECT_EQ(out, kMessage);
}

TEST_F(SockIoTest, LeftoverDecodedBytesAreHandedOnWithoutNewData)
{
    // A well-compressible message: its package fits a quarter of the room, its text does not fit the room.
    const std::string longMessage = kMessage + std::string(3000, 'a');
    // With room for 1000 the layer reads at most 250 wire bytes, so the whole package has to fit
    // in that. The text is 102 + 3000 = 3102 bytes, which leaves 2102 waiting after the first
    // receive.
    peerWrite(package(longMessage));
    std::string first;
    ASSERT_EQ(receive(first, 1000), PJ_SUCCESS);
    EXPECT_EQ(first, longMessage.substr(0, 1000));
    EXPECT_EQ(sock_pending_decoded(sock), longMessage.size() - 1000);
    // Nothing more on the wire: the waiting bytes still come out, room by room.
    std::string rest;
    std::vector<char> buf(1000);
    // receive() would poll a socket with nothing left to read, so pj_sock_recv is called directly.
    // Three rounds give 1000, 1000 and 102 bytes; the limit of 10 ends the loop if calls return no
    // bytes.
    for (int i = 0; i < 10 && rest.size() < longMessage.size() - 1000; ++i) {
        pj_ssize_t len = 1000;
        ASSERT_EQ(pj_sock_recv(sock, buf.data(), &len, MSG_DONTWAIT), PJ_SUCCESS);
        rest.append(buf.data(), std::size_t(len));
    }
    EXPECT_EQ(rest, longMessage.substr(1000));
}

TEST_F(SockIoTest, PeerCloseIsSuccessWithNoBytes)
{
    ::shutdown(peer, SHUT_WR);
    // Starts non-empty, so the final check proves that receive replaced it.
    std::string out = "x";
    EXPECT_EQ(receive(out), PJ_SUCCESS);
    EXPECT_TRUE(out.empty());
}

TEST_F(SockIoTest, ClosingFreesTheEntryForTheNextSocketWithEmptyBuffers)
{
    const Bytes pkg = package(kMessage);
    peerWrite(Bytes(pkg.begin(), pkg.begin() + 10)); // a partial package left behind
    std::string out;
    EXPECT_EQ(receive(out), PJ_EWOULDBLOCK);
    const int index = sock_catch_index(sock);
    ASSERT_GE(index, 0);
    pj_sock_close(sock);
    // Keeps TearDown from closing the old descriptor if connectNew's number differs or the test
    // stops early.
    sock = -1;
    EXPECT_EQ(sock_catch_index(sock), -1);

    sock = connectNew();
    ::close(peer);
    peer = ::accept(listener, nullptr, nullptr);
    // The same entry is reused, so ten stale bytes left in it would precede the new package and
    // spoil its decoding.
    EXPECT_EQ(sock_catch_index(sock), index);
    peerWrite(package(kMessage));
    ASSERT_EQ(receive(out), PJ_SUCCESS);
    EXPECT_EQ(out, kMessage);
}

TEST_F(SockIoTest, WithoutTheCompressionLockNothingIsWrittenOrHandedOn)
{
    sock_compress_lock_destroy();
    pj_ssize_t len = pj_ssize_t(kMessage.size());
    // The caller sees success even though nothing is sent, so only the peer's side can show the
    // difference.
    EXPECT_EQ(send(kMessage.data(), &len), PJ_SUCCESS);
    pollfd p{peer, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);
}

TEST_F(SockIoTest, SocketLogMasksAuthorization)
{
    sock_io_log_hook = captureIoLog;
    pj_ssize_t len = pj_ssize_t(kMessage.size());
    ASSERT_EQ(send(kMessage.data(), &len), PJ_SUCCESS);
    // The logged count is the plain message length, 102, not the size of the package on the wire.
    EXPECT_NE(g_logged.find("sended " + std::to_string(kMessage.size()) + " bytes out, via socket("),
              std::string::npos);
    EXPECT_NE(g_logged.find("Content-Length: 5"), std::string::npos);
    EXPECT_EQ(g_logged.find("response=\"abc\""), std::string::npos);
}

TEST(SockIoDatagram, SendtoScramblesTheWireAndLeavesTheCallerBufferAlone)
{
    const int rx = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t alen = sizeof a;
    ASSERT_EQ(::bind(rx, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ::getsockname(rx, reinterpret_cast<sockaddr *>(&a), &alen);
    pj_sock_t tx = -1;
    ASSERT_EQ(pj_sock_socket(AF_INET, SOCK_DGRAM, 0, &tx), PJ_SUCCESS);
    // Datagram sockets get no entry in the per-socket table; each datagram is unscrambled on its
    // own.
    EXPECT_EQ(sock_catch_index(tx), -1);

    Bytes rtp(172);
    for (std::size_t i = 0; i < rtp.size(); ++i)
        rtp[i] = std::uint8_t(i * 7);
    const Bytes original = rtp;
    pj_ssize_t len = pj_ssize_t(rtp.size());
    ASSERT_EQ(pj_sock_sendto(tx, rtp.data(), &len, 0, reinterpret_cast<sockaddr *>(&a), sizeof a), PJ_SUCCESS);
    EXPECT_EQ(rtp, original);

    Bytes wire(2048);
    // MSG_PEEK leaves the datagram queued, so pj_sock_recvfrom below reads the same one.
    const ssize_t got = ::recv(rx, wire.data(), wire.size(), MSG_PEEK);
    ASSERT_EQ(got, ssize_t(rtp.size()));
    for (std::size_t i = 0; i < rtp.size(); ++i)
        ASSERT_EQ(wire[i], std::uint8_t(original[i] ^ sock_scramble_byte())) << i;

    Bytes back(2048);
    pj_ssize_t backLen = pj_ssize_t(back.size());
    ASSERT_EQ(pj_sock_recvfrom(rx, back.data(), &backLen, 0, nullptr, nullptr), PJ_SUCCESS);
    back.resize(std::size_t(backLen));
    EXPECT_EQ(back, original);
    pj_sock_close(tx);
    ::close(rx);
}
