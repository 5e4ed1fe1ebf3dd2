// Offer/answer of the one audio line: formats kept in the offerer's order, directions mirrored,
// refusal when nothing is common, and bounded parsing.
#include <gtest/gtest.h>

#include "sip/stack/pjmedia/sdp_neg.h"

namespace {

// Format 102 comes first here but last in the offer of the answer test, which shows whose order is
// kept.
const std::vector<pjmedia_sdp_codec> kOurs
    = { { "silk", 16000, 102, "useinbandfec=1" }, { "silk", 8000, 100, "" } };

// Uses EXPECT because gtest's ASSERT macros need a function that returns void.
pjmedia_sdp_session parsed(const std::string &text)
{
    pjmedia_sdp_session s;
    EXPECT_TRUE(pjmedia_sdp_parse(text, &s)) << text;
    return s;
}

} // namespace

TEST(SdpNeg, OfferRoundTripsThroughTheParser)
{
    const auto offer = pjmedia_sdp_create_offer("127.0.0.1", 40000, kOurs, PJMEDIA_DIR_ENCODING, 9, 2);
    const auto back = parsed(pjmedia_sdp_print(offer));
    ASSERT_EQ(back.media.size(), 1u);
    EXPECT_EQ(back.media[0].fmts, (std::vector<std::string> { "102", "100" }));
    EXPECT_EQ(back.media[0].port, 40000u);
    EXPECT_EQ(back.conn_addr, "127.0.0.1");
    EXPECT_EQ(back.origin_version, 2u);
    EXPECT_EQ(pjmedia_sdp_media_dir(back.media[0]), PJMEDIA_DIR_ENCODING);
    // Only the 16 kHz codec has parameters in kOurs, so its line should read 102 useinbandfec=1.
    EXPECT_NE(back.media[0].attr("fmtp", "102 "), nullptr);
}

TEST(SdpNeg, AnswerKeepsCommonFormatsInOfferOrderAndMirrorsTheDirection)
{
    // Each direction is mirrored: an offerer that only sends gets an answerer that only receives.
    // The last case holds on our side, which turns sendrecv into send-only.
    const struct
    {
        const char *direction;
        bool localHold;
        pjmedia_dir answered;
    } cases[] = {
        { "sendonly", false, PJMEDIA_DIR_DECODING },
        { "recvonly", false, PJMEDIA_DIR_ENCODING },
        { "sendrecv", false, PJMEDIA_DIR_ENCODING_DECODING },
        { "inactive", false, PJMEDIA_DIR_NONE },
        { "sendrecv", true, PJMEDIA_DIR_ENCODING },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.direction);
        const std::string offer
            = std::string("v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n")
            + "m=audio 5000 RTP/AVP 0 100 96 102\r\na=rtpmap:100 SILK/8000\r\na=rtpmap:96 opus/48000/2\r\n"
            + "a=rtpmap:102 silk/16000\r\na=" + c.direction + "\r\n";
        const auto answer
            = pjmedia_sdp_create_answer(parsed(offer), "127.0.0.1", 40002, kOurs, c.localHold, 5, 1);
        ASSERT_TRUE(answer.has_value());
        // Of 0, 100, 96 and 102, the first and the opus format are not ours. SILK in capitals
        // still matches silk, and 100 stays ahead of 102 as offered.
        EXPECT_EQ(answer->media[0].fmts, (std::vector<std::string> { "100", "102" }));
        EXPECT_EQ(pjmedia_sdp_media_dir(answer->media[0]), c.answered);
    }
}

TEST(SdpNeg, NothingInCommonOrNoSdpIsRefused)
{
    const std::string offer = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
                              "m=audio 5000 RTP/AVP 0 8\r\n";
    // Formats 0 and 8 are static audio types, neither of them SILK, so no format is left to answer
    // with.
    EXPECT_FALSE(pjmedia_sdp_create_answer(parsed(offer), "127.0.0.1", 1, kOurs, false, 1, 1).has_value());
    pjmedia_sdp_session s;
    EXPECT_FALSE(pjmedia_sdp_parse("not sdp", &s));
    EXPECT_FALSE(pjmedia_sdp_parse("", &s));
    // The offer parses on its own above; the padding takes the text past the limit by the offer's
    // own length.
    EXPECT_FALSE(pjmedia_sdp_parse(offer + std::string(PJMEDIA_SDP_MAX_TEXT, 'a'), &s));
}
