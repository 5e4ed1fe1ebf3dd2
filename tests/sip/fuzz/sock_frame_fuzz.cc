// Fuzzes the receiving side of the framing codec: arbitrary reads, cut at arbitrary points, must
// never crash, leak or let the buffers grow past their limits.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sip/stack/pjlib/sock_frame.h"

using namespace sockframe;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the room the reader offers, the second how the rest is cut into reads.
    const std::size_t room = 1 + data[0] * 64;
    const std::size_t cut = 1 + data[1] * 16;
    data += 2;
    size -= 2;

    static FrameInflater inflater;
    FrameReceiveBuffer buffer;
    std::vector<std::uint8_t> read;
    std::vector<char> out(room);
    for (std::size_t at = 0; at < size; at += cut) {
        const std::size_t n = size - at < cut ? size - at : cut;
        read.assign(data + at, data + at + n);
        scramble(read.data(), n, 0x6B);
        FeedReport report;
        buffer.append(read.data(), n, inflater, report);
        // Odd rooms read unit by unit, as the transports do; even ones as a plain stream.
        bool package = false;
        if (room & 1)
            while (buffer.takeUnit(out.data(), room, &package) > 0) {
            }
        else
            buffer.take(out.data(), room);
        if (buffer.held() > kHeldLimit || buffer.pending() > kDecodedLimit)
            std::abort();
    }
    return 0;
}
