#include "sip/stack/pjmedia-codec/silk_ms_filters.h"

#include <mediastreamer2/msfactory.h>
#include <mediastreamer2/msticker.h>
#include <ortp/ortp.h>

#include <memory>
#include <vector>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjmedia-codec/SilkCodec.h"
#include "sip/stack/pjmedia/stream.h"

namespace {

constexpr const char *kSender = "stream.c";

struct EncoderState
{
    int rate = 16000;
    SilkRemoteFmtp remote;
    SilkCodec codec;
    MSBufferizer *buffer = nullptr;
    std::uint32_t ts = 0;
    bool inSilence = false;
    std::vector<std::int16_t> pcm;
    std::int16_t work[kStreamVoiceWorkBytes / 2] = {};
};

void enc_init(MSFilter *f)
{
    auto *s = new EncoderState();
    s->buffer = ms_bufferizer_new();
    f->data = s;
}

void enc_uninit(MSFilter *f)
{
    auto *s = static_cast<EncoderState *>(f->data);
    ms_bufferizer_destroy(s->buffer);
    delete s;
}

void enc_preprocess(MSFilter *f)
{
    auto *s = static_cast<EncoderState *>(f->data);
    const SilkCodecParam param = silk_default_attr(silk_mode_for_clock_rate(unsigned(s->rate)));
    if (s->codec.open(param, s->remote) != 0)
        pj_log(1, kSender, "Silk encoder failed to open at %d Hz", s->rate);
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
    ms_bufferizer_flush(s->buffer);
}

void enc_process(MSFilter *f)
{
    auto *s = static_cast<EncoderState *>(f->data);
    ms_bufferizer_put_from_queue(s->buffer, f->inputs[0]);
    if (!s->codec.isOpen()) {
        ms_bufferizer_flush(s->buffer);
        return;
    }
    const std::size_t count = s->pcm.size();
    while (ms_bufferizer_get_avail(s->buffer) >= count * 2) {
        ms_bufferizer_read(s->buffer, reinterpret_cast<uint8_t *>(s->pcm.data()), count * 2);
        pjmedia_stream_voice_change_frame(s->pcm.data(), int(count), s->work);
        mblk_t *om = allocb(kSilkMaxPacketBytes, 0);
        const int len = s->codec.encode(s->pcm.data(), count, s->ts, om->b_wptr, kSilkMaxPacketBytes);
        if (len > 0) {
            om->b_wptr += len;
            mblk_set_timestamp_info(om, s->ts);
            if (s->inSilence) {
                pj_log(5, kSender, "=== <<vad test>> === Start talksprut..");
                mblk_set_marker_info(om, TRUE); // lets the peer's jitter buffer resynchronise
            }
            s->inSilence = false;
            ms_queue_put(f->outputs[0], om);
        } else {
            if (len == 0 && !s->inSilence)
                pj_log(5, kSender, "=== <<vad test>> === Starting silence");
            s->inSilence = len == 0;
            freemsg(om);
        }
        s->ts += std::uint32_t(count);
    }
}

struct DecoderState
{
    int rate = 16000;
    SilkCodec codec;
    RtpSession *session = nullptr;
    std::unique_ptr<JitterEstimator> jitter;
    bool started = false;
    std::uint64_t t0 = 0;
    std::uint64_t framesTaken = 0;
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
    if (s->codec.open(param) != 0)
        pj_log(1, kSender, "Silk decoder failed to open at %d Hz", s->rate);
    s->jitter = std::make_unique<JitterEstimator>(s->rate * kSilkFrameMs / 1000, param.framesPerPacket);
    s->started = false;
    s->framesTaken = 0;
}

void dec_postprocess(MSFilter *f)
{
    static_cast<DecoderState *>(f->data)->codec.close();
}

// One frame time passed: the playout took a frame from the jitter buffer.
void frameTaken(DecoderState *s)
{
    if (!s->session)
        return;
    JitterSnapshot snap;
    snap.queuedPackets = s->session->rtp.rq.q_mcount;
    snap.receivedPackets = rtp_session_get_stats(s->session)->packet_recv;
    snap.targetSamples = s->session->rtp.jittctl.adapt_jitt_comp_ts;
    s->jitter->onFrameTaken(snap);
    if (pjmedia_stream_net_state_frame_taken()) {
        pjmedia_stream_net_state_report(s->jitter->size(), s->jitter->burst(), s->jitter->prefetch());
        s->jitter->resetWindow();
    }
}

void dec_process(MSFilter *f)
{
    auto *s = static_cast<DecoderState *>(f->data);
    while (mblk_t *im = ms_queue_get(f->inputs[0])) {
        const auto len = std::size_t(im->b_wptr - im->b_rptr);
        const std::size_t capacity = std::size_t(s->rate) * 120 / 1000;
        mblk_t *om = allocb(capacity * 2, 0);
        const int got = s->codec.decode(im->b_rptr, len, reinterpret_cast<std::int16_t *>(om->b_wptr), capacity);
        if (got > 0) {
            om->b_wptr += got * 2;
            mblk_meta_copy(im, om);
            ms_queue_put(f->outputs[0], om);
        } else {
            freemsg(om); // malformed payload: dropped, concealment covers it
        }
        freemsg(im);
    }
    if (!s->started) {
        s->started = true;
        s->t0 = f->ticker->time;
    }
    const std::uint64_t due = (f->ticker->time - s->t0) / kSilkFrameMs;
    while (s->framesTaken < due) {
        ++s->framesTaken;
        frameTaken(s);
    }
}

int set_rate(MSFilter *f, void *arg)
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

int get_rate(MSFilter *f, void *arg)
{
    *static_cast<int *>(arg) = f->desc->category == MS_FILTER_ENCODER ? static_cast<EncoderState *>(f->data)->rate
                                                                      : static_cast<DecoderState *>(f->data)->rate;
    return 0;
}

int set_channels(MSFilter *, void *arg)
{
    return *static_cast<int *>(arg) == 1 ? 0 : -1;
}

int get_channels(MSFilter *, void *arg)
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
        if (parsed.useInbandFec >= 0)
            remote.useInbandFec = parsed.useInbandFec;
        if (parsed.maxAverageBitRate > 0)
            remote.maxAverageBitRate = parsed.maxAverageBitRate;
    }
    return 0;
}

