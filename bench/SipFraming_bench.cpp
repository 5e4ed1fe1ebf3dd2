// Framing of realistic SIP messages (compose, scramble, unscramble, reassemble, inflate) against plain
// zlib deflate plus inflate of the same messages: the ratio of the two is the framing's own cost.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "sip/stack/pjlib/sock_frame.h"

namespace {

// Both compose() and scramble() get this one key, so a single value must serve the whole round
// trip.
constexpr std::uint8_t kKey = 0x6B;

// The set is built on the first call and shared by reference afterwards, so both benchmarks run
// over identical texts and the loops copy no strings.
const std::vector<std::string> &messages()
{
    static const std::vector<std::string> set = {
        "REGISTER sip:sip.voxlin.test;transport=tcp SIP/2.0\r\n"
        "Via: SIP/2.0/TCP 192.168.1.20:5871;rport;branch=z9hG4bKPj8f2c1d0e\r\n"
        "Max-Forwards: 70\r\nFrom: <sip:13800138000@sip.voxlin.test>;tag=8f2c1d0e9a\r\n"
        "To: <sip:13800138000@sip.voxlin.test>\r\nCall-ID: 5b1e0f3c7a2d4e6f\r\nCSeq: 7331 REGISTER\r\n"
        "Contact: <sip:13800138000@192.168.1.20:5871;transport=TCP;ob>\r\nExpires: 540\r\n"
        "Allow: PRACK, INVITE, ACK, BYE, CANCEL, UPDATE, INFO, SUBSCRIBE, NOTIFY, REFER, MESSAGE, OPTIONS\r\n"
        "NetState: 1\r\nDeviceId: 2f8e0c1a-5d7b-4c3e-9a6f-1b2c3d4e5f60\r\nContent-Length:  0\r\n\r\n",
        "SIP/2.0 401 Unauthorized\r\nVia: SIP/2.0/TCP 192.168.1.20:5871;rport=5871;branch=z9hG4bKPj8f2c1d0e\r\n"
        "From: <sip:13800138000@sip.voxlin.test>;tag=8f2c1d0e9a\r\n"
        "To: <sip:13800138000@sip.voxlin.test>;tag=as1b2c3d4e\r\nCall-ID: 5b1e0f3c7a2d4e6f\r\nCSeq: 7331 REGISTER\r\n"
        "WWW-Authenticate: Digest realm=\"voxlin\", nonce=\"4f2a1c9e7b3d5a8c\", algorithm=MD5, qop=\"auth\"\r\n"
        "Content-Length: 0\r\n\r\n",
        "INVITE sip:13900139000@sip.voxlin.test SIP/2.0\r\n"
        "Via: SIP/2.0/TCP 192.168.1.20:5871;rport;branch=z9hG4bKPj77aa01\r\nMax-Forwards: 70\r\n"
        "From: <sip:13800138000@sip.voxlin.test>;tag=77aa01bb\r\nTo: <sip:13900139000@sip.voxlin.test>\r\n"
        "Contact: <sip:13800138000@192.168.1.20:5871;transport=TCP>\r\nCall-ID: 9c8b7a6f5e4d\r\n"
        "CSeq: 2211 INVITE\r\nContent-Type: application/sdp\r\nContent-Length:   258\r\n\r\n"
        "v=0\r\no=- 3712345678 3712345678 IN IP4 192.168.1.20\r\ns=voxlin\r\nc=IN IP4 192.168.1.20\r\n"
        "t=0 0\r\nm=audio 4000 RTP/AVP 102 100 0 8 101\r\na=rtpmap:102 SILK/16000\r\na=rtpmap:100 SILK/8000\r\n"
        "a=rtpmap:0 PCMU/8000\r\na=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\na=sendrecv\r\n",
        "MESSAGE sip:13800138000@sip.voxlin.test SIP/2.0\r\n"
        "Via: SIP/2.0/TCP 10.0.0.1:5060;branch=z9hG4bKsrv01\r\nFrom: <sip:system@voxlin.test>;tag=sys1\r\n"
        "To: <sip:13800138000@voxlin.test>\r\nCall-ID: push-1\r\nCSeq: 1 MESSAGE\r\n"
        "Content-Type: text/plain\r\nContent-Length: 74\r\n\r\n"
        "{\"cmd\":\"meet_join\",\"room\":\"meet_1024\",\"from\":\"13900139000\",\"ts\":1700000000}",
    };
    return set;
}

// The encoder, inflater, receive buffer and wire vector live outside the timed loop, so their
// setup is not charged to each message. Every message passes through compose, scramble, append and
// take before the next one starts.
void BM_FramingRoundTrip(benchmark::State &state)
{
    sockframe::FrameEncoder encoder;
    sockframe::FrameInflater inflater;
    sockframe::FrameReceiveBuffer buffer;
    std::vector<std::uint8_t> wire;
    char out[sockframe::kInflateArea];
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string &m : messages()) {
            encoder.compose(m.data(), m.size(), kKey);
            // scramble() rewrites the bytes it is given, so it works on a copy and the encoder's
            // package stays untouched. The copy is part of the measured cost, but the vector keeps
            // its capacity and soon stops allocating.
            wire.assign(encoder.package(), encoder.package() + encoder.packageSize());
            sockframe::scramble(wire.data(), wire.size(), kKey);
            sockframe::FeedReport report;
            // The whole frame arrives in one append, so the figure covers no frame split over
            // several reads.
            buffer.append(wire.data(), wire.size(), inflater, report);
            benchmark::DoNotOptimize(buffer.take(out, sizeof out));
            // Counts the plain message length, not the wire length. The plain zlib run counts the
            // same way, which makes the two bytes-per-second figures directly comparable.
            bytes += m.size();
        }
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_FramingRoundTrip);

