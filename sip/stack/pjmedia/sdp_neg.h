#pragma once

// Session descriptions of the stack's calls: parsed with oSIP2's SDP parser into a small value type,
// printed by us, and the offer/answer rule for the one audio line: the answer keeps the offered
// formats we know, in the offerer's order, and mirrors the offered direction.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct pjmedia_sdp_attr
{
    std::string name;
    std::string value;
};

struct pjmedia_sdp_media
{
    std::string type; // "audio"
    unsigned port = 0;
    std::string transport = "RTP/AVP";
    std::vector<std::string> fmts; // payload types as texts
    std::string conn_addr; // the media line's own connection address, else empty
    std::vector<pjmedia_sdp_attr> attrs;

    const pjmedia_sdp_attr *attr(const std::string &name, const std::string &valuePrefix = {}) const;
};

struct pjmedia_sdp_session
{
    std::string origin_user = "-";
    std::uint64_t origin_id = 0;
    std::uint64_t origin_version = 0;
    std::string origin_addr;
    std::string name = "voxlin";
    std::string conn_addr;
    std::vector<pjmedia_sdp_media> media;
};

// Which way the audio flows, from the describing side's point of view.
enum pjmedia_dir {
    PJMEDIA_DIR_NONE = 0,
    PJMEDIA_DIR_ENCODING = 1,
    PJMEDIA_DIR_DECODING = 2,
    PJMEDIA_DIR_ENCODING_DECODING = 3
};

// One codec the stack can offer: "silk/16000" with its payload type and format parameters.
struct pjmedia_sdp_codec
{
    std::string name; // encoding name, "silk"
    unsigned clock_rate = 0;
    int pt = 0;
    std::string fmtp; // empty: no a=fmtp line
};

inline constexpr std::size_t PJMEDIA_SDP_MAX_TEXT = 8192;

// False for text that is not SDP, longer than PJMEDIA_SDP_MAX_TEXT or without a media line.
bool pjmedia_sdp_parse(const std::string &text, pjmedia_sdp_session *out);
std::string pjmedia_sdp_print(const pjmedia_sdp_session &sdp);

// The direction attribute of a media line (sendrecv when none is given).
pjmedia_dir pjmedia_sdp_media_dir(const pjmedia_sdp_media &media);
const char *pjmedia_dir_attr_name(pjmedia_dir dir);

// An offer with one audio line carrying codecs in their given order.
pjmedia_sdp_session pjmedia_sdp_create_offer(const std::string &addr, unsigned rtpPort,
    const std::vector<pjmedia_sdp_codec> &codecs, pjmedia_dir dir, std::uint64_t sessionId,
    std::uint64_t version);
// The answer to offer's first audio line; nothing when no offered format is one of codecs (the
// offer is then refused with 488). localHold turns a sendrecv offer into a sendonly answer.
std::optional<pjmedia_sdp_session> pjmedia_sdp_create_answer(const pjmedia_sdp_session &offer,
    const std::string &addr, unsigned rtpPort, const std::vector<pjmedia_sdp_codec> &codecs, bool localHold,
    std::uint64_t sessionId, std::uint64_t version);
// The formats both sides named, as codecs (the answer's first is the one the stream will use).
std::vector<pjmedia_sdp_codec> pjmedia_sdp_common_codecs(
    const pjmedia_sdp_media &remote, const std::vector<pjmedia_sdp_codec> &codecs);
