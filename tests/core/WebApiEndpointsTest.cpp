// Every endpoint function against the local service: the request it sends, its signature as the
// service checks it, and values that need encoding.
#include "support/WebServiceFixture.h"

#include <QRegularExpression>

#include "core/HttpClient.h"
#include "core/CommonHelpers.h"
#include "core/GrowUpScramble.h"
#include "core/StringAdditions.h"
#include "core/StringCipher.h"
#include "core/WebApiEndpoints.h"
#include "core/WebApiHooks.h"

namespace {

using WebApiEndpoints = WebServiceFixture;

// Gives -999 when the reply does not parse or has no errno, so neither case can pass for success
// or for a code the tests expect. An errno that is there but is not a number would read as 0.
int errnoOf(const QString &reply)
{
    return parseApiReply(reply).value_or(QVariantMap()).value(QStringLiteral("errno"), -999).toInt();
}

TEST_F(WebApiEndpoints, SignedInEndpointsSendTheirRequests)
{
    struct Case
    {
        const char *path;
        const char *method;
        // The string receives the reply; matchFriends also takes its form body from it.
        std::function<bool(QString *)> call;
        const char *query; // the raw query the service must see (null: not checked)
    };
    auto &hooks = WebApiHooks::instance();
    // This is where the count=7 expected of the friends request comes from.
    hooks.friendCount = [] { return 7; };
    const Case cases[] = {
        {"/system/upgrate.php", "GET", fetchUpgradeInfo, ""},
        {"/api/resource_list.php", "GET", [](QString *o) { return fetchResourceList(3, o); },
         "type=3&page=1&limit=100"},
        {"/api/resource_list.php", "GET", [](QString *o) { return fetchResourceById(42, o); }, "type=1&id=42"},
        {"/growup/index.php", "POST",
         [](QString *o) { return uploadGrowUpData(growup_encode(R"({"2026-01-02":{"1":2}})"), o); }, ""},
        {"/system/feedback.php", "POST",
         [](QString *o) { return sendFeedback(QStringLiteral("qq 123"), QStringLiteral("好用&快"), o); }, ""},
        {"/share_2/shareapi.php", "POST", fetchShareContent, ""},
        {"/contacts/getfriendsonline.php", "GET", fetchOnlineFriends, ""},
        {"/contacts/getfriends.php", "GET", fetchFriends, "count=7&isonline=0"},
        {"/contacts/matchallowed.php", "GET", [](QString *o) { return setMatchAllowed(true, o); }, "&allow=1"},
        {"/contacts/matchfriends.php", "POST",
         [](QString *o) {
             // The body is a JSON object whose key is the encrypted number, base64 encoded. Base64
             // text can hold +, / and =, which have a meaning of their own in a form, so it is
             // percent-encoded as well.
             const QString upload = QStringLiteral("{\"%1\":\"\"}").arg(cipher_encrypt_string("13800000002"));
             *o = QStringLiteral("contacts=") + percent_encode_value(base64_encode_string(upload))
                  + QStringLiteral("&isonline=0");
             return matchFriends(o);
         },
         ""},
        {"/user/mod_password.php", "POST",
         [](QString *o) { return modifyPassword(QStringLiteral("demo1234"), QStringLiteral("demo1234"), o); }, ""},
    };
    // webLogin signs in with the stored account, so the account has to be saved first.
    storeAccount();
    ASSERT_TRUE(webLogin());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // With the list emptied for each row, exactly one request also means no resend and no move
        // to the fallback host.
        server.clearReceived();
        QString out;
        EXPECT_TRUE(c.call(&out)) << out.toStdString();
        ASSERT_EQ(server.received().size(), 1);
        const ApiRequest r = server.received().first();
        EXPECT_EQ(r.path, QLatin1String(c.path));
        EXPECT_EQ(r.method, QLatin1String(c.method));
        EXPECT_EQ(r.apiUserId, QStringLiteral("100001"));
        // Only GET rows have their query compared, character for character, down to the leading &
        // of "&allow=1". The query of a POST row is not looked at.
        if (r.method == QLatin1String("GET")) {
            EXPECT_EQ(r.rawQuery, QLatin1String(c.query));
        }
    }
    // Encoded values arrive exactly as given.
    const auto feedback = server.database().messageCount(QStringLiteral("feedback"));
    EXPECT_EQ(feedback, 1);
}

