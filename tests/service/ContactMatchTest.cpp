// The service's contact matching: how it reads an upload, what it keeps, and the friend lists it answers.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/CommonHelpers.h"
#include "core/StringCipher.h"
#include "core/WebApi.h"
#include "core/WebApiEndpoints.h"
#include "service/ContactMatch.h"
#include "support/WebServiceFixture.h"

namespace {

// Tests contact matching at two levels: one test hands Base64 text straight to
// decode_contacts_upload, while the fixture tests sign in to a running service and send whole form
// bodies. There a test builds the body with matchFriendsBody and passes it to matchFriends, which
// puts the reply into the same string; the reply is then checked along with the server's database.
// Numbers are enciphered in the upload and in the reply, so entry() enciphers and listed()
// deciphers. Stored contacts and relations are read for user 100001, whose number is 13800000001;
// 13800000002 and 13800000003 belong to 100002 and 100003.
QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Builds one JSON member without braces, so that callers can join several with commas. The name
// goes in unescaped and must already be valid inside a JSON string. The two-argument arg() fills
// both places in one pass, so a percent sign in the first value is never taken for a place marker.
QString entry(const char *number, const char *name = "")
{
    return QStringLiteral("\"%1\":\"%2\"")
        .arg(cipher_encrypt_string(QString::fromLatin1(number)), QLatin1String(name));
}

TEST(ContactMatch, UploadShapes)
{
    struct Case
    {
        const char *what;
        QString value;
        int contacts; // -1: refused whole
        int skipped;
    };
    const QString two
        = QStringLiteral("{%1,%2}").arg(entry("+8613800000002", "\\u5f20\\u4e09"), entry("010-1234"));
    const Case cases[] = {
        { "two numbers", b64(two.toUtf8()), 2, 0 },
        { "empty map", b64("{}"), 0, 0 },
        { "a '+' the form turned into a blank",
            b64(QStringLiteral("{%1}").arg(entry("13800000002", "ab")).toUtf8()).replace(u'+', u' '), 1, 0 },
        { "empty value", QString(), -1, 0 },
        { "not Base64", QStringLiteral("@@@"), -1, 0 },
        { "not JSON", b64("13800000002"), -1, 0 },
        { "an array", b64("[\"13800000002\"]"), -1, 0 },
        // Entries that cannot be read are left out one by one; the entries beside them stay.
        { "a number as name",
            b64(QStringLiteral("{\"%1\":5,%2}")
                    .arg(cipher_encrypt_string("139"), entry("13800000002"))
                    .toUtf8()),
            1, 1 },
        { "a plain key", b64(QStringLiteral("{\"13800000002\":\"\",%1}").arg(entry("13800000003")).toUtf8()),
            1, 1 },
        { "an enciphered word", b64(QStringLiteral("{%1}").arg(entry("1; DROP TABLE users")).toUtf8()), 0,
            1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto decoded = decode_contacts_upload(c.value);
        // Refusal counts as -1 so that it cannot be mistaken for an empty map, which is a valid
        // upload of 0 contacts.
        EXPECT_EQ(decoded ? int(decoded->contacts.size()) : -1, c.contacts);
        EXPECT_EQ(decoded ? decoded->skipped : 0, c.skipped);
    }
    const auto decoded = decode_contacts_upload(b64(two.toUtf8()));
    ASSERT_TRUE(decoded);
    QStringList pairs;
    for (const UploadedContact &c : decoded->contacts)
        pairs.append(c.mobile + u'=' + c.name);
    pairs.sort();
    // Prefix and punctuation go; the name's escapes are read.
    EXPECT_EQ(pairs, (QStringList { "0101234=", "13800000002=张三" }));

    // The inclusive loop bound gives one member more than kMaxUploadedContacts. The keys are plain
    // digits, which alone would only be skipped, as in the "a plain key" row, so the refusal of
    // the whole upload comes from the count.
    QString many = QStringLiteral("{");
    for (int i = 0; i <= kMaxUploadedContacts; ++i)
        many += QStringLiteral("%1\"%2\":\"\"").arg(QLatin1String(i ? "," : "")).arg(i);
    EXPECT_FALSE(decode_contacts_upload(b64((many + u'}').toUtf8())));
}

class ContactMatchService : public WebServiceFixture
{
protected:
    // Signs in as the demo user with this number.
    void signIn(const char *mobile)
    {
        storeAccount(mobile);
        // A failed ASSERT leaves only this helper: the calling test goes on, so later failures
        // there may stem from the sign-in.
        ASSERT_TRUE(webLogin());
    }

    static QJsonObject replyOf(const QString &text)
    {
        // Text that is no JSON object yields an empty object, from which a missing "errno" or
        // "skipped" reads as 0 and a missing "list" as no friends.
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }

    // "userid:mobile:format1:format2:remark:online" of every listed friend, numbers deciphered.
    static QStringList listed(const QString &reply)
    {
        QStringList out;
        for (const QJsonValue &v : replyOf(reply).value(QStringLiteral("list")).toArray()) {
            const QJsonObject o = v.toObject();
            auto plain = [&](const char *key) {
                return cipher_decrypt_string(o.value(QLatin1String(key)).toString());
            };
            out.append(QStringList { o.value("userid").toString(), plain("mobile"), plain("mobile_format1"),
                plain("mobile_format2"), o.value("remark").toString(),
                QString::number(o.value("online").toInt()) }
                           .join(u':'));
        }
        out.sort();
        return out;
    }
};

TEST_F(ContactMatchService, AnUploadRelatesTheMatchedUsersBothWaysAndTheFriendListsShowThem)
{
    QStringList online { QStringLiteral("100003") };
    // The lookup holds the list by reference, so clearing the list later changes the answer
    // without setting a new lookup.
    server.setOnlineLookup([&online](const QString &userId) { return online.contains(userId); });
    signIn("13800000001");
    // Two of the four entries become friends; the uploader's own number and 13911112222 give no
    // line in the reply. The first two are written with +86 and with 0086, blanks and dashes, and
    // still have to match.
    QString body
        = matchFriendsBody({ { cipher_encrypt_string("+8613800000002"), QStringLiteral("\\u5f20\\u4e09") },
            { cipher_encrypt_string("0086 138-0000-0003"), QStringLiteral("li") },
            { cipher_encrypt_string("13800000001"), QStringLiteral("me") },
            { cipher_encrypt_string("13911112222"), QString() } });
    ASSERT_TRUE(matchFriends(&body)) << body.toStdString();
    const QStringList expected { "100002:13800000002:+8613800000002:008613800000002:张三:0",
        "100003:13800000003:+8613800000003:008613800000003:li:1" };
    EXPECT_EQ(listed(body), expected);
    // All four are stored, the two without a friend included, so this count is not the number of
    // matches.
    EXPECT_EQ(server.database().uploadedContactCount(QStringLiteral("100001")), 4);

    QString friends;
    ASSERT_TRUE(fetchFriends(&friends));
    EXPECT_EQ(listed(friends), expected);
    // The matched users see the uploader too, with the name they gave it (none yet).
    online.clear();
    signIn("13800000002");
    ASSERT_TRUE(fetchFriends(&friends));
    EXPECT_EQ(listed(friends), (QStringList { "100001:13800000001:+8613800000001:008613800000001::0" }));
    EXPECT_EQ(replyOf(friends).value("list").toArray().at(0).toObject().value("name").toString(),
        QStringLiteral("演示一号"));
}

// A book of a few hundred persons is a form far larger than 8 KiB: the whole of it is taken.
TEST_F(ContactMatchService, AWholeAddressBookIsTakenInOneUpload)
{
    signIn("13800000001");
    // One matching number and 600 others make the 601 stored below. The index is padded to eight
    // digits, so i = 7 gives 13900000007.
    QVariantMap book { { cipher_encrypt_string("13800000002"), QStringLiteral("\\u674e\\u56db") } };
    for (int i = 0; i < 600; ++i)
        book.insert(cipher_encrypt_string(QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'))),
            QStringLiteral("\\u738b%1").arg(i));
    QString body = matchFriendsBody(book);
    // Guards the test itself: if the body came out small, taking it would prove nothing about
    // large forms.
    ASSERT_GT(body.size(), 32 * 1024);
    ASSERT_TRUE(matchFriends(&body)) << body.left(200).toStdString();
    EXPECT_EQ(server.database().uploadedContactCount(QStringLiteral("100001")), 601);
    EXPECT_EQ(listed(body), (QStringList { "100002:13800000002:+8613800000002:008613800000002:李四:0" }));
}

// One entry the service cannot read is left out of the match and counted in the reply; the rest of the
// upload is matched and kept as if it had come alone.
TEST_F(ContactMatchService, AnUnreadableEntryIsSkippedAndCountedWhileTheRestIsMatched)
{
    const QString friend2 = cipher_encrypt_string("13800000002");
    const QString friend3 = cipher_encrypt_string("+86 138-0000-0003");
    const QString stranger = cipher_encrypt_string("13911112222");
    struct Case
    {
        const char *what;
        QVariantMap upload;
        QStringList friends;
        // Readable entries kept, matched or not: the first row stores friend2 and the stranger,
        // hence 2.
        int stored;
        int skipped;
    };
    // In the "a name that is no text" row friend2 has a good number but is dropped for its name 5,
    // so only 100003 is matched. The digits row has one number of 2 digits and one of 21, hence 2
    // skipped.
    const Case cases[] = {
        { "a vanity number",
            { { friend2, "a" }, { cipher_encrypt_string("1-800-FLOWERS"), "b" }, { stranger, "c" } },
            { "100002" }, 2, 1 },
        { "a tel: address with an extension",
            { { cipher_encrypt_string("+86-10-5555-0040;ext=12"), "a" }, { friend3, "b" } }, { "100003" }, 1,
            1 },
        { "a name that is no text", { { friend2, 5 }, { friend3, "b" } }, { "100003" }, 1, 1 },
        { "a key that is not enciphered", { { "13800000002", "a" }, { friend3, "b" } }, { "100003" }, 1, 1 },
        { "too few and too many digits",
            { { cipher_encrypt_string("12"), "a" }, { cipher_encrypt_string(QString(21, u'1')), "b" },
                { friend2, "c" } },
            { "100002" }, 1, 2 },
        { "nothing readable", { { cipher_encrypt_string("FLOWERS"), "a" } }, {}, 0, 1 },
    };
    signIn("13800000001");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one signed-in user, so the stored contacts are cleared first; otherwise a
        // count could include what an earlier row left.
        server.database().deleteUploadedContacts(QStringLiteral("100001"));
        QString body = matchFriendsBody(c.upload);
        ASSERT_TRUE(matchFriends(&body)) << body.toStdString();
        QStringList ids;
        for (const QJsonValue &v : replyOf(body).value(QStringLiteral("list")).toArray())
            ids.append(v.toObject().value(QStringLiteral("userid")).toString());
        ids.sort();
        EXPECT_EQ(ids, c.friends);
        EXPECT_EQ(replyOf(body).value(QStringLiteral("skipped")).toInt(), c.skipped);
        EXPECT_EQ(server.database().uploadedContactCount(QStringLiteral("100001")), c.stored);
    }
}

TEST_F(ContactMatchService, AMalformedUploadIsAnsweredWithAnErrorAndStoresNothing)
{
    signIn("13800000001");
    // The third body has no contacts field at all; the last is properly encoded but holds a JSON
    // array where an object is expected, so only its shape is wrong.
    for (const QString &body : { QStringLiteral("contacts=%%%&isonline=0"),
             QStringLiteral("contacts=MTM4&isonline=0"), QStringLiteral("isonline=0"),
             QStringLiteral("contacts=") + percent_encode_value(base64_encode_string("[{\"x\":\"\"}]")) }) {
        SCOPED_TRACE(body.toStdString());
        // matchFriends overwrites the string it is given, and the loop variable is const, so each
        // body is copied.
        QString reply = body;
        EXPECT_FALSE(matchFriends(&reply));
        EXPECT_EQ(replyOf(reply).value("errno").toInt(), 400);
    }
    EXPECT_EQ(server.database().uploadedContactCount(QStringLiteral("100001")), 0);
    EXPECT_TRUE(server.database().friendIds(QStringLiteral("100001")).isEmpty());
    // The service goes on answering.
    QString friends;
    EXPECT_TRUE(fetchFriends(&friends));
}

// A body over the bound is refused whole, with 413 and an "errno" the app reads: never cut to the bound
// and served, though the part within the bound alone is a valid upload.
TEST_F(ContactMatchService, ABodyOverTheBoundIsRefusedWholeWithItsErrno)
{
    signIn("13800000001");
    const QString upload = matchFriendsBody({ { cipher_encrypt_string("13800000002"), QStringLiteral("li") } });
    const auto padded = [&](qsizetype size) {
        const QString pad = QStringLiteral("&pad=");
        // Fills up to exactly size characters, which equals bytes as long as the form text is
        // ASCII. size must be at least the upload plus the five characters of "&pad=".
        return upload + pad + QString(size - upload.size() - pad.size(), u'x');
    };
    for (const qsizetype size : { kMaxMatchFriendsBodyBytes + 1, 3 * kMaxMatchFriendsBodyBytes }) {
        SCOPED_TRACE(size);
        QString reply = padded(size);
        EXPECT_FALSE(matchFriends(&reply));
        EXPECT_EQ(replyOf(reply).value("errno").toInt(), kErrnoBodyTooLarge) << reply.left(200).toStdString();
    }
    EXPECT_EQ(server.database().uploadedContactCount(QStringLiteral("100001")), 0);
    EXPECT_TRUE(server.database().friendIds(QStringLiteral("100001")).isEmpty());
    // Any other request over the bound is answered the same way.
    QString feedback;
    // The text alone is as long as the bound, so the form around it takes the request over.
    EXPECT_FALSE(sendFeedback(QString(), QString(kMaxMatchFriendsBodyBytes, u'x'), &feedback));
    EXPECT_EQ(replyOf(feedback).value("errno").toInt(), kErrnoBodyTooLarge) << feedback.left(200).toStdString();
    // At the bound it is taken.
    QString reply = padded(kMaxMatchFriendsBodyBytes);
    // The bound is inclusive: at exactly this size the padded upload still gives its one contact,
    // and the extra field does not matter.
    EXPECT_TRUE(matchFriends(&reply)) << reply.left(200).toStdString();
    EXPECT_EQ(server.database().uploadedContactCount(QStringLiteral("100001")), 1);
}

} // namespace
