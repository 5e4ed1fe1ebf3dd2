/*
 * Turns SDP text into plain value structs and back, and builds offers and answers from them.
 * Parsing copies what it needs out of oSIP's message, so the structs stand on their own. An answer
 * picks the offer's first live audio line, intersects its formats with the local codecs, mirrors
 * the direction, and then goes through the same builder as an offer. The functions keep no state
 * between calls.
 */
#include "sip/stack/pjmedia/sdp_neg.h"

#include <ctime>
#include <sys/time.h>

#include <osipparser2/osip_port.h>
#include <osipparser2/sdp_message.h>

#include <algorithm>
#include <cstdlib>
#include <strings.h>

namespace {

// oSIP leaves absent fields null, and a std::string must not be built from null.
std::string text(const char *s)
{
    return s ? std::string(s) : std::string();
}

// Yields 0 for absent, non-numeric, trailing or out-of-range text, such as "70000". Port 0 marks a
// media line as disabled, so a bad port is handled like a refused line.
unsigned parsePort(const char *s)
{
    if (!s)
        return 0;
    char *end = nullptr;
    const long v = std::strtol(s, &end, 10);
    return end && *end == '\0' && v >= 0 && v <= 65535 ? unsigned(v) : 0;
}

// "100 silk/16000" → name "silk", rate 16000 for format "100".
bool rtpmapOf(const pjmedia_sdp_media &m, const std::string &fmt, std::string *name, unsigned *rate)
{
    // The space after the number makes the match exact: "10 " does not match the value "101
    // silk/16000".
    const pjmedia_sdp_attr *a = m.attr("rtpmap", fmt + " ");
    if (!a)
        return false;
    const std::string v = a->value.substr(fmt.size() + 1);
    const auto slash = v.find('/');
    if (slash == std::string::npos)
        return false;
    *name = v.substr(0, slash);
    *rate = unsigned(std::strtoul(v.c_str() + slash + 1, nullptr, 10));
    // The number conversion above stops at a second slash, so "97 opus/48000/2" gives the rate
    // 48000 and the channel count is dropped.
    return true;
}

// Static payload types that need no rtpmap.
bool staticFormat(const std::string &fmt, std::string *name, unsigned *rate)
{
    if (fmt == "0" || fmt == "8") {
        *name = fmt == "0" ? "PCMU" : "PCMA";
        *rate = 8000;
        return true;
    }
    return false;
}

// Turns one side's view into the other's: what one side sends, the other receives. Two-way and
// none read the same from both sides and fall to the default.
pjmedia_dir reverse(pjmedia_dir dir)
{
    switch (dir) {
    case PJMEDIA_DIR_ENCODING:
        return PJMEDIA_DIR_DECODING;
    case PJMEDIA_DIR_DECODING:
        return PJMEDIA_DIR_ENCODING;
    default:
        return dir;
    }
}

// Adds each codec's number to the format list and its describing attributes in step. The list
// order is the order of preference, so codecs must come in sorted that way.
void addCodecLines(pjmedia_sdp_media &m, const std::vector<pjmedia_sdp_codec> &codecs)
{
    for (const pjmedia_sdp_codec &c : codecs) {
        const std::string pt = std::to_string(c.pt);
        m.fmts.push_back(pt);
        m.attrs.push_back({ "rtpmap", pt + " " + c.name + "/" + std::to_string(c.clock_rate) });
        if (!c.fmtp.empty())
            m.attrs.push_back({ "fmtp", pt + " " + c.fmtp });
    }
}

} // namespace

// The first match wins, and the default empty prefix accepts any value. The pointer leads into
// attrs, so it is valid only until that vector changes.
const pjmedia_sdp_attr *pjmedia_sdp_media::attr(const std::string &name, const std::string &valuePrefix) const
{
    for (const pjmedia_sdp_attr &a : attrs) {
        if (a.name == name && a.value.compare(0, valuePrefix.size(), valuePrefix) == 0)
            return &a;
    }
    return nullptr;
}

