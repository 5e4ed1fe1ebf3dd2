#pragma once

// The stream's process-wide changes: the voice-change type and hooks applied before the encoder,
// and the net-state report of the jitter buffer (size, burst level and prefetch, in frames) that
// the user agent turns into the call's quality level.
#include <cstddef>
#include <cstdint>

using pjmedia_vc_init_hook = int (*)(int sample_rate, int channels);
using pjmedia_vc_destroy_hook = int (*)();
using pjmedia_vc_process_hook = int (*)(int type, const std::int16_t *input, int count, std::int16_t *output,
    int output_count);
void pjmedia_stream_set_voice_change_hooks(
    pjmedia_vc_init_hook init, pjmedia_vc_destroy_hook destroy, pjmedia_vc_process_hook process);

void pjmedia_stream_set_voice_change(int type);
int pjmedia_stream_get_voice_change();

using pjmedia_net_state_cb = void (*)(int size, int burst, int prefetch);
void pjmedia_stream_set_net_state_cb(pjmedia_net_state_cb cb);

// The stream's work area for processed samples, in bytes.
inline constexpr int kStreamVoiceWorkBytes = 4096;

// Stream life, as the encoder sees it: init hook at creation (logged), destroy hook at destruction.
void pjmedia_stream_voice_change_created(int clock_rate, int channels);
void pjmedia_stream_voice_change_destroyed();
// Applies the current effect to one frame in place through the work area; count samples. Frames
// longer than the work area are left as they are.
void pjmedia_stream_voice_change_frame(std::int16_t *samples, int count, std::int16_t *work);

// The net-state report counts frames taken from the jitter buffer over all streams together and
// reports on every 51st. Reset at each stream creation.
void pjmedia_stream_net_state_reset();
// A frame was taken; true when this one reports (the callback is then due).
bool pjmedia_stream_net_state_frame_taken();
void pjmedia_stream_net_state_report(int size, int burst, int prefetch);

// The loss the peer reports for the stream it receives from us, in percent (rounded up), from one
// RTCP datagram (a compound of SR, RR, SDES, ... packets): the fraction lost of the first report
// block about `ssrc` (any block when ssrc is 0) in a sender or receiver report. -1 when the datagram
// holds no such block or is not RTCP; never reads past `length`.
int pjmedia_rtcp_reported_loss_percent(const std::uint8_t *data, std::size_t length, std::uint32_t ssrc);

// What one frame time of the jitter buffer looked like.
struct JitterSnapshot
{
    int queuedPackets = 0; // packets waiting in the jitter buffer
    std::uint64_t receivedPackets = 0; // packets received since the stream started
    int targetSamples = 0; // the buffer's current jitter compensation
};

// Turns per-frame snapshots into the buffer's size, burst level and prefetch in frames, as a
// frame-based jitter buffer reports them: the burst level is the most packets that arrived between
// two frames taken since the last report, the prefetch the compensation the buffer holds back.
class JitterEstimator
{
public:
    JitterEstimator(int samplesPerFrame, int framesPerPacket);
    void onFrameTaken(const JitterSnapshot &snapshot);
    int size() const { return m_size; }
    int burst() const { return m_burst; }
    int prefetch() const { return m_prefetch; }
    // Starts a new window for the burst level (after each report).
    void resetWindow() { m_burst = 0; }

private:
    int m_samplesPerFrame;
    int m_framesPerPacket;
    std::uint64_t m_lastReceived = 0;
    bool m_first = true;
    int m_size = 0;
    int m_burst = 0;
    int m_prefetch = 0;
};
