// The profile layer against the local service: what a fetch caches, what a change sends and keeps, the
// avatar upload, and changes of the own row that run at the same time.
#include <gtest/gtest.h>

#include <QUrlQuery>

#include "ProfileScreensSupport.h"
#include "account/UserBL.h"
#include "account/UserDBDao.h"
#include "account/UserDao.h"
#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/StringCipher.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "friends/FriendOfFriendDB.h"
#include "support/TestUtil.h"

namespace {

// Id the tests read back as the own row; its service account has the number 13800000001 under
// country 0086.
const QString kOwnId = QStringLiteral("100001");

struct Answer
{
    bool done = false;
    UserBaseInfoPtr profile;
    // Starts at code 1, so that a test reading 0 knows the block really ran and reported success;
    // an answer that never came can't pass for one.
    ApiError error { 1, QString() };
};

// Turns the layer's asynchronous calls into blocking ones: a helper starts the call, waits until
// its block has run, then hands the outcome back for plain comparisons.
class ProfileLayer : public SignedInProfiles
{
protected:
    // The block writes into the local answer by reference, so the wait has to stand between the
    // start and the return. A profile may be null even when the code is 0, so callers check both.
    Answer fetch(const QString &id)
    {
        Answer a;
        bl.getUserInfoById(
            id, QStringLiteral("1"), QStringLiteral("0086"), [&](const auto &p, const auto &e) {
                a = { true, p, e };
            });
        EXPECT_TRUE(testutil::waitUntil([&] { return a.done; }));
        return a;
    }

    // Takes a starter rather than a request: the caller gets the finished block and passes it to
    // whichever update it wants to test. That way one wait serves every kind of change.
    ApiError change(const std::function<void(UserBL::ErrorBlock)> &start)
    {
        bool done = false;
        ApiError error;
        start([&](const ApiError &e) {
            error = e;
            done = true;
        });
        EXPECT_TRUE(testutil::waitUntil([&] { return done; }));
        return error;
    }

    // Walks the whole list and lets later matches overwrite earlier ones, so the newest change
    // wins and requests to other paths, such as profile fetches, don't count. Null when no change
    // was received.
    QString lastChangeBody() const
    {
        QString body;
        for (const ApiRequest &r : server.received()) {
            if (r.path == QLatin1String("/user/mod_userinfo.php"))
                body = QString::fromUtf8(r.body);
        }
        return body;
    }

    // Reads through a new dao on every call, so a test sees the row as it is now, not a copy from
    // before the change. Null means there is no such row.
    static UserBaseInfoPtr cached(const QString &id) { return UserDBDao().getLocalUserInfofoByVoxLinId(id); }

