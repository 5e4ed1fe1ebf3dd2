/*
 * Holds the process-wide silk settings in atomics on top of a constant table of modes, and turns
 * them into the attributes a codec instance is opened with. silk_default_attr copies the current
 * bit rate and packet length through silk_mode and silk_frames_per_packet, so a later change
 * reaches only codecs opened with attributes taken after it. The silence-suppression switch is not
 * part of those attributes and is read on its own. The fmtp functions convert between SDP text and
 * structs, and silk_log hands formatted lines to an installable function.
 */
#include "sip/stack/pjmedia-codec/silk.h"

#include "sip/audio/vad_wrapper.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

struct ModeRow
{
    int payloadType;
    unsigned clockRate;
    int initialBitRate;
    bool enabled;
};

constexpr ModeRow kModes[kSilkModeCount] = {
    { 100, 8000, 22000, true },
    { 101, 12000, 28000, false },
    { 102, 16000, 36000, true },
    { 103, 24000, 46000, false },
};
// Reported by silk_mode only; silk_default_attr does not copy it into the codec attributes.
constexpr int kComplexity = 0;

// Written by the wrapper's thread before a call, read by the thread that opens and runs the codec.
std::atomic<int> g_bitRate[kSilkModeCount] = { kModes[0].initialBitRate, kModes[1].initialBitRate,
    kModes[2].initialBitRate, kModes[3].initialBitRate };
std::atomic<int> g_framesPerPacket { 1 };
std::atomic<bool> g_vadEnabled { false };
std::atomic<SilkLogFunc> g_logFunc { nullptr };

// Longer text is treated as if it held no parameters at all.
constexpr size_t kMaxFmtpLength = 1024;

// Accepts a decimal number from 0 to 1000000000 and leaves `value` untouched on failure, so the
// caller's default stays.
bool parseInt(const std::string &text, int &value)
{
    if (text.empty() || text.size() > 10)
        return false;
    // strtol reports overflow through errno and does not clear it on success, so an old error
    // would reject a good number.
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The end check rejects trailing text: "64k" stops at 'k'.
    if (errno != 0 || *end != '\0' || v < 0 || v > 1000000000L)
        return false;
    value = int(v);
    return true;
}

std::string trimmed(const std::string &s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

} // namespace

SilkModeId silk_mode_for_clock_rate(unsigned clock_rate)
{
    if (clock_rate <= 8000)
        return kSilkNarrowband;
    if (clock_rate <= 12000)
        return kSilkMediumband;
    if (clock_rate <= 16000)
        return kSilkWideband;
    return kSilkSuperWideband;
}

SilkMode silk_mode(SilkModeId id)
{
    const ModeRow &row = kModes[id];
    // Read once, so that both bit rates below agree even when another thread sets a new one in
    // between.
    const int rate = g_bitRate[id].load();
    return SilkMode { row.payloadType, row.clockRate, rate, rate, kSilkFrameMs, kComplexity, row.enabled };
}

std::string silk_codec_id(SilkModeId id)
{
    return std::string(kSilkEncodingName) + "/" + std::to_string(kModes[id].clockRate);
}

int pjmedia_silk_set_param(unsigned clock_rate, int bit_rate, int frames_per_packet)
{
    g_bitRate[silk_mode_for_clock_rate(clock_rate)] = bit_rate;
    // The bit rate goes to one mode, the packet length to all: (8000, 15000, 5) changes
    // narrowband's rate only, but gives every mode 100 ms packets. 0 frames becomes 1, and 9
    // becomes 6.
    g_framesPerPacket = std::clamp(frames_per_packet, 1, kSilkMaxFramesPerPacket);
    return bit_rate;
}

int silk_frames_per_packet()
{
    return g_framesPerPacket.load();
}

// The log function stays installed.
void silk_reset_settings()
{
    for (int id = 0; id < kSilkModeCount; ++id)
        g_bitRate[id] = kModes[id].initialBitRate;
    g_framesPerPacket = 1;
    g_vadEnabled = false;
}

// Five frames make a 100 ms packet, so 10 packets a second instead of 50, which saves header bytes
// on slow links.
SilkNetworkSettings silk_settings_for_network_type(int network_type)
{
    switch (network_type) {
    case 1:
        return { 8000, 22000, 1 }; // Wi-Fi
    case 4:
        return { 8000, 10000, 5 }; // 2G
    default:
        return { 8000, 15000, 5 }; // 3G, 4G and anything unknown
    }
}

int pjmedia_codec_enable_vad(bool on)
{
    g_vadEnabled = on;
    silk_log(5, "pjmedia_codec_enable_vad : %s", on ? "enable" : "disable");
    return 0;
}

bool pjmedia_codec_get_vad()
{
    return g_vadEnabled.load();
}

int codec_vad_detect(const int16_t *samples)
{
    return vad_wrapper_process(samples);
}

SilkCodecParam silk_default_attr(SilkModeId id)
{
    const SilkMode mode = silk_mode(id);
    SilkCodecParam p {};
    p.channelCount = 1;
    p.clockRate = mode.clockRate;
    p.avgBitRate = mode.bitRate;
    p.maxBitRate = mode.maxBitRate;
    p.frameMs = mode.frameMs;
    p.bitsPerSample = 16;
    p.payloadType = mode.payloadType;
    p.framesPerPacket = silk_frames_per_packet();
    p.vad = false;
    p.plc = true;
    p.decoderFmtp = { { "useinbandfec", "1" }, { "maxaveragebitrate", std::to_string(mode.bitRate) } };
    silk_log(5, "silk_default_attr bitRate = %d", p.avgBitRate);
    silk_log(5, "silk frm_ptime = %d", p.framesPerPacket * p.frameMs);
    return p;
}

SilkRemoteFmtp silk_parse_fmtp(const std::string &fmtp)
{
    SilkRemoteFmtp result;
    if (fmtp.size() > kMaxFmtpLength)
        return result;
    size_t start = 0;
    // `<=` lets an empty last entry through, as after a trailing ';'. The loop ends because the
    // last pass sets start to size + 1.
    while (start <= fmtp.size()) {
        size_t end = fmtp.find(';', start);
        if (end == std::string::npos)
            end = fmtp.size();
        const std::string entry = fmtp.substr(start, end - start);
        const auto eq = entry.find('=');
        // Entries without '=' and unknown names are skipped. When a name is repeated, the last
        // well-formed value wins.
        if (eq != std::string::npos) {
            const std::string name = trimmed(entry.substr(0, eq));
            const std::string value = trimmed(entry.substr(eq + 1));
            int v = 0;
            if (name == "useinbandfec" && parseInt(value, v))
                result.useInbandFec = v;
            else if (name == "maxaveragebitrate" && parseInt(value, v))
                result.maxAverageBitRate = v;
        }
        start = end + 1;
    }
    return result;
}

std::string silk_format_fmtp(const SilkFmtp &fmtp)
{
    std::string text;
    for (const auto &[name, value] : fmtp) {
        if (!text.empty())
            text += "; ";
        text += name + "=" + value;
    }
    return text;
}

void silk_set_log_func(SilkLogFunc func)
{
    g_logFunc = func;
}

void silk_log(int level, const char *format, ...)
{
    // Loaded once, so the pointer tested is the one called even if it is replaced meanwhile.
    const SilkLogFunc func = g_logFunc.load();
    if (!func)
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    // Lines are cut to 255 characters. The text lives on this stack frame, so a log function that
    // keeps it must copy it.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    func(level, text);
}
