// The framing codec on its own: package layout, reassembly across reads, dropping and resynchronising
// on bad packages, pass-through of unframed text, and the bounds a peer cannot push past.
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "sip/stack/pjlib/sip_limits.h"
#include "sip/stack/pjlib/sock_frame.h"

using namespace sockframe;

namespace {

// Both directions use this one key: the helpers scramble with it and feed() undoes it with the
// same value, so a different key on either side would make every marker unrecognisable.
constexpr std::uint8_t kKey = 0x6B;
using Bytes = std::vector<std::uint8_t>;

// A complete message without a body: its only blank line is at its very end. The tests on header
// blocks rely on that, since cutting after the blank line gives the whole text back.
const std::string kRegister = "REGISTER sip:voxlin.test SIP/2.0\r\n"
                              "Via: SIP/2.0/TCP 10.0.0.2:5071;rport;branch=z9hG4bK1\r\n"
                              "From: <sip:1001@voxlin.test>;tag=a1\r\nTo: <sip:1001@voxlin.test>\r\n"
                              "Call-ID: c1\r\nCSeq: 1 REGISTER\r\nContent-Length: 0\r\n\r\n";

// The bytes returned are already scrambled, as they would be on the wire, so a test that looks at
// the layout has to unscramble them first. They are copied out because the encoder's own buffer
// ends with this function.
Bytes package(const std::string &message)
{
    FrameEncoder encoder;
    EXPECT_EQ(encoder.compose(message.data(), message.size(), kKey), ComposeStatus::Ok);
    return Bytes(encoder.package(), encoder.package() + encoder.packageSize());
}

Bytes scrambled(const std::string &plain)
{
    Bytes b(plain.begin(), plain.end());
    scramble(b.data(), b.size(), kKey);
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Feeds one read as the socket layer does: unscramble, append, take everything decoded.
std::string feed(FrameReceiveBuffer &buffer, FrameInflater &inflater, Bytes read, FeedReport &report)
{
    // Scrambling is its own inverse, so this call restores the plain bytes. It works in place, and
    // the read is taken by value to leave the caller's bytes as they were.
    scramble(read.data(), read.size(), kKey);
    buffer.append(read.data(), read.size(), inflater, report);
    // pending() gives the room to offer, and the string is then cut to the count take() really
    // wrote.
    std::string out(buffer.pending(), '\0');
    out.resize(buffer.take(out.data(), out.size()));
    return out;
}

// The fixed seed gives the same bytes on every run, so the deflated sizes the tests count on do
// not vary.
std::string incompressible(std::size_t n)
{
    std::mt19937 random(7);
    std::string s(n, '\0');
    for (char &c : s)
        c = char(random());
    return s;
}

} // namespace

TEST(SockFrame, PackageIsMarkerLengthAndZlibStreamOfTheMessage)
{
    Bytes pkg = package(kRegister);
    scramble(pkg.data(), pkg.size(), kKey);
    ASSERT_GT(pkg.size(), kHeaderLen);
    // Three 0xFF bytes and the kind 0x01 come first, then the payload length in two bytes, high
    // byte first: a payload of 300 is written as 1, 44. The length leaves out the header itself,
    // hence the sum below.
    EXPECT_EQ(Bytes(pkg.begin(), pkg.begin() + 4), (Bytes{0xFF, 0xFF, 0xFF, 0x01}));
    const std::size_t payload = std::size_t(pkg[4]) << 8 | pkg[5];
    EXPECT_EQ(payload + kHeaderLen, pkg.size());
    Bytes plain(4096);
    // uncompress takes this as the room available and overwrites it with the size it produced.
    uLongf plainLen = plain.size();
    ASSERT_EQ(uncompress(plain.data(), &plainLen, pkg.data() + kHeaderLen, uLong(payload)), Z_OK);
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + std::ptrdiff_t(plainLen)), kRegister);
}

TEST(SockFrame, ScrambleChangesEveryByteAndIsItsOwnInverse)
{
    // Every byte value occurs once, so a value that scrambling left unchanged at its place would
    // be found.
    Bytes data(256);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t(i);
    Bytes copy = data;
    scramble(copy.data(), copy.size(), kKey);
    for (std::size_t i = 0; i < data.size(); ++i)
        EXPECT_NE(copy[i], data[i]) << i;
    scramble(copy.data(), copy.size(), kKey);
    EXPECT_EQ(copy, data);
}