int accept(MSFilter *, void *)
{
    return 0;
}

int enc_get_bitrate(MSFilter *f, void *arg)
{
    auto *s = static_cast<EncoderState *>(f->data);
    *static_cast<int *>(arg) = s->codec.isOpen() ? s->codec.bitRate() : silk_mode(silk_mode_for_clock_rate(unsigned(s->rate))).bitRate;
    return 0;
}

int enc_get_ptime(MSFilter *, void *arg)
{
    *static_cast<int *>(arg) = silk_frames_per_packet() * kSilkFrameMs;
    return 0;
}

int dec_have_plc(MSFilter *, void *arg)
{
    *static_cast<int *>(arg) = 0;
    return 0;
}

int dec_set_session(MSFilter *f, void *arg)
{
    static_cast<DecoderState *>(f->data)->session = static_cast<RtpSession *>(arg);
    return 0;
}

MSFilterMethod g_encMethods[] = {
    { MS_FILTER_SET_SAMPLE_RATE, set_rate },
    { MS_FILTER_GET_SAMPLE_RATE, get_rate },
    { MS_FILTER_SET_NCHANNELS, set_channels },
    { MS_FILTER_GET_NCHANNELS, get_channels },
    { MS_FILTER_ADD_FMTP, enc_add_fmtp },
    // The bit rate and packet length follow the network type (pjmedia_silk_set_param).
    { MS_FILTER_SET_BITRATE, accept },
    { MS_FILTER_GET_BITRATE, enc_get_bitrate },
    { MS_AUDIO_ENCODER_SET_PTIME, accept },
    { MS_AUDIO_ENCODER_GET_PTIME, enc_get_ptime },
    { 0, nullptr },
};

MSFilterMethod g_decMethods[] = {
    { MS_FILTER_SET_SAMPLE_RATE, set_rate },
    { MS_FILTER_GET_SAMPLE_RATE, get_rate },
    { MS_FILTER_SET_NCHANNELS, set_channels },
    { MS_FILTER_GET_NCHANNELS, get_channels },
    { MS_FILTER_ADD_FMTP, accept },
    { MS_AUDIO_DECODER_HAVE_PLC, dec_have_plc },
    { VOXLIN_SILK_DEC_SET_RTP_SESSION, dec_set_session },
    { 0, nullptr },
};

MSFilterDesc g_encDesc = { MS_FILTER_PLUGIN_ID, "VoxlinSilkEnc", "silk encoder (SILK layer of libopus)",
    MS_FILTER_ENCODER, kSilkEncodingName, 1, 1, enc_init, enc_preprocess, enc_process, enc_postprocess, enc_uninit,
    g_encMethods, 0 };
MSFilterDesc g_decDesc = { MS_FILTER_PLUGIN_ID, "VoxlinSilkDec", "silk decoder (SILK layer of libopus)",
    MS_FILTER_DECODER, kSilkEncodingName, 1, 1, dec_init, dec_preprocess, dec_process, dec_postprocess, dec_uninit,
    g_decMethods, 0 };

} // namespace

void silk_ms_filters_register(MSFactory *factory)
{
    ms_factory_register_filter(factory, &g_encDesc);
    ms_factory_register_filter(factory, &g_decDesc);
}