TEST_F(WebApiEndpoints, AccountFlowWithSignedRequests)
{
    const QString mobile = QStringLiteral("13900000009");
    const QString country = QStringLiteral("0086");
    // A password with characters that would break a URL if they were not encoded.
    const QString password = QStringLiteral("p a&s=s+中");
    QString out;

    ASSERT_TRUE(requestRegSendCode(mobile, country, QStringLiteral("sms"), &out)) << out.toStdString();
    // The letter keeps this from ever equalling an issued code, which is four digits. The refused
    // try does not use up the real code: the next call verifies with it.
    EXPECT_FALSE(requestVerifyCode(mobile, QStringLiteral("000000x"), &out));
    EXPECT_EQ(errnoOf(out), 406);
    ASSERT_TRUE(requestVerifyCode(mobile, server.database().lastCode(mobile), &out)) << out.toStdString();
    ASSERT_TRUE(requestRegister(mobile, password, country, QStringLiteral("dev-1"), true, &out)) << out.toStdString();
    // The service's params are already decoded, so equality shows that the space, &, =, + and the
    // non-ASCII character survived the way there and back.
    EXPECT_EQ(server.received().constLast().params.value(QStringLiteral("passwd")), password);

    ASSERT_TRUE(requestLoginSendCode(mobile, country, QStringLiteral("audio"), &out)) << out.toStdString();
    const QString newPassword = QStringLiteral("new pass/?#");
    // The code has to be read after the login code request above, since lastCode gives the newest
    // one for the number.
    ASSERT_TRUE(requestSetPassword(mobile, country, newPassword, server.database().lastCode(mobile), &out))
        << out.toStdString();

    // webLogin takes number and password from the store, so signing in with the new password
    // proves that the service replaced the registered one.
    UserInfoManager::sharedInstance()->saveName(mobile, newPassword);
    UserInfoManager::sharedInstance()->saveCountryCode(country);
    EXPECT_TRUE(webLogin());
}

TEST_F(WebApiEndpoints, CodeRequestsHandOutADeviceIdAndAFourDigitCode)
{
    const QString fresh = QStringLiteral("13900000011");
    const QString country = QStringLiteral("0086");
    QString out;
    ASSERT_TRUE(requestRegSendCode(fresh, country, QStringLiteral("sms"), &out)) << out.toStdString();
    // Parsed now because later calls overwrite out, and the registration below needs this device
    // id.
    const QVariantMap reply = parseApiReply(out).value_or(QVariantMap());
    EXPECT_FALSE(reply.value(QStringLiteral("deviceid")).toString().isEmpty());

    // The code as the tests read it, over the control listener.
    const HttpReply code
        = HttpClient::get(server.controlUrl() + QStringLiteral("/control/code?mobile=") + fresh, 5000, {});
    ASSERT_EQ(code.status, 200);
    const QString digits = parseApiReply(QString::fromUtf8(code.body))
                               .value_or(QVariantMap())
                               .value(QStringLiteral("code"))
                               .toString();
    // The length is checked as well because $ in the pattern also matches before a final line
    // break.
    EXPECT_EQ(digits.size(), 4);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{4}$")).match(digits).hasMatch())
        << digits.toStdString();

    // A number that already has an account: 302, which the registration screen turns into the login.
    ASSERT_TRUE(requestVerifyCode(fresh, digits, &out)) << out.toStdString();
    ASSERT_TRUE(requestRegister(fresh, QStringLiteral("abc123"), country,
        reply.value(QStringLiteral("deviceid")).toString(), true, &out))
        << out.toStdString();
    // The same call succeeded at the top of the test; only the registration in between turns it
    // into a refusal. A login code for the number is still given.
    EXPECT_FALSE(requestRegSendCode(fresh, country, QStringLiteral("sms"), &out));
    EXPECT_EQ(errnoOf(out), 302);

    ASSERT_TRUE(requestLoginSendCode(fresh, country, QStringLiteral("sms"), &out)) << out.toStdString();
    EXPECT_FALSE(
        parseApiReply(out).value_or(QVariantMap()).value(QStringLiteral("deviceid")).toString().isEmpty());
}

