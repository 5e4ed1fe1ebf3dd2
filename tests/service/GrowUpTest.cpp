// The service's reading of usage-counter uploads: what it accepts, what it refuses, and the levels.
#include "core/GrowUpScramble.h"
#include "core/HttpClient.h"
#include "core/WebApiEndpoints.h"
#include "service/GrowUpRanks.h"
#include "support/WebServiceFixture.h"

namespace {

// Tests usage-counter uploads from the raw JSON to the growth page. An upload maps an ISO day to a
// map of event numbers and values; parse_growup_upload flattens it into one entry per day and
// event, and one bad member refuses the whole. growth_points turns entries into points,
// growth_level points into a level. The route tests send such JSON through growup_encode to a
// running service as user 100001, then check the database and the page's status.
TEST(GrowUpRanks, UploadShapes)
{
    struct Case
    {
        const char *json;
        int entries; // -1: refused
    };
    const Case cases[] = {
        { R"({})", 0 },
        { R"({"2026-12-14":{}})", 0 },
        { R"({"2026-12-14":{"1":3,"10":7},"2026-12-13":{"2":1}})", 3 },
        { R"([])", -1 },
        { R"({"2026-12-14":[1]})", -1 },
        { R"({"2026-13-01":{"1":1}})", -1 },
        { R"({"yesterday":{"1":1}})", -1 },
        { R"({"2026-12-14":{"13":1}})", -1 },
        { R"({"2026-12-14":{"x":1}})", -1 },
        { R"({"2026-12-14":{"1":-1}})", -1 },
        { R"({"2026-12-14":{"1":1.5}})", -1 },
        { R"({"2026-12-14":{"1":"2"}})", -1 },
        { R"({"2026-12-14":{"1":1000001}})", -1 },
        { "not json", -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const auto parsed = parse_growup_upload(QByteArray(c.json));
        EXPECT_EQ(parsed ? int(parsed->size()) : -1, c.entries);
    }
    // The inclusive bound gives one day more than kGrowUpMaxDays. The dates are real and distinct
    // and their maps empty, which is accepted above, so the number of days is refused, not the
    // number of entries.
    QByteArray many = "{";
    for (int i = 0; i <= kGrowUpMaxDays; ++i)
        many += QStringLiteral("%1\"%2\":{}")
                    .arg(QLatin1String(i ? "," : ""))
                    .arg(QDate(2020, 1, 1).addDays(i).toString(Qt::ISODate))
                    .toLatin1();
    EXPECT_FALSE(parse_growup_upload(many + "}").has_value());
}

TEST(GrowUpRanks, LevelsAndPoints)
{
    // The values shown fit steps at 5 * level * level: 5 for level 1, 20 for level 2, 2000 for
    // level 20, where the levels stop.
    const std::pair<int, int> levels[]
        = { { 0, 0 }, { 4, 0 }, { 5, 1 }, { 19, 1 }, { 20, 2 }, { 1999, 19 }, { 2000, 20 }, { 99999, 20 } };
    for (const auto &[growth, level] : levels)
        EXPECT_EQ(growth_level(growth), level) << growth;
    // Counts add up by their weight; an id event gives its day's points once, whatever the id.
    const QList<GrowUpEntry> entries { { "2026-12-10", 0, 1 }, { "2026-12-10", 1, 3 }, { "2026-12-14", 2, 2 },
        { "2026-12-14", 4, 1 }, { "2026-12-14", 7, 41 }, { "2026-12-14", 11, 9 } };
    // Event 1 counts 2 points three times for 6 and event 2 counts 5 twice for 10, while the ids
    // 41 and 9 give a flat 3 and 1.
    EXPECT_EQ(growth_points(entries), 10 + 6 + 10 + 1 + 3 + 1);
    // The start date drops both entries of 10 December, 16 of the 31 points.
    EXPECT_EQ(growth_points(entries, QDate(2026, 12, 11)), 10 + 1 + 3 + 1);
    const QJsonObject top = rank_reply_members(5000, 0, 0.5);
    EXPECT_EQ(top.value(QStringLiteral("rank")).toInt(), 20);
    EXPECT_EQ(top.value(QStringLiteral("differgrowth")).toInt(), 0);
}

using GrowUpRoute = WebServiceFixture;

TEST_F(GrowUpRoute, UndecodableUploadIsRefusedAndKeepsNothing)
{
    storeAccount();
    ASSERT_TRUE(webLogin());
    // Unencoded text, encoded text that is no JSON, and good JSON in plain Base64 without
    // growup_encode: valid content does not make up for the wrong encoding.
    for (const QString &v : { QStringLiteral("a=1&b"), growup_encode("not json"),
             QString::fromLatin1(QByteArray(R"({"2026-12-14":{"1":1}})").toBase64()) }) {
        SCOPED_TRACE(v.toStdString());
        QString reply;
        EXPECT_FALSE(uploadGrowUpData(v, &reply));
        EXPECT_TRUE(reply.contains(QLatin1String("400"))) << reply.toStdString();
    }
    // Has to come before the good uploads below, which store entries for this same user.
    EXPECT_TRUE(server.database().growUpEntries(QStringLiteral("100001")).isEmpty());

    // Counts add up across uploads; ids replace.
    QString reply;
    ASSERT_TRUE(uploadGrowUpData(growup_encode(R"({"2026-12-14":{"1":2,"10":4}})"), &reply));
    ASSERT_TRUE(uploadGrowUpData(growup_encode(R"({"2026-12-14":{"1":3,"10":5}})"), &reply));
    const QList<GrowUpEntry> kept = server.database().growUpEntries(QStringLiteral("100001"));
    ASSERT_EQ(kept.size(), 2);
    // Event 1 is 2 + 3 = 5, while event 10 is the second upload's 5, not 4 + 5 = 9.
    EXPECT_EQ(kept[0].value, 5);
    EXPECT_EQ(kept[1].value, 5);
}

TEST_F(GrowUpRoute, GrowthPageAnswers489UnlessUserAndTokenMatch)
{
    storeAccount();
    ASSERT_TRUE(webLogin());
    const QString token = UserInfoManager::sharedInstance()->getLoginToken();
    ASSERT_FALSE(token.isEmpty());
    struct Case
    {
        const char *what;
        QString query;
        long status;
    };
    const QString page = QStringLiteral("/share_2/growupgrade.php?");
    // The wrong token is the right one with an x in front, so matching only its end must not pass.
    // The good token counts for user 100001 alone, whatever other id stands beside it.
    const Case cases[] = {
        { "signed in", QStringLiteral("userid=100001&token=") + token + QStringLiteral("&platform=iphone"),
            200 },
        { "wrong token", QStringLiteral("userid=100001&token=x") + token, 489 },
        { "no token", QStringLiteral("userid=100001"), 489 },
        { "another user's id", QStringLiteral("userid=100002&token=") + token, 489 },
        // A user who never signed in has no token: an empty one must not pass for it.
        { "never signed in, empty token", QStringLiteral("userid=100002&token="), 489 },
        { "unknown user", QStringLiteral("userid=999999&token=") + token, 489 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply reply = HttpClient::get(server.baseUrl() + page + c.query, 5000, {});
        ASSERT_TRUE(reply.transportOk);
        EXPECT_EQ(reply.status, c.status);
        const QString body = QString::fromUtf8(reply.body);
        // Both texts are checked in each row, so a refusal may not show levels, nor a served page
        // the expiry notice.
        EXPECT_EQ(body.contains(QStringLiteral("登录已过期")), c.status == 489);
        EXPECT_EQ(body.contains(QStringLiteral("class=\"mine\"")), c.status == 200)
            << "levels only when signed in";
    }
}

} // namespace