TEST(SockFrame, ComposeRefusesWhatDoesNotFitOnePackage)
{
    // The 11 bytes are zlib's 2-byte header, the 5-byte header of one stored block and the 4-byte
    // checksum. So 8175 gives 8186, and 8176 gives 8187, one more than a package holds.
    const struct
    {
        std::size_t size; // random bytes deflate to size + 11
        ComposeStatus expected;
    } cases[] = {
        {8175, ComposeStatus::Ok}, // payload exactly 8186
        {8176, ComposeStatus::TooLarge}, // fits the work area, not the package
        {9000, ComposeStatus::CompressFailed}, // overflows the work area
    };
    FrameEncoder encoder;
    for (const auto &c : cases) {
        const std::string message = incompressible(c.size);
        EXPECT_EQ(encoder.compose(message.data(), message.size(), kKey), c.expected) << c.size;
    }
    // The encoder stays usable after a refusal.
    EXPECT_EQ(encoder.compose(kRegister.data(), kRegister.size(), kKey), ComposeStatus::Ok);
}

// The sender refuses exactly what the receiver would refuse: around the message limit, for text that
// deflates to almost nothing and for text that does not deflate at all. A refused message, framed by
// hand as another sender might, does not decode at the receiver either.
TEST(SockFrame, SenderAndReceiverKeepTheSameLimit)
{
    // Two separate limits are tested. Repeated text deflates to very little and meets the message
    // limit; random text does not shrink and meets the package limit.
    const struct
    {
        const char *what;
        std::string message;
        bool fits;
    } cases[] = {
        {"repeated, one under the limit", std::string(siplimits::kMaxMessage - 1, 'a'), true},
        {"repeated, at the limit", std::string(siplimits::kMaxMessage, 'a'), true},
        {"repeated, one over the limit", std::string(siplimits::kMaxMessage + 1, 'a'), false},
        {"repeated, twice the limit", std::string(2 * siplimits::kMaxMessage, 'a'), false},
        {"random, the largest package", incompressible(8175), true},
        {"random, one byte more", incompressible(8176), false},
    };
    FrameEncoder encoder;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ComposeStatus status = encoder.compose(c.message.data(), c.message.size(), kKey);
        EXPECT_EQ(status == ComposeStatus::Ok, c.fits);
        // With the line above, this adds that messageFits must not turn down a message the encoder
        // accepts; callers that ask it first would otherwise lose messages that could be sent.
        EXPECT_EQ(siplimits::messageFits(c.message.size()) && status == ComposeStatus::Ok, c.fits);

        // The same message framed without the sender's check, its length field cut to what fits.
        Bytes deflated(compressBound(uLong(c.message.size())));
        uLongf deflatedLen = deflated.size();
        ASSERT_EQ(compress2(deflated.data(), &deflatedLen, reinterpret_cast<const Bytef *>(c.message.data()),
                            uLong(c.message.size()), 9),
                  Z_OK);
        // The length field has two bytes, so 0xFFFF is the most it can state. The longest payload
        // here, 8187 bytes, is 0x1FFB and goes out as 0x1F, 0xFB.
        const std::size_t payload = std::min<std::size_t>(deflatedLen, 0xFFFF);
        Bytes wire{0xFF, 0xFF, 0xFF, 0x01, std::uint8_t(payload >> 8), std::uint8_t(payload)};
        wire.insert(wire.end(), deflated.begin(), deflated.begin() + std::ptrdiff_t(payload));
        scramble(wire.data(), wire.size(), kKey);
        FrameReceiveBuffer buffer;
        FrameInflater inflater;
        FeedReport report;
        const std::string decoded = feed(buffer, inflater, wire, report);
        EXPECT_EQ(decoded == c.message, c.fits);
        EXPECT_EQ(report.decoded, c.fits ? 1 : 0);
    }
}

