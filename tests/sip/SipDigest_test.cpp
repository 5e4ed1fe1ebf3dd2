// Digest computation against the published vector, and a client answer verified by the server side.
#include <gtest/gtest.h>

#include <osipparser2/osip_parser.h>

#include "sip/stack/pjsip/SipDigest.h"

// A fixed known answer pins how the nine inputs are combined; the round trip in the next test
// would still succeed if client and server shared the same mistake.
TEST(SipDigest, MatchesThePublishedExample)
{
    // RFC 2617, section 3.5.
    EXPECT_EQ(SipDigest::response("Mufasa", "testrealm@host.com", "Circle Of Life", "GET", "/dir/index.html",
                  "dcd98b7102dd2f0e8b11d0f600bfb0c093", "00000001", "0a4f113b", "auth"),
        "6629fae49393a05397450978507c4ef1");
}

TEST(SipDigest, AnAnswerVerifiesOnlyWithTheRightPasswordAndMethod)
{
    parser_init();
    SipDigest::Challenge challenge;
    challenge.realm = "voxlin";
    challenge.nonce = "abc123";
    challenge.qopAuth = true;
    const std::string value = SipDigest::authorizationValue(
        challenge, "1001", "tok", "REGISTER", "sip:127.0.0.1;transport=tcp", 1, "cn");
    ASSERT_FALSE(value.empty());

    osip_message_t *msg = nullptr;
    osip_message_init(&msg);
    ASSERT_EQ(osip_message_set_authorization(msg, value.c_str()), 0);
    SipDigest::Credentials credentials;
    ASSERT_TRUE(SipDigest::parseCredentials(msg, &credentials));
    // Everything below reads credentials after the message is gone, so parseCredentials() must not
    // leave pointers into msg there.
    osip_message_free(msg);
    EXPECT_EQ(credentials.username, "1001");
    EXPECT_EQ(credentials.nc, "00000001");
    EXPECT_EQ(credentials.qop, "auth");

    // The second and third rows change one input each, the password and then the method, against
    // the same parsed credentials, so each mismatch has a single cause.
    const struct
    {
        const char *password;
        const char *method;
        bool ok;
    } cases[] = { { "tok", "REGISTER", true }, { "tok2", "REGISTER", false }, { "tok", "INVITE", false } };
    for (const auto &c : cases)
        EXPECT_EQ(SipDigest::verify(credentials, c.password, c.method), c.ok)
            << c.password << " " << c.method;
}

TEST(SipDigest, ValuesThatCannotBeQuotedAreRefused)
{
    SipDigest::Challenge challenge;
    challenge.realm = "voxlin";
    // A bare quote would end the quoted nonce early in the header.
    challenge.nonce = "n\"x";
    EXPECT_TRUE(SipDigest::authorizationValue(challenge, "1001", "tok", "REGISTER", "sip:a", 1, "c").empty());
    // The nonce is made valid again so that the line break in the username is the only reason left
    // for an empty result.
    challenge.nonce = "n";
    EXPECT_TRUE(
        SipDigest::authorizationValue(challenge, "10\r\n01", "tok", "REGISTER", "sip:a", 1, "c").empty());
}