// Writes out only on success; a failed parse leaves the caller's session as it was.
bool pjmedia_sdp_parse(const std::string &body, pjmedia_sdp_session *out)
{
    if (body.empty() || body.size() > PJMEDIA_SDP_MAX_TEXT)
        return false;
    sdp_message_t *sdp = nullptr;
    if (sdp_message_init(&sdp) != 0)
        return false;
    // The message was already allocated by the init, so a failed parse has to free it too.
    if (sdp_message_parse(sdp, body.c_str()) != 0 || osip_list_size(&sdp->m_medias) == 0) {
        sdp_message_free(sdp);
        return false;
    }
    pjmedia_sdp_session s;
    s.origin_user = text(sdp->o_username);
    // Text without leading digits becomes 0, and a number too large for the type becomes its
    // maximum.
    s.origin_id = std::strtoull(text(sdp->o_sess_id).c_str(), nullptr, 10);
    s.origin_version = std::strtoull(text(sdp->o_sess_version).c_str(), nullptr, 10);
    s.origin_addr = text(sdp->o_addr);
    s.name = text(sdp->s_name);
    // The session-level connection line is optional, since each media line may carry its own.
    s.conn_addr = sdp->c_connection ? text(sdp->c_connection->c_addr) : std::string();
    for (int i = 0; i < osip_list_size(&sdp->m_medias); ++i) {
        auto *sm = static_cast<sdp_media_t *>(osip_list_get(&sdp->m_medias, i));
        pjmedia_sdp_media m;
        m.type = text(sm->m_media);
        m.port = parsePort(sm->m_port);
        m.transport = text(sm->m_proto);
        for (int p = 0; p < osip_list_size(&sm->m_payloads); ++p)
            m.fmts.push_back(text(static_cast<char *>(osip_list_get(&sm->m_payloads, p))));
        if (osip_list_size(&sm->c_connections) > 0)
            m.conn_addr = text(static_cast<sdp_connection_t *>(osip_list_get(&sm->c_connections, 0))->c_addr);
        for (int a = 0; a < osip_list_size(&sm->a_attributes); ++a) {
            auto *sa = static_cast<sdp_attribute_t *>(osip_list_get(&sm->a_attributes, a));
            // Flags such as "sendrecv" have no value part; they are stored with an empty one,
            // which the printer relies on.
            m.attrs.push_back({ text(sa->a_att_field), text(sa->a_att_value) });
        }
        s.media.push_back(std::move(m));
    }
    // Every field was copied into strings, so nothing in s points into the message freed here.
    sdp_message_free(sdp);
    *out = std::move(s);
    return true;
}

// The order of the lines (v, o, s, c, t, then the media blocks) is fixed by the SDP grammar, so
// additions must keep to it.
std::string pjmedia_sdp_print(const pjmedia_sdp_session &s)
{
    std::string out = "v=0\r\n";
    out += "o=" + s.origin_user + " " + std::to_string(s.origin_id) + " " + std::to_string(s.origin_version)
        + " IN IP4 " + s.origin_addr + "\r\n";
    out += "s=" + (s.name.empty() ? std::string("-") : s.name) + "\r\n";
    if (!s.conn_addr.empty())
        out += "c=IN IP4 " + s.conn_addr + "\r\n";
    out += "t=0 0\r\n";
    for (const pjmedia_sdp_media &m : s.media) {
        out += "m=" + m.type + " " + std::to_string(m.port) + " " + m.transport;
        for (const std::string &f : m.fmts)
            out += " " + f;
        out += "\r\n";
        if (!m.conn_addr.empty())
            out += "c=IN IP4 " + m.conn_addr + "\r\n";
        // An empty value drops the colon: "a=sendonly" for a flag, against "a=rtpmap:100
        // silk/16000".
        for (const pjmedia_sdp_attr &a : m.attrs)
            out += "a=" + a.name + (a.value.empty() ? std::string() : ":" + a.value) + "\r\n";
    }
    return out;
}

// If a line carries several direction attributes, the order of these tests decides, not their
// order in the text: inactive first, then sendonly, then recvonly.
pjmedia_dir pjmedia_sdp_media_dir(const pjmedia_sdp_media &m)
{
    if (m.port == 0 || m.attr("inactive"))
        return PJMEDIA_DIR_NONE;
    if (m.attr("sendonly"))
        return PJMEDIA_DIR_ENCODING;
    if (m.attr("recvonly"))
        return PJMEDIA_DIR_DECODING;
    return PJMEDIA_DIR_ENCODING_DECODING;
}