// The same zlib work as the framing does, with the same treatment: one deflate and one inflate
// stream made once and reset per message (compress2/uncompress would set up and free both streams,
// with their large windows, for every message, which is not what the framing pays).
void BM_PlainZlibRoundTrip(benchmark::State &state)
{
    // Zeroed fields matter here: null zalloc and zfree make zlib use its default allocator, and
    // inflateInit also looks at next_in and avail_in.
    z_stream deflater {};
    z_stream inflater {};
    if (deflateInit(&deflater, 9) != Z_OK || inflateInit(&inflater) != Z_OK) {
        state.SkipWithError("zlib streams could not be made");
        return;
    }
    // The bound for 16000 input bytes leaves ample room for each of these short messages, so one
    // deflate call can finish the stream.
    std::vector<Bytef> deflated(compressBound(16000));
    std::vector<Bytef> inflated(sockframe::kInflateArea);
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string &m : messages()) {
            // A reset keeps the allocated state and level 9 but leaves the buffer pointers and
            // counts alone, so all four are set again for each message.
            deflateReset(&deflater);
            deflater.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m.data()));
            deflater.avail_in = uInt(m.size());
            deflater.next_out = deflated.data();
            deflater.avail_out = uInt(deflated.size());
            // With Z_FINISH, only Z_STREAM_END means that all input was consumed and the trailer
            // written; Z_OK would mean the output area ran out.
            if (deflate(&deflater, Z_FINISH) != Z_STREAM_END) {
                state.SkipWithError("deflate failed");
                break;
            }
            inflateReset(&inflater);
            inflater.next_in = deflated.data();
            // The compressed length is the capacity minus what deflate left free: with 1000 bytes
            // of room and 700 left, 300 go to inflate.
            inflater.avail_in = uInt(deflated.size() - deflater.avail_out);
            inflater.next_out = inflated.data();
            inflater.avail_out = uInt(inflated.size());
            benchmark::DoNotOptimize(::inflate(&inflater, Z_FINISH));
            bytes += m.size();
        }
    }
    deflateEnd(&deflater);
    inflateEnd(&inflater);
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_PlainZlibRoundTrip);

} // namespace