TEST(SockFrame, ReceiveCases)
{
    const Bytes reg = package(kRegister);
    const Bytes next = package("OPTIONS sip:x SIP/2.0\r\nContent-Length: 0\r\n\r\n");
    // Offsets 10 and 11 lie behind the 6-byte header, inside the deflated data. Marker and length
    // stay intact, so the receiver can still step over exactly this package and find the next one;
    // it counts as failed, not as resynced.
    Bytes corrupt = reg;
    corrupt[10] ^= 0x55;
    corrupt[11] ^= 0x55;
    // Builds a bare header with any kind and length, including ones the encoder would not write.
    const auto header = [](std::uint8_t kind, std::size_t len) {
        Bytes h{0xFF, 0xFF, 0xFF, kind, std::uint8_t(len >> 8), std::uint8_t(len)};
        scramble(h.data(), h.size(), kKey);
        return h;
    };
    const std::string plain = "NOTIFY sip:a SIP/2.0\r\n";

    struct Case
    {
        const char *name;
        std::vector<Bytes> reads;
        std::vector<std::string> expected; // handed on after each read
        int failed;
        int resynced;
    };
    // A split package yields nothing until its last byte is in. Unframed text waits too: 4 bytes
    // are held, and 7 more make 11, which are handed on together. The same 4 bytes sent as a
    // package come out at once. A header with a bad kind or length makes the receiver search for
    // the next marker and counts as one resync.
    const Case cases[] = {
        {"two packages in one read", {concat({reg, next})}, {kRegister + "OPTIONS sip:x SIP/2.0\r\nContent-Length: 0\r\n\r\n"}, 0, 0},
        {"split mid-payload", {Bytes(reg.begin(), reg.begin() + 20), Bytes(reg.begin() + 20, reg.end())}, {"", kRegister}, 0, 0},
        {"split inside the header", {Bytes(reg.begin(), reg.begin() + 3), Bytes(reg.begin() + 3, reg.begin() + 5), Bytes(reg.begin() + 5, reg.end())}, {"", "", kRegister}, 0, 0},
        {"package and a half, then the rest", {concat({reg, Bytes(next.begin(), next.begin() + 8)}), Bytes(next.begin() + 8, next.end())}, {kRegister, "OPTIONS sip:x SIP/2.0\r\nContent-Length: 0\r\n\r\n"}, 0, 0},
        {"unframed text passes through", {scrambled(plain)}, {plain}, 0, 0},
        {"fewer than 7 bytes wait", {scrambled("\r\n\r\n"), scrambled("OPTIONS")}, {"", "\r\n\r\nOPTIONS"}, 0, 0},
        {"corrupt package dropped, next decoded", {concat({corrupt, next})}, {"OPTIONS sip:x SIP/2.0\r\nContent-Length: 0\r\n\r\n"}, 1, 0},
        {"unknown kind skipped to the next marker", {concat({header(0x02, 5), scrambled("junk!"), reg})}, {kRegister}, 0, 1},
        {"length 0 skipped", {concat({header(0x01, 0), reg})}, {kRegister}, 0, 1},
        {"length above the package limit refused", {concat({header(0x01, 9000), scrambled("xxxxxxxx"), reg})}, {kRegister}, 0, 1},
        {"keep-alive ping package", {package("\r\n\r\n")}, {"\r\n\r\n"}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One buffer serves all reads of a case, since it carries the unfinished part from one
        // read to the next; a new one per case keeps leftovers apart.
        FrameReceiveBuffer buffer;
        FrameInflater inflater;
        FeedReport report;
        ASSERT_EQ(c.reads.size(), c.expected.size());
        for (std::size_t i = 0; i < c.reads.size(); ++i)
            EXPECT_EQ(feed(buffer, inflater, c.reads[i], report), c.expected[i]) << "read " << i;
        EXPECT_EQ(report.failed, c.failed);
        EXPECT_EQ(report.resynced, c.resynced);
        // Nothing may stay behind, neither part of a package nor bytes skipped while searching for
        // a marker.
        EXPECT_EQ(buffer.held(), 0u);
    }
}

TEST(SockFrame, DecodedBytesBeyondTheRoomAreHandedOnInRoomSizedParts)
{
    FrameReceiveBuffer buffer;
    FrameInflater inflater;
    FeedReport report;
    Bytes read = concat({package(kRegister), package(kRegister), package(kRegister)});
    scramble(read.data(), read.size(), kKey);
    buffer.append(read.data(), read.size(), inflater, report);
    ASSERT_EQ(report.decoded, 3);

    // This is less than one kRegister, so no message can be handed on in a single part.
    const std::size_t room = 100;
    std::string all;
    char part[room];
    // take() returns 0 once nothing is left, which ends the loop. Parts may be shorter than the
    // room; only their upper bound and their joined content are checked.
    for (std::size_t n; (n = buffer.take(part, room)) > 0;) {
        EXPECT_LE(n, room);
        all.append(part, n);
    }
    EXPECT_EQ(all, kRegister + kRegister + kRegister);
}

TEST(SockFrame, APeerCannotGrowTheBuffersPastTheirLimits)
{
    // Highly compressible packages: 4 KiB of wire bytes inflate to far more than the decoded limit.
    const Bytes bomb = package(std::string(8000, 'A'));
    Bytes wire;
    while (wire.size() < 64 * 1024)
        wire.insert(wire.end(), bomb.begin(), bomb.end());
    FrameReceiveBuffer buffer;
    FrameInflater inflater;
    FeedReport report;
    scramble(wire.data(), wire.size(), kKey);
    buffer.append(wire.data(), wire.size(), inflater, report);
    // At least one package must have been refused for lack of room, otherwise the bounds below
    // would not have been put to the test. They cover the allocated capacity as well as the bytes
    // in use.
    EXPECT_GT(report.overflowed, 0);
    EXPECT_LE(buffer.pending(), kDecodedLimit);
    EXPECT_LE(buffer.decodedCapacity(), kDecodedLimit);
    EXPECT_LE(buffer.heldCapacity(), kHeldLimit);

    // After the reader catches up, the stream carries on.
    buffer.take(std::vector<char>(kDecodedLimit).data(), kDecodedLimit);
    // The result must be kRegister alone, so neither old decoded bytes nor a remainder of the
    // flood may come before it.
    EXPECT_EQ(feed(buffer, inflater, package(kRegister), report), kRegister);
}

// A package is one message: the reader gets each one whole, told apart from plain text, even when a
// single read brings several of them and plain text in between.
TEST(SockFrame, UnitsKeepEachPackageWhole)
{
    const std::string options = "OPTIONS sip:x SIP/2.0\r\nContent-Length: 0\r\n\r\n";
    const std::string plain = "NOTIFY sip:a SIP/2.0\r\n";
    Bytes read = concat({package(kRegister), scrambled(plain), package(options), package(options)});
    scramble(read.data(), read.size(), kKey);
    FrameReceiveBuffer buffer;
    FrameInflater inflater;
    FeedReport report;
    buffer.append(read.data(), read.size(), inflater, report);

    // The two equal packages at the end stand side by side, so they come out as two units only if
    // the boundary between them is kept.
    const std::vector<std::pair<std::string, bool>> expected
        = {{kRegister, true}, {plain, false}, {options, true}, {options, true}};
    std::vector<std::pair<std::string, bool>> units;
    // A message that decodes to kInflateArea bytes is already past the limit, so this room takes
    // any accepted package in one piece.
    char unit[kInflateArea];
    bool whole = false;
    for (std::size_t n; (n = buffer.takeUnit(unit, sizeof unit, &whole)) > 0;)
        units.emplace_back(std::string(unit, n), whole);
    EXPECT_EQ(units, expected);

    // A unit read in pieces is no longer a whole package.
    read = package(kRegister);
    scramble(read.data(), read.size(), kKey);
    buffer.append(read.data(), read.size(), inflater, report);
    // Taking 10 bytes leaves the rest as the next unit. Neither piece may be reported as whole,
    // not even the one that finishes the package, or a reader would take a fragment for a message.
    EXPECT_EQ(buffer.takeUnit(unit, 10, &whole), 10u);
    EXPECT_FALSE(whole);
    EXPECT_EQ(buffer.takeUnit(unit, sizeof unit, &whole), kRegister.size() - 10);
    EXPECT_FALSE(whole);
}

namespace {

// A package as a sender that ignores the message limit frames it: deflated whatever its size.
Bytes packagePastTheLimit(const std::string &message)
{
    Bytes out(kHeaderLen + kPackageMax);
    // Goes in as the room for the payload and comes back as its real size. The header is therefore
    // written after compressing, and the buffer is cut to that size before it is scrambled.
    uLongf size = kPayloadMax;
    EXPECT_EQ(compress2(out.data() + kHeaderLen, &size, reinterpret_cast<const Bytef *>(message.data()),
                  uLong(message.size()), 9),
        Z_OK);
    const std::uint8_t head[] = {0xFF, 0xFF, 0xFF, 0x01, std::uint8_t(size >> 8), std::uint8_t(size & 0xFF)};
    std::copy(std::begin(head), std::end(head), out.begin());
    out.resize(kHeaderLen + size);
    scramble(out.data(), out.size(), kKey);
    return out;
}

} // namespace

// A package that decodes past the limit has lost the rest of its message, but its header block, when
// it came whole, is kept for the answer its sender is owed; readers that cannot answer never see it as
// a message, and the packages around it are untouched.
TEST(FrameReceiveBuffer, APackagePastTheLimitLeavesItsHeaderBlockForTheAnswer)
{
    const std::string head = "OPTIONS sip:x SIP/2.0\r\nCall-ID: big\r\nContent-Length: 9000\r\n\r\n";
    const std::string pastTheLimit = head + std::string(9000, 'a');
    const std::string noHeaderEnd = "OPTIONS sip:x SIP/2.0\r\nSubject: " + std::string(9000, 'a');
    const struct
    {
        const char *name;
        std::string message;
        bool headerBlockKept;
    } cases[] = {
        {"one byte past the limit", kRegister + std::string(kInflateArea - kRegister.size(), '\r'), true},
        {"far past the limit", pastTheLimit, true},
        {"no header block within the limit", noHeaderEnd, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Everything up to and including the first blank line. Without one, find gives npos and
        // adding 4 wraps round to 3; that short text goes unused, as the case expects no header
        // block.
        const std::string kept = c.message.substr(0, c.message.find("\r\n\r\n") + 4);
        Bytes read = concat({package(kRegister), packagePastTheLimit(c.message), package(kRegister)});
        scramble(read.data(), read.size(), kKey);
        // Report and inflater are shared by the three readers while each gets a buffer of its own,
        // so the counts at the end are sums over three passes of the same bytes.
        FeedReport report;
        FrameInflater inflater;
        for (int reader = 0; reader < 3; ++reader) {
            FrameReceiveBuffer buffer;
            buffer.append(read.data(), read.size(), inflater, report);
            char unit[kInflateArea];
            std::vector<std::pair<std::string, UnitKind>> units;
            // The type of the last argument picks the overload: with UnitKind the reader is shown
            // the kept header block, marked OverLimit, in its place between the two good packages.
            if (reader == 0) {
                UnitKind kind = UnitKind::Plain;
                for (std::size_t n; (n = buffer.takeUnit(unit, sizeof unit, &kind)) > 0;)
                    units.emplace_back(std::string(unit, n), kind);
                std::vector<std::pair<std::string, UnitKind>> expected = {{kRegister, UnitKind::Package}};
                if (c.headerBlockKept)
                    expected.emplace_back(kept, UnitKind::OverLimit);
                expected.emplace_back(kRegister, UnitKind::Package);
                EXPECT_EQ(units, expected);
            } else if (reader == 1) {
                // The bool form has no way to mark a header block as incomplete, so the block is
                // left out and just the two good packages arrive.
                bool whole = false;
                for (std::size_t n; (n = buffer.takeUnit(unit, sizeof unit, &whole)) > 0;)
                    units.emplace_back(std::string(unit, n), whole ? UnitKind::Package : UnitKind::Plain);
                const std::vector<std::pair<std::string, UnitKind>> expected
                    = {{kRegister, UnitKind::Package}, {kRegister, UnitKind::Package}};
                EXPECT_EQ(units, expected);
            } else {
                // The plain stream leaves the block out as well; otherwise its reader would wait
                // for a body that does not come.
                std::string stream;
                for (std::size_t n; (n = buffer.take(unit, sizeof unit)) > 0;)
                    stream.append(unit, n);
                EXPECT_EQ(stream, kRegister + kRegister);
            }
        }
        // Each pass meets one package past the limit and two good ones: 3 times 1 and 3 times 2.
        // The oversized one does not count as decoded, even when its header block is kept.
        EXPECT_EQ(report.overLimit, 3);
        EXPECT_EQ(report.decoded, 6);
    }
}