const char *pjmedia_dir_attr_name(pjmedia_dir dir)
{
    switch (dir) {
    case PJMEDIA_DIR_NONE:
        return "inactive";
    case PJMEDIA_DIR_ENCODING:
        return "sendonly";
    case PJMEDIA_DIR_DECODING:
        return "recvonly";
    default:
        return "sendrecv";
    }
}

pjmedia_sdp_session pjmedia_sdp_create_offer(const std::string &addr, unsigned rtpPort,
    const std::vector<pjmedia_sdp_codec> &codecs, pjmedia_dir dir, std::uint64_t sessionId,
    std::uint64_t version)
{
    pjmedia_sdp_session s;
    s.origin_id = sessionId;
    s.origin_version = version;
    s.origin_addr = addr;
    // The address goes in at session level and the media line's own stays empty, so one connection
    // line is printed.
    s.conn_addr = addr;
    pjmedia_sdp_media m;
    m.type = "audio";
    m.port = rtpPort;
    addCodecLines(m, codecs);
    m.attrs.push_back({ pjmedia_dir_attr_name(dir), {} });
    s.media.push_back(std::move(m));
    return s;
}

// The outer loop runs over the remote formats, which gives the result the remote's order. With "0
// 104" offered and local codecs silk, PCMU, the PCMU entry comes first.
std::vector<pjmedia_sdp_codec> pjmedia_sdp_common_codecs(
    const pjmedia_sdp_media &remote, const std::vector<pjmedia_sdp_codec> &codecs)
{
    std::vector<pjmedia_sdp_codec> common;
    for (const std::string &fmt : remote.fmts) {
        std::string name;
        unsigned rate = 0;
        // An explicit rtpmap is preferred; the static table is a fallback for 0 and 8. A format
        // neither can name is skipped.
        if (!rtpmapOf(remote, fmt, &name, &rate) && !staticFormat(fmt, &name, &rate))
            continue;
        for (const pjmedia_sdp_codec &c : codecs) {
            // Encoding names ignore case, but the rate must be equal: "SILK/16000" matches silk at
            // 16000 and not silk at 8000.
            if (strcasecmp(c.name.c_str(), name.c_str()) == 0 && c.clock_rate == rate) {
                // The copy keeps the local fmtp; only the payload number is taken from the remote.
                pjmedia_sdp_codec chosen = c;
                chosen.pt = std::atoi(fmt.c_str()); // the offerer's number for it
                common.push_back(chosen);
                break;
            }
        }
    }
    return common;
}

std::optional<pjmedia_sdp_session> pjmedia_sdp_create_answer(const pjmedia_sdp_session &offer,
    const std::string &addr, unsigned rtpPort, const std::vector<pjmedia_sdp_codec> &codecs, bool localHold,
    std::uint64_t sessionId, std::uint64_t version)
{
    // Audio lines with port 0 are disabled by the offerer and are passed over.
    auto audio = std::find_if(offer.media.begin(), offer.media.end(),
        [](const pjmedia_sdp_media &m) { return m.type == "audio" && m.port != 0; });
    if (audio == offer.media.end())
        return std::nullopt;
    const std::vector<pjmedia_sdp_codec> common = pjmedia_sdp_common_codecs(*audio, codecs);
    if (common.empty())
        return std::nullopt;
    // A sendonly offer becomes a recvonly answer, and the reverse.
    pjmedia_dir dir = reverse(pjmedia_sdp_media_dir(*audio));
    // Hold narrows the two-way case alone, so an inactive offer still gets an inactive answer.
    if (localHold && dir == PJMEDIA_DIR_ENCODING_DECODING)
        dir = PJMEDIA_DIR_ENCODING;
    // The codecs in common already carry the offerer's payload numbers, so the offer builder can
    // print them unchanged.
    pjmedia_sdp_session answer = pjmedia_sdp_create_offer(addr, rtpPort, common, dir, sessionId, version);
    return answer;
}