    UserBL bl;
};

TEST_F(ProfileLayer, FetchesCacheOnlyUsableProfiles)
{
    // An unknown user answers an empty "data": no profile, success, nothing cached.
    Answer empty = fetch(QStringLiteral("999999"));
    EXPECT_EQ(empty.error.code, 0);
    EXPECT_EQ(empty.profile, nullptr);
    EXPECT_EQ(cached(QStringLiteral("999999")), nullptr);

    // A full profile is cached with its deciphered number, without the country prefix.
    Answer own = fetch(kOwnId);
    ASSERT_NE(own.profile, nullptr);
    EXPECT_EQ(own.profile->phoneNum(), QStringLiteral("13800000001"));
    EXPECT_EQ(own.profile->country(), QStringLiteral("0086"));
    ASSERT_NE(cached(kOwnId), nullptr);
    EXPECT_EQ(cached(kOwnId)->phoneNum(), QStringLiteral("13800000001"));

    // A number that is only the country code leaves no number: answered, but not cached.
    const auto codeOnly = server.database().createUser(
        QLatin1String(""), QStringLiteral("0086"), QStringLiteral("pw123456"), 1);
    ASSERT_TRUE(codeOnly);
    Answer bare = fetch(codeOnly->userId);
    ASSERT_NE(bare.profile, nullptr);
    EXPECT_EQ(bare.profile->phoneNum(), QString());
    EXPECT_EQ(cached(codeOnly->userId), nullptr);

    // The cached number wins over the reply's.
    auto known = std::make_shared<UserBaseInfo>();
    known->setVoxlinId(QStringLiteral("100002"));
    known->setPhoneNum(QStringLiteral("13000000000"));
    ASSERT_TRUE(UserDBDao().updateBaseInfo(known));
    Answer kept = fetch(QStringLiteral("100002"));
    ASSERT_NE(kept.profile, nullptr);
    EXPECT_EQ(kept.profile->phoneNum(), QStringLiteral("13000000000"));
    EXPECT_EQ(cached(QStringLiteral("100002"))->phoneNum(), QStringLiteral("13000000000"));
    // The seeded row had no nickname, so a text here shows that the fetch did merge the reply into
    // the row while keeping the seeded number.
    EXPECT_FALSE(cached(QStringLiteral("100002"))->nickname().isEmpty());
}

TEST(ProfileNumbers, CountryPrefixIsCutAtMostTwice)
{
    struct Case
    {
        const char *plain;
        const char *country;
        const char *expected;
    };
    // With 0086, two prefixes in front of 13800000001 are both cut, but of four written as 0086
    // 0086 0086 138... the cut stops after two and one stays. The first cut may leave nothing
    // ("0086" gives ""), and an empty country cuts nothing.
    const Case cases[] = {
        { "008613800000001", "0086", "13800000001" },
        { "0086008613800000001", "0086", "13800000001" },
        { "00860086008613800000001", "0086", "008613800000001" },
        { "0086", "0086", "" },
        { "00860086", "0086", "0086" }, // the second cut needs something left after it
        { "13800000001", "0086", "13800000001" },
        { "13800000001", "", "13800000001" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plain);
        // plainMobile takes the number enciphered, as the service sends it, so the plain text is
        // enciphered first.
        EXPECT_EQ(UserDao::plainMobile(
                      cipher_encrypt_string(QString::fromLatin1(c.plain)), QLatin1String(c.country)),
            QLatin1String(c.expected));
    }
}

TEST(ProfileCache, RowsWithoutIdOrNumberAreNotWritten)
{
    // No fixture signs in here, so the test sets the login user and points the database manager at
    // a path itself, before the first row is written.
    UserInfoManager::sharedInstance()->setLoginUserId(QStringLiteral("100001"));
    DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
    struct Case
    {
        const char *label;
        QString id;
        QString phone;
        bool written;
    };
    const Case cases[] = {
        { "no id", QString(), QStringLiteral("138"), false },
        { "no number", QStringLiteral("7"), QString(), false },
        { "empty number", QStringLiteral("8"), QLatin1String(""), false },
        { "both", QStringLiteral("9"), QStringLiteral("139"), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto p = std::make_shared<UserBaseInfo>();
        p->setVoxlinId(c.id);
        p->setPhoneNum(c.phone);
        // The return value and the read back must agree: a refused row reports false and leaves
        // nothing to find, whether the missing text is null or empty.
        EXPECT_EQ(UserDBDao().updateBaseInfo(p), c.written);
        EXPECT_EQ(UserDBDao().getLocalUserInfofoByVoxLinId(c.id) != nullptr, c.written);
    }
    // Absent texts are written as "", so a read gives empty, not null, texts.
    EXPECT_EQ(UserDBDao().getLocalUserInfofoByVoxLinId(QStringLiteral("9"))->nickname(), QLatin1String(""));
    // An empty "data" map must leave the out pointer alone. It is the reply an unknown user gets,
    // and this is what makes such a fetch end with a null profile.
    UserBaseInfoPtr untouched;
    UserDao::parseFriendInfoFromData({ { QStringLiteral("data"), QVariantMap() } }, &untouched);
    EXPECT_EQ(untouched, nullptr);
}

TEST_F(ProfileLayer, FriendOfFriendIsCachedOnlyWithABlock)
{
    const QString blockless = QStringLiteral("100002");
    const QString withBlock = QStringLiteral("100003");
    // The return value is what the cache holds at the time of the call, hence null on a first
    // request; the fetched profile comes later, through the block if there is one.
    EXPECT_EQ(bl.getFriendInfoById(blockless, nullptr), nullptr);
    ASSERT_TRUE(testutil::waitUntil([&] { return server.received().size() == 1; }));
    // A second fetch, with a block, goes out after the first was answered; when it has come back the
    // first has long been handled.
    Answer a;
    EXPECT_EQ(bl.getFriendInfoById(withBlock,
                  [&](const auto &p, const auto &e) {
                      a = { true, p, e };
                  }),
        nullptr);
    ASSERT_TRUE(testutil::waitUntil([&] { return a.done; }));
    EXPECT_EQ(cached(blockless), nullptr);
    EXPECT_EQ(FriendOfFriendDB().getFriendOfFriendById(blockless), nullptr);
    ASSERT_NE(cached(withBlock), nullptr);
    // A fetch with a block fills two stores, the profile cache and the friend-of-friend table, and
    // both must carry the same nickname.
    const FriendOfFriendPtr record = FriendOfFriendDB().getFriendOfFriendById(withBlock);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->nickName(), a.profile->nickname());
    // Now the cached profile comes back at once.
    EXPECT_NE(bl.getFriendInfoById(withBlock, nullptr), nullptr);
}

TEST_F(ProfileLayer, ChangesSendOnlyTheirFieldsEncoded)
{
    // Puts the own row in the cache first: the changes below are checked on that row, and it is
    // dereferenced without a null check.
    ASSERT_NE(fetch(kOwnId).profile, nullptr);
    struct Case
    {
        const char *label;
        std::function<void(UserBL &, UserBL::ErrorBlock)> start;
        QString body;
    };
    // The separators & and = inside a value must be escaped, or the service would split the field
    // there. A plus becomes %2B and a blank %20, so neither can be taken for the other. A region
    // without a city still sends "city=", which empties the stored one.
    const Case cases[] = {
        { "nickname alone", [](UserBL &b, auto done) { b.updateNickName(QStringLiteral("A&B=汉"), done); },
            QStringLiteral("name=A%26B%3D%E6%B1%89") },
        { "birthday", [](UserBL &b, auto done) { b.updateBirthday(QStringLiteral("1990-03-04"), done); },
            QStringLiteral("birthday=1990-03-04") },
        { "region without city",
            [](UserBL &b, auto done) { b.updateProvince(QStringLiteral("日本"), QString(), done); },
            QStringLiteral("province=%E6%97%A5%E6%9C%AC&city=") },
        { "sex", [](UserBL &b, auto done) { b.updateUserSex(2, done); }, QStringLiteral("sex=2") },
        { "signature with plus",
            [](UserBL &b, auto done) { b.updateSignText(QStringLiteral("a+b c"), done); },
            QStringLiteral("sign=a%2Bb%20c") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(change([&](auto done) { c.start(bl, done); }).code, 0);
        EXPECT_EQ(lastChangeBody(), c.body);
    }
    // Read once, after all five changes: the nickname from the first case has survived the four
    // later requests, so a change leaves the fields it doesn't send as they were.
    const ServiceDatabase::Profile stored = server.database().profile(kOwnId);
    EXPECT_EQ(stored.nickname, QStringLiteral("A&B=汉"));
    EXPECT_EQ(stored.sign, QStringLiteral("a+b c"));
    EXPECT_EQ(stored.province, QStringLiteral("日本"));
    EXPECT_EQ(stored.city, QLatin1String(""));
    EXPECT_EQ(stored.birthday, QStringLiteral("1990-03-04"));
    EXPECT_EQ(stored.sex, 2);
    const UserBaseInfoPtr own = cached(kOwnId);
    EXPECT_EQ(own->nickname(), QStringLiteral("A&B=汉"));
    EXPECT_EQ(own->signature(), QStringLiteral("a+b c"));
    EXPECT_EQ(own->province(), QStringLiteral("日本"));
    EXPECT_EQ(own->friendSex(), 2);
    EXPECT_EQ(own->birthday(), QStringLiteral("1990-03-04"));
}

TEST_F(ProfileLayer, RefusalKeepsTheRowAndTransportFailureIsNoSuccess)
{
    ASSERT_NE(fetch(kOwnId).profile, nullptr);
    const QString before = cached(kOwnId)->birthday();
    // Month 13 and day 40 make the service refuse. Its code 400 reaches the block unchanged, and
    // the row is written only after a success, so the old birthday stays.
    const ApiError refused
        = change([&](auto done) { bl.updateBirthday(QStringLiteral("1990-13-40"), done); });
    EXPECT_EQ(refused.code, 400);
    EXPECT_EQ(cached(kOwnId)->birthday(), before);

    // With the service gone there is no reply to take a code from, so the layer reports its own
    // transport code and a text fit to show the user.
    server.stop();
    const ApiError down = change([&](auto done) { bl.updateNickName(QStringLiteral("x"), done); });
    EXPECT_EQ(down.code, kApiTransportErrorCode);
    EXPECT_EQ(down.description, QStringLiteral("网络连接异常，请检查您的网络。"));
    EXPECT_NE(cached(kOwnId)->nickname(), QStringLiteral("x"));
}

TEST_F(ProfileLayer, AvatarUploadAnswersAndUpdatesTheOwnRow)
{
    ASSERT_NE(fetch(kOwnId).profile, nullptr);
    // Drops the fetch from the record, so that an empty list below proves the empty upload sent no
    // request.
    server.clearReceived();
    // Checked without any wait: the block for empty data must run before uploadAvatarImageData
    // returns.
    bool emptyDone = false;
    bl.uploadAvatarImageData(
        QByteArray(), QStringLiteral("uploadImage"), [&](auto s, auto l, const ApiError &e) {
            EXPECT_EQ(e.code, kAvatarUploadErrorCode);
            EXPECT_EQ(e.description, QStringLiteral("上传失败"));
            EXPECT_TRUE(s.isNull() && l.isNull());
            emptyDone = true;
        });
    EXPECT_TRUE(emptyDone) << "an empty upload answers at once";
    EXPECT_TRUE(server.received().isEmpty());

    QString small, large;
    ApiError error { 1, QString() };
    bool done = false;
    bl.uploadAvatarImageData("\xff\xd8jpeg", QStringLiteral("uploadImage"), [&](auto s, auto l, auto e) {
        small = s;
        large = l;
        error = e;
        done = true;
    });
    ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
    EXPECT_EQ(error.code, 0);
    // The file name joins the user id and the key passed in: 100001 and uploadImage give
    // 100001_uploadImage.jpg.
    EXPECT_TRUE(small.endsWith(QStringLiteral("/avatar/100001_uploadImage.jpg"))) << small.toStdString();
    EXPECT_FALSE(large.isEmpty());
    EXPECT_EQ(cached(kOwnId)->faceUrl(), small);
    EXPECT_EQ(cached(kOwnId)->large(), large);
    EXPECT_EQ(server.database().profile(kOwnId).imageUrl, small);
    EXPECT_EQ(server.database().profile(kOwnId).imageUrlLarge, large);
    // The profile fetch hands the stored URLs out.
    EXPECT_EQ(fetch(kOwnId).profile->large(), large);
}

TEST_F(ProfileLayer, UploadOutlivesTheLayerThatStartedIt)
{
    ASSERT_NE(fetch(kOwnId).profile, nullptr);
    bool done = false;
    {
        // Destroyed at the closing brace, before the test starts to wait for the answer. The
        // upload must therefore not depend on the layer object; the flag lives outside the block
        // for the same reason.
        UserBL shortLived;
        shortLived.uploadAvatarImageData(
            "jpeg", QStringLiteral("k"), [&](auto, auto, auto e) { done = e.code == 0; });
    }
    EXPECT_TRUE(testutil::waitUntil([&] { return done; }));
}

TEST_F(ProfileLayer, ConcurrentChangesKeepEachOther)
{
    ASSERT_NE(fetch(kOwnId).profile, nullptr);
    // Three layers change three fields at once, several rounds: every round must keep all three.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // Separate layers share no object state, so what keeps the fields together has to work on
        // the shared row. If a layer wrote back a copy read before its request, the last answer
        // would undo the other two changes.
        UserBL a, b, c;
        int answers = 0;
        const auto count = [&](const ApiError &e) {
            EXPECT_EQ(e.code, 0);
            ++answers;
        };
        // The round number makes each value new: in round 1 a leftover "nick0" is seen as a lost
        // change, where equal texts would hide it.
        const QString nick = QStringLiteral("nick%1").arg(round);
        const QString sign = QStringLiteral("sign%1").arg(round);
        const QString province = QStringLiteral("province%1").arg(round);
        // All three start before any answer is waited for, so their requests overlap.
        a.updateNickName(nick, count);
        b.updateSignText(sign, count);
        c.updateProvince(province, QStringLiteral("city"), count);
        ASSERT_TRUE(testutil::waitUntil([&] { return answers == 3; }));
        const UserBaseInfoPtr own = cached(kOwnId);
        EXPECT_EQ(own->nickname(), nick);
        EXPECT_EQ(own->signature(), sign);
        EXPECT_EQ(own->province(), province);
        // The service is checked as well as the row, so a loss on either side shows.
        const ServiceDatabase::Profile stored = server.database().profile(kOwnId);
        EXPECT_EQ(stored.nickname, nick);
        EXPECT_EQ(stored.sign, sign);
        EXPECT_EQ(stored.province, province);
    }
}

} // namespace
