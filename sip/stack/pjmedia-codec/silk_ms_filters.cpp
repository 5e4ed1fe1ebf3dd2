/*
 * Wraps the silk codec as a mediastreamer2 encoder filter and decoder filter. The encoder collects
 * PCM until a whole packet is there, encodes it and queues it with a timestamp counted in samples;
 * packets suppressed as silence are freed instead. The decoder hands the payloads of each tick to
 * a SilkPlayout and queues the samples it returns, while a separate count of elapsed 20 ms frames
 * drives the jitter estimate. The sample rate and the peer's format parameters must be set before
 * preprocess, which opens the codec with them; postprocess closes it again.
 */
#include "sip/stack/pjmedia-codec/silk_ms_filters.h"

#include <mediastreamer2/msfactory.h>
#include <mediastreamer2/msticker.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjmedia-codec/SilkCodec.h"
#include "sip/stack/pjmedia-codec/SilkPlayout.h"
#include "sip/stack/pjmedia/media_library.h"
#include "sip/stack/pjmedia/stream.h"

namespace {

constexpr const char *kSilkMsFiltersSender = "stream.c";

// Lives in f->data from enc_init to enc_uninit. The rate and the peer's parameters outlast a stop
// and restart, while the codec is open only between preprocess and postprocess.
struct EncoderState
{
    int rate = 16000;
    SilkRemoteFmtp remote;
    SilkCodec codec;
    MSBufferizer *buffer = nullptr;
    // Timestamp of the next packet, in samples since preprocess.
    std::uint32_t ts = 0;
    bool inSilence = false;
    std::vector<std::int16_t> pcm;
    // Scratch space for the voice change; the constant counts bytes, hence the division by 2.
    std::int16_t work[kStreamVoiceWorkBytes / 2] = {};
    // The loss the peer reported, set from another thread and taken into the codec by the ticker's
    // (the codec is not to be touched while it encodes); -1: nothing new.
    std::atomic<int> reportedLoss { -1 };
};

void enc_init(MSFilter *f)
{
    auto *s = new EncoderState();
    s->buffer = media().ms_bufferizer_new();
    f->data = s;
}

void enc_uninit(MSFilter *f)
{
    auto *s = static_cast<EncoderState *>(f->data);
    media().ms_bufferizer_destroy(s->buffer);
    delete s;
}

void enc_preprocess(MSFilter *f)
{
    auto *s = static_cast<EncoderState *>(f->data);
    // Taken here rather than in enc_init, so that the bit rate and packet length set just before
    // the call apply.
    const SilkCodecParam param = silk_default_attr(silk_mode_for_clock_rate(unsigned(s->rate)));
    if (s->codec.open(param, s->remote) != 0)
        pj_log(1, kSilkMsFiltersSender, "Silk encoder failed to open at %d Hz", s->rate);
    // One packet of samples: 5 frames at 16 kHz make 5 x 320 = 1600. enc_process takes its packet
    // size from this vector.
    s->pcm.assign(std::size_t(s->codec.samplesPerPacket()), 0);
    s->ts = 0;
    s->inSilence = false;
    pjmedia_stream_voice_change_created(s->rate, 1);
}

void enc_postprocess(MSFilter *f)
{
    auto *s = static_cast<EncoderState *>(f->data);
    pjmedia_stream_voice_change_destroyed();
    s->codec.close();
    // Drops the PCM left over from an unfinished packet, which would otherwise open the next run.
    media().ms_bufferizer_flush(s->buffer);
}

void enc_process(MSFilter *f)
{
    auto *s = static_cast<EncoderState *>(f->data);
    media().ms_bufferizer_put_from_queue(s->buffer, f->inputs[0]);
    // Without a codec the input is still drained and thrown away, so the buffer cannot grow.
    if (!s->codec.isOpen()) {
        media().ms_bufferizer_flush(s->buffer);
        return;
    }
    // The exchange takes a report exactly once, and a loss equal to the current one does not touch
    // the encoder.
    if (const int loss = s->reportedLoss.exchange(-1); loss >= 0 && loss != s->codec.expectedLoss())
        s->codec.setExpectedLoss(loss);
    const std::size_t count = s->pcm.size();
    // The buffer counts bytes, two per sample, so 1600 samples need 3200. A shorter rest waits for
    // the next tick, and one tick may yield several packets.
    while (ms_bufferizer_get_avail(s->buffer) >= count * 2) {
        media().ms_bufferizer_read(s->buffer, reinterpret_cast<uint8_t *>(s->pcm.data()), count * 2);
        pjmedia_stream_voice_change_frame(s->pcm.data(), int(count), s->work);
        mblk_t *om = media().allocb(kSilkMaxPacketBytes, 0);
        const int len = s->codec.encode(s->pcm.data(), count, s->ts, om->b_wptr, kSilkMaxPacketBytes);
        if (len > 0) {
            // The encoder wrote straight into the block, so its write pointer must be moved before
            // the block is queued.
            om->b_wptr += len;
            mblk_set_timestamp_info(om, s->ts);
            // The packet let through every 5 s of a long silence also comes this way and carries
            // the marker.
            if (s->inSilence) {
                pj_log(5, kSilkMsFiltersSender, "=== <<vad test>> === Start talksprut..");
                mblk_set_marker_info(om, TRUE); // lets the peer's jitter buffer resynchronise
            }
            s->inSilence = false;
            media().queuePut(f->outputs[0], om);
        } else {
            if (len == 0 && !s->inSilence)
                pj_log(5, kSilkMsFiltersSender, "=== <<vad test>> === Starting silence");
            // Only a length of 0 counts as silence; a negative one is an encoder error, whose
            // packet is dropped as well.
            s->inSilence = len == 0;
            media().freemsg(om);
        }
        // Advances for unsent packets too, so the timestamps keep following real time and the peer
        // sees how long the silence was.
        s->ts += std::uint32_t(count);
    }
}

// The playout keeps a reference to the codec, so the codec is declared first: members are
// destroyed in reverse order, and the playout goes before it.
struct DecoderState
{
    int rate = 16000;
    SilkCodec codec;
    std::unique_ptr<SilkPlayout> playout;
    RtpSession *session = nullptr;
    std::unique_ptr<JitterEstimator> jitter;
    bool started = false;
    std::uint64_t t0 = 0;
    std::uint64_t framesTaken = 0;
    // These point into the messages in `held` and are valid only until those are freed.
    std::vector<SilkPlayout::Packet> packets;
    std::vector<mblk_t *> held;
    std::vector<std::int16_t> pcm;
};

void dec_init(MSFilter *f)
{
    f->data = new DecoderState();
}

void dec_uninit(MSFilter *f)
{
    delete static_cast<DecoderState *>(f->data);
}

void dec_preprocess(MSFilter *f)
{
    auto *s = static_cast<DecoderState *>(f->data);
    const SilkCodecParam param = silk_default_attr(silk_mode_for_clock_rate(unsigned(s->rate)));
    // The receiving side decodes only: the encoder and its voice-activity detector belong to the
    // sending side.
    if (s->codec.openDecoder(param) != 0)
        pj_log(1, kSilkMsFiltersSender, "Silk decoder failed to open at %d Hz", s->rate);
    // Created even when the codec failed to open, because dec_postprocess reads its statistics
    // without a check. A new one for each run also starts its timing and statistics from zero.
    s->playout = std::make_unique<SilkPlayout>(s->codec, s->rate, int(f->ticker->interval));
    // The first argument is one frame in samples, 320 at 16 kHz.
    s->jitter = std::make_unique<JitterEstimator>(s->rate * kSilkFrameMs / 1000, param.framesPerPacket);
    s->started = false;
    s->framesTaken = 0;
}

void dec_postprocess(MSFilter *f)
{
    auto *s = static_cast<DecoderState *>(f->data);
    const SilkPlayout::Stats &st = s->playout->stats();
    pj_log(4, kSilkMsFiltersSender,
        "Playout: %llu ms concealed, %llu ms dropped (%llu in pauses, %llu in speech), %llu stale",
        static_cast<unsigned long long>(st.concealedSamples * 1000 / unsigned(s->rate)),
        static_cast<unsigned long long>(st.droppedSamples * 1000 / unsigned(s->rate)),
        static_cast<unsigned long long>(st.silentDrops), static_cast<unsigned long long>(st.forcedDrops),
        static_cast<unsigned long long>(st.stalePackets));
    s->codec.close();
}

// One frame time passed: the playout took a frame from the jitter buffer.
void frameTaken(DecoderState *s)
{
    // Without a session there is no queue to measure; dec_process has counted the frame all the
    // same.
    if (!s->session)
        return;
    JitterSnapshot snap;
    snap.queuedPackets = s->session->rtp.rq.q_mcount;
    snap.receivedPackets = media().rtp_session_get_stats(s->session)->packet_recv;
    snap.targetSamples = s->session->rtp.jittctl.adapt_jitt_comp_ts;
    s->jitter->onFrameTaken(snap);
    // When this returns true, the estimator's figures are reported and its window starts again.
    if (pjmedia_stream_net_state_frame_taken()) {
        pjmedia_stream_net_state_report(s->jitter->size(), s->jitter->burst(), s->jitter->prefetch());
        s->jitter->resetWindow();
    }
}

void dec_process(MSFilter *f)
{
    auto *s = static_cast<DecoderState *>(f->data);
    s->packets.clear();
    s->held.clear();
    while (mblk_t *im = media().queueGet(f->inputs[0])) {
        // A packet is described by one pointer and a length, so a chained message is joined into
        // one block first, before its pointers are read.
        if (im->b_cont)
            media().msgpullup(im, -1);
        s->packets.push_back(
            { mblk_get_timestamp_info(im), im->b_rptr, std::size_t(im->b_wptr - im->b_rptr) });
        s->held.push_back(im);
    }
    s->pcm.clear();
    // Called without packets too, so that the playout can conceal a gap as it happens.
    if (s->codec.canDecode())
        s->playout->tick(f->ticker->time, s->packets.data(), s->packets.size(), s->pcm);
    // Only now, since the playout reads the payloads from these messages during the tick.
    for (mblk_t *im : s->held)
        media().freemsg(im);
    // Empty until the first packet has arrived, and also on ticks the playout's spare already
    // covers.
    if (!s->pcm.empty()) {
        mblk_t *om = media().allocb(s->pcm.size() * 2, 0);
        std::memcpy(om->b_wptr, s->pcm.data(), s->pcm.size() * 2);
        om->b_wptr += s->pcm.size() * 2;
        media().queuePut(f->outputs[0], om);
    }
    // The frame clock starts with the first tick, whether or not a packet has come.
    if (!s->started) {
        s->started = true;
        s->t0 = f->ticker->time;
    }
    // Counted from t0 instead of adding up ticks, so rounding does not build up. With 10 ms ticks,
    // 30 ms gives 1 frame and 40 ms gives 2; after a jump the loop catches up on several.
    const std::uint64_t due = (f->ticker->time - s->t0) / kSilkFrameMs;
    while (s->framesTaken < due) {
        ++s->framesTaken;
        frameTaken(s);
    }
}

// Serves both filters, so the category decides which state f->data holds. The two rates are those
// of the enabled modes, and the codec takes up a new one at the next preprocess.
int silk_set_rate(MSFilter *f, void *arg)
{
    const int rate = *static_cast<int *>(arg);
    if (rate != 8000 && rate != 16000)
        return -1;
    if (f->desc->category == MS_FILTER_ENCODER)
        static_cast<EncoderState *>(f->data)->rate = rate;
    else
        static_cast<DecoderState *>(f->data)->rate = rate;
    return 0;
}

int silk_get_rate(MSFilter *f, void *arg)
{
    *static_cast<int *>(arg) = f->desc->category == MS_FILTER_ENCODER
        ? static_cast<EncoderState *>(f->data)->rate
        : static_cast<DecoderState *>(f->data)->rate;
    return 0;
}

int silk_set_channels(MSFilter *, void *arg)
{
    return *static_cast<int *>(arg) == 1 ? 0 : -1;
}

int silk_get_channels(MSFilter *, void *arg)
{
    *static_cast<int *>(arg) = 1;
    return 0;
}

int enc_add_fmtp(MSFilter *f, void *arg)
{
    const auto *text = static_cast<const char *>(arg);
    if (text) {
        const SilkRemoteFmtp parsed = silk_parse_fmtp(text);
        auto &remote = static_cast<EncoderState *>(f->data)->remote;
        // Parameters may come over several calls, and one missing from this text keeps its earlier
        // value. An FEC value of 0 is kept because it means off, while a bit rate of 0 is ignored.
        if (parsed.useInbandFec >= 0)
            remote.useInbandFec = parsed.useInbandFec;
        if (parsed.maxAverageBitRate > 0)
            remote.maxAverageBitRate = parsed.maxAverageBitRate;
    }
    return 0;
}

// Reports success for settings the filter does not act on, so the caller does not take them for
// failures.
int accept(MSFilter *, void *)
{
    return 0;
}

// Once open, this is the rate in use, which the peer may have lowered: 36000 configured and a peer
// limit of 20000 give 20000. Before that it is the configured rate.
int enc_get_bitrate(MSFilter *f, void *arg)
{
    auto *s = static_cast<EncoderState *>(f->data);
    *static_cast<int *>(arg) = s->codec.isOpen()
        ? s->codec.bitRate()
        : silk_mode(silk_mode_for_clock_rate(unsigned(s->rate))).bitRate;
    return 0;
}

int enc_set_packet_loss(MSFilter *f, void *arg)
{
    // Only stored here; enc_process applies it. The clamp also keeps a negative report from
    // reading as -1, "nothing new", and a newer report replaces one not yet taken.
    static_cast<EncoderState *>(f->data)->reportedLoss = std::clamp(*static_cast<int *>(arg), 0, 100);
    return 0;
}

// The process-wide setting of the moment, such as 5 x 20 = 100 ms, even if the codec was opened
// with another.
int enc_get_ptime(MSFilter *, void *arg)
{
    *static_cast<int *>(arg) = silk_frames_per_packet() * kSilkFrameMs;
    return 0;
}

// The playout conceals with the codec's own concealment, so no generic one is put after it.
int dec_have_plc(MSFilter *, void *arg)
{
    *static_cast<int *>(arg) = 1;
    return 0;
}

// The session is borrowed and not freed here; null stops the jitter measurement while playout goes
// on.
int dec_set_session(MSFilter *f, void *arg)
{
    static_cast<DecoderState *>(f->data)->session = static_cast<RtpSession *>(arg);
    return 0;
}

MSFilterMethod g_encMethods[] = {
    { MS_FILTER_SET_SAMPLE_RATE, silk_set_rate },
    { MS_FILTER_GET_SAMPLE_RATE, silk_get_rate },
    { MS_FILTER_SET_NCHANNELS, silk_set_channels },
    { MS_FILTER_GET_NCHANNELS, silk_get_channels },
    { MS_FILTER_ADD_FMTP, enc_add_fmtp },
    // The bit rate and packet length follow the network type (pjmedia_silk_set_param).
    { MS_FILTER_SET_BITRATE, accept },
    { MS_FILTER_GET_BITRATE, enc_get_bitrate },
    { MS_AUDIO_ENCODER_SET_PTIME, accept },
    { MS_AUDIO_ENCODER_GET_PTIME, enc_get_ptime },
    // The loss the peer reports in its RTCP (CallStream): redundancy only while there is loss.
    { MS_AUDIO_ENCODER_SET_PACKET_LOSS, enc_set_packet_loss },
    { 0, nullptr },
};

// The decoder accepts format parameters without using them; only the encoder reads what the peer
// asked for.
MSFilterMethod g_decMethods[] = {
    { MS_FILTER_SET_SAMPLE_RATE, silk_set_rate },
    { MS_FILTER_GET_SAMPLE_RATE, silk_get_rate },
    { MS_FILTER_SET_NCHANNELS, silk_set_channels },
    { MS_FILTER_GET_NCHANNELS, silk_get_channels },
    { MS_FILTER_ADD_FMTP, accept },
    { MS_AUDIO_DECODER_HAVE_PLC, dec_have_plc },
    { VOXLIN_SILK_DEC_SET_RTP_SESSION, dec_set_session },
    { 0, nullptr },
};

MSFilterDesc g_encDesc = { MS_FILTER_PLUGIN_ID, "VoxlinSilkEnc", "silk encoder (SILK layer of libopus)",
    MS_FILTER_ENCODER, kSilkEncodingName, 1, 1, enc_init, enc_preprocess, enc_process, enc_postprocess,
    enc_uninit, g_encMethods, 0 };
// A pump: processed at every tick, also when nothing arrived, so that the playout conceals in time.
MSFilterDesc g_decDesc = { MS_FILTER_PLUGIN_ID, "VoxlinSilkDec", "silk decoder (SILK layer of libopus)",
    MS_FILTER_DECODER, kSilkEncodingName, 1, 1, dec_init, dec_preprocess, dec_process, dec_postprocess,
    dec_uninit, g_decMethods, MS_FILTER_IS_PUMP };

} // namespace

// The factory keeps pointers to the descriptors, which is why they have static storage.
void silk_ms_filters_register(MSFactory *factory)
{
    media().ms_factory_register_filter(factory, &g_encDesc);
    media().ms_factory_register_filter(factory, &g_decDesc);
}
