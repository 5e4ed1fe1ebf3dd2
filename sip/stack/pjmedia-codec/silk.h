#pragma once

// Settings of the "silk" voice codec: the four codec modes with their payload types and bit rates,
// the process-wide bit rate and packet length chosen from the network type before each call, the
// silence-suppression switch and the codec's default attributes and SDP format parameters.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char *kSilkEncodingName = "silk";
inline constexpr int kSilkFrameMs = 20;
// Opus carries at most 120 ms in one packet.
inline constexpr int kSilkMaxFramesPerPacket = 6;
// The longest silence kept off the network before one packet is sent anyway.
inline constexpr int kSilkSilenceKeepMs = 5000;

enum SilkModeId { kSilkNarrowband = 0, kSilkMediumband, kSilkWideband, kSilkSuperWideband, kSilkModeCount };

struct SilkMode
{
    int payloadType;
    unsigned clockRate;
    int bitRate;
    int maxBitRate;
    int frameMs;
    int complexity;
    bool enabled;
};

// The mode a clock rate selects: up to 8000 narrowband, 12000 mediumband, 16000 wideband, above
// that super-wideband.
SilkModeId silk_mode_for_clock_rate(unsigned clock_rate);
// The mode's current values (the bit rates as the last pjmedia_silk_set_param left them).
SilkMode silk_mode(SilkModeId id);
// "silk/16000", "silk/8000", ...: the codec id the app announces and gives priorities to.
std::string silk_codec_id(SilkModeId id);

// Sets the bit rate and maximum bit rate of the mode the clock rate selects, and the 20 ms frames
// per RTP packet for every mode (kept within 1..kSilkMaxFramesPerPacket). Returns the bit rate.
int pjmedia_silk_set_param(unsigned clock_rate, int bit_rate, int frames_per_packet);
int silk_frames_per_packet();
// Every mode's bit rate, the frames per packet and the silence suppression back to their start-up values
// (tests: each starts as a fresh process would).
void silk_reset_settings();

// The values the wrapper hands to pjmedia_silk_set_param for a network type.
struct SilkNetworkSettings
{
    unsigned clockRate;
    int bitRate;
    int framesPerPacket;
};
SilkNetworkSettings silk_settings_for_network_type(int network_type);

// Process-wide silence suppression of the encoder.
int pjmedia_codec_enable_vad(bool on);
bool pjmedia_codec_get_vad();
// The voice-activity decision for one packet: 1 speech, 0 silence, negative on error.
int codec_vad_detect(const int16_t *samples);

using SilkFmtp = std::vector<std::pair<std::string, std::string>>;

struct SilkCodecParam
{
    int channelCount;
    unsigned clockRate;
    int avgBitRate;
    int maxBitRate;
    int frameMs;
    int bitsPerSample;
    int payloadType;
    int framesPerPacket;
    bool vad; // the stack's own detection; off, so the encoder's discontinuous transmission is off
    bool plc;
    SilkFmtp decoderFmtp; // "useinbandfec" = "1", "maxaveragebitrate" = the bit rate
};
SilkCodecParam silk_default_attr(SilkModeId id);

// The two format parameters the codec reads from the peer's SDP ("a=fmtp:" value, entries
// separated by ';'). -1 where absent or malformed.
struct SilkRemoteFmtp
{
    int useInbandFec = -1;
    int maxAverageBitRate = -1;
};
SilkRemoteFmtp silk_parse_fmtp(const std::string &fmtp);
std::string silk_format_fmtp(const SilkFmtp &fmtp);

// Where the codec's log lines go (the stack's log); none installed means they are dropped.
using SilkLogFunc = void (*)(int level, const char *text);
void silk_set_log_func(SilkLogFunc func);
void silk_log(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