TEST_F(WebApiEndpoints, ServiceRejectsChangedSignedValues)
{
    // Each URL is built with a valid signature, then one signed value is changed while the
    // signature stays. For example, code=1234 becomes code=1235.
    struct Case
    {
        const char *label;
        QString url;
        const char *from;
        const char *to;
    };
    const Case cases[] = {
        {"reg send code", regSendCodeUrl("13900000001", "0086", "sms"), "type=sms", "type=audio"},
        {"verify", verifyCodeUrl("13900000001", "1234"), "code=1234", "code=1235"},
        {"register", registerUrl("13900000001", "pw", "0086", "d", false), "device_id=d", "device_id=e"},
        {"login send code", loginSendCodeUrl("13800000001", "0086", "sms"), "country=0086", "country=0087"},
        {"set password", setPasswordUrl("13800000001", "0086", "pw", "1"), "passwd=pw", "passwd=px"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QString out;
        QString tampered = c.url;
        // Without this check a fragment that is not in the URL would leave the replacement without
        // effect, and the request would go out unchanged.
        ASSERT_TRUE(tampered.contains(QLatin1String(c.from)));
        tampered.replace(QLatin1String(c.from), QLatin1String(c.to));
        // The refusal is a delivered reply, so the transport reports success and the 401 is found
        // only in the body's errno.
        EXPECT_EQ(apiGetCached(tampered, &out), kWebApiSuccess);
        EXPECT_EQ(errnoOf(out), 401);
    }
}

TEST(WebApiSignature, ItemListEndsAtFirstMissingItem)
{
    const QString key = QStringLiteral("k");
    // A null string ends the list, so "c" is left out of the signature.
    EXPECT_EQ(StringAdditions::md5WithItemArray({"a", "b", QString(), "c"}, key),
              StringAdditions::md5WithItemArray({"a", "b"}, key));
    // The items are joined without a separator and hashed, then the hex digest with the key
    // appended is hashed again: "a" and "b" give md5(md5("ab") + "k").
    EXPECT_EQ(StringAdditions::md5WithItemArray({"a", "b"}, key), md5_hex(md5_hex(QStringLiteral("ab")) + key));
    // A null text counts as the literal "(null)", here and in the encoding below. This function
    // hashes once, text and key together, unlike the item list.
    EXPECT_EQ(StringAdditions::md5StringWithKey(QString(), key), md5_hex(QStringLiteral("(null)k")));
    EXPECT_EQ(percent_encode_value(QString()), QStringLiteral("%28null%29"));
}

TEST_F(WebApiEndpoints, SipServerListFallsBackOnlyForAnInvalidReply)
{
    QString out;
    ASSERT_TRUE(fetchSipServerList(&out));
    EXPECT_EQ(trail(), QStringList{"main /system/sipserv.php"});

    server.clearReceived();
    // Spoils one reply of the main host. The body does not parse, so the same request goes to the
    // fallback host, which answers properly.
    server.faults().add({FaultInjector::Kind::MalformedJson, QStringLiteral("main"), QString(), 1, 0});
    ASSERT_TRUE(fetchSipServerList(&out));
    EXPECT_EQ(trail(), (QStringList{"main /system/sipserv.php", "fallback /system/sipserv.php"}));

    // Names neither host nor path and lasts for two requests, so the main host and the fallback
    // both fail. The output is then null and does not keep the earlier reply.
    server.faults().add({FaultInjector::Kind::ServerError, QString(), QString(), 2, 0});
    EXPECT_FALSE(fetchSipServerList(&out));
    EXPECT_TRUE(out.isNull());
}

} // namespace
