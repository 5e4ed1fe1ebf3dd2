#pragma once

#include <QString>

#include <mediastreamer2/mediastream.h>
#include <mediastreamer2/msfileplayer.h>
#include <mediastreamer2/msfilerec.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "sip/stack/pjmedia/media_endpt.h"
#include "sip/stack/pjmedia/sdp_neg.h"
#include "sip/stack/pjmedia/stream_ports.h"
#include "sip/stack/pjmedia/wav_file.h"
#include "tests/support/ToneAmplitude.h"
#include <vector>

// A conference member's media for tests and benchmarks: a looping tone in, what it hears recorded
// out (when asked), on a scrambled silk stream of its own bound to a free port pair.
class ToneMember
{
public:
    ToneMember(const QString &dir, const std::string &name, double hz, bool record = true)
        : m_in((dir + "/" + QString::fromStdString(name) + "-in.wav").toStdString())
        , m_out(
              record ? (dir + "/" + QString::fromStdString(name) + "-out.wav").toStdString() : std::string())
    {
        WavWriter w;
        w.open(m_in, kRate);
        // Two seconds hold a whole number of periods of the tones used, so the loop has no seam.
        std::vector<std::int16_t> tone(std::size_t(kRate) * 2);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = std::int16_t(std::lround(8000 * std::sin(2 * M_PI * hz * double(i) / kRate)));
        w.write(tone.data(), tone.size());
        w.close();
        m_stream = pjmedia_stream_new_on_free_pair(pjmedia_endpt_factory(), "127.0.0.1", &m_port);
    }
    ~ToneMember() { stop(); }
    unsigned port() const { return m_port; }

    bool start(const std::string &remoteSdp)
    {
        pjmedia_sdp_session sdp;
        if (!m_stream || !pjmedia_sdp_parse(remoteSdp, &sdp) || sdp.media.empty())
            return false;
        const auto &audio = sdp.media.front();
        const std::string addr = audio.conn_addr.empty() ? sdp.conn_addr : audio.conn_addr;
        if (audio_stream_start_full(m_stream, pjmedia_endpt_profile(), addr.c_str(), int(audio.port),
                addr.c_str(), int(audio.port) + 1, std::stoi(audio.fmts.front()), 60, m_in.c_str(),
                m_out.empty() ? nullptr : m_out.c_str(), nullptr, nullptr, FALSE)
            != 0)
            return false;
        int loop = 0;
        ms_filter_call_method(m_stream->soundread, MS_FILE_PLAYER_LOOP, &loop);
        ms_filter_call_method_noarg(m_stream->soundread, MS_FILE_PLAYER_START);
        if (!m_out.empty())
            ms_filter_call_method_noarg(m_stream->soundwrite, MS_FILE_REC_START);
        return true;
    }
    std::uint64_t packetsReceived() const
    {
        return m_stream ? rtp_session_get_stats(m_stream->ms.sessions.rtp_session)->packet_recv : 0;
    }
    void stop()
    {
        if (m_stream)
            audio_stream_stop(m_stream);
        m_stream = nullptr;
    }
    // The recording's amplitude at hz (Goertzel), after the first second.
    double amplitude(double hz) const
    {
        WavData wav;
        if (!wav_read(m_out, &wav) || wav.samples.size() < std::size_t(wav.rate * 2))
            return -1;
        return toneAmplitude(wav.samples, std::size_t(wav.rate), wav.rate, hz);
    }

private:
    static constexpr int kRate = 16000;
    std::string m_in;
    std::string m_out;
    AudioStream *m_stream = nullptr;
    unsigned m_port = 0;
};
