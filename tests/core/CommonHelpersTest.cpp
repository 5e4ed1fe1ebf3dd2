/*
 * Checks the shared helper functions for phone numbers, text, pinyin, digests, query strings,
 * dates, user paths, network state and contact upload, mainly by running tables of inputs against
 * literal results. Many helpers are pure functions, but some read process-wide singletons: the
 * country code, account name and 3G setting in UserInfoManager and the override in NetworkMonitor.
 * A case that depends on such state sets it before it calls the helper. The user path case also
 * expects to start with no account name stored.
 */
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "core/CommonHelpers.h"
#include "core/StringCipher.h"
#include "core/UserInfoManager.h"
#include "platform/NetworkMonitor.h"
#include "platform/Paths.h"

TEST(CommonHelpers, NumberCleaning)
{
    const struct
    {
        // The two helpers drop different characters. Cleaning keeps a leading plus but removes the
        // star, the no-break space, slashes and the caret; stripping removes the plus and leaves
        // those others alone. So "*#06#" cleans to "#06#" but strips to itself.
        QString in, clean, stripped;
    } cases[] = {
        {"(010) 8765-4321", "01087654321", "01087654321"},
        {"+86 138-1234-5678", "+8613812345678", "8613812345678"},
        {"*#06#", "#06#", "*#06#"},
        {QStringLiteral("138\u00A01234/56\\78^"), "13812345678", QStringLiteral("138\u00A01234/56\\78^")},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(clean_phone_number(c.in), c.clean) << c.in.toStdString();
        EXPECT_EQ(strip_number_punctuation(c.in), c.stripped) << c.in.toStdString();
    }
    EXPECT_EQ(clean_phone_number(QString()), QString(""));
    // In Qt a null string compares equal to an empty one, so the line above cannot tell them
    // apart. This one demands an empty string that is not null.
    EXPECT_FALSE(clean_phone_number(QString()).isNull());
}

TEST(CommonHelpers, NumberClassification)
{
    // The validity rule depends on the stored country code, so it has to be set to China before
    // the table runs.
    UserInfoManager::sharedInstance()->saveCountryCode("0086");
    const struct
    {
        QString number;
        // The three answers are independent of each other. "12212345678" has a valid form yet is
        // no China Mobile number, and "10086" is short while "80000", of the same length, is not.
        // A mobile number gives the same answers bare or behind 86, 0086 or +86.
        bool validForChina, chinaMobile, shortOrLocal;
    } cases[] = {
        {"13812345678", true, true, false},
        {"8613812345678", true, true, false},
        {"008613812345678", true, true, false},
        {"+8613812345678", true, true, false},
        {"01087654321", false, false, false},     // fixed line with area code
        {"12212345678", true, false, false},      // second digit 2
        {"10086", false, false, true},
        {"80000", false, false, false},
        {"123", false, false, true},
        {"0123", false, false, false},
        {"", false, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(is_valid_number_for_country(c.number), c.validForChina) << c.number.toStdString();
        EXPECT_EQ(is_china_mobile_number(c.number), c.chinaMobile) << c.number.toStdString();
        EXPECT_EQ(is_short_or_local_number(c.number), c.shortOrLocal) << c.number.toStdString();
    }
    UserInfoManager::sharedInstance()->saveCountryCode("0001");
    // Under another country code the Chinese pattern no longer applies, so even two digits pass.
    EXPECT_TRUE(is_valid_number_for_country("12"));
}

TEST(CommonHelpers, TextPredicates)
{
    EXPECT_TRUE(has_special_characters("a b"));
    EXPECT_FALSE(has_special_characters(QStringLiteral("李a1")));
    EXPECT_FALSE(has_special_characters(""));
    // The count must be exactly three bytes: in UTF-8 "李" takes three, "é" two and the emoji four,
    // so neither of the last two matches.
    EXPECT_TRUE(has_three_byte_utf8_char(QStringLiteral("a李")));
    EXPECT_FALSE(has_three_byte_utf8_char(QStringLiteral("aé")));
    EXPECT_FALSE(has_three_byte_utf8_char(QStringLiteral("😀")));
    EXPECT_TRUE(is_dial_string("*123#,4"));
    EXPECT_TRUE(is_dial_string("x"));
    EXPECT_FALSE(is_dial_string("12a"));
    EXPECT_EQ(unicode_escape_string(QStringLiteral("李a1")), QStringLiteral("\\u674ea1"));
    EXPECT_EQ(unicode_escape_string(" "), QStringLiteral("\\u20"));
}

TEST(CommonHelpers, PinyinFirstLetters)
{
    EXPECT_EQ(pinyin_first_letter(0x4E00), 'y');
    EXPECT_EQ(pinyin_first_letter(0x4E01), 'd');
    EXPECT_EQ(pinyin_first_letter(0x4E03), 'q');
    EXPECT_EQ(pinyin_first_letter(0x4E07), 'w');
    EXPECT_EQ(pinyin_first_letter(0x9FA5), 'y');
    EXPECT_EQ(pinyin_first_letter(u'张'), 'z');
    EXPECT_EQ(pinyin_first_letter(u'李'), 'l');
    EXPECT_EQ(pinyin_first_letter(u'王'), 'w');
    EXPECT_EQ(pinyin_first_letter(u'A'), 'A');
    // 0x9FA6 lies one past the covered range, so the code unit is just cut to its low byte, 0xA6.
    // The "or_hash" variant answers '#' there, and also for a plain Latin letter.
    EXPECT_EQ(pinyin_first_letter(0x9FA6), char(0xA6));
    EXPECT_EQ(pinyin_first_letter_or_hash(0x9FA6), '#');
    EXPECT_EQ(pinyin_first_letter_or_hash(u'a'), '#');
    // Walks all 20902 characters from 0x4E00 to 0x9FA5. No pinyin syllable begins with i, u or v,
    // so one of these letters would reveal a wrong boundary in the lookup. ASSERT stops at the
    // first bad character instead of printing thousands.
    for (char16_t c = 0x4E00; c <= 0x9FA5; ++c) {
        const char l = pinyin_first_letter(c);
        ASSERT_TRUE(l >= 'a' && l <= 'z' && l != 'i' && l != 'u' && l != 'v') << int(c);
    }
}

TEST(CommonHelpers, DigestsAndBase64)
{
    EXPECT_EQ(md5_hex(""), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(md5_hex("abc"), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(base64_encode_string(QStringLiteral("中")), QStringLiteral("5Lit"));
    EXPECT_EQ(base64_decode_string("5Lit"), QStringLiteral("中"));
    EXPECT_TRUE(base64_decode_string("/w==").isNull());  // 0xFF is not UTF-8
    // The length is passed explicitly because the data begins with a zero byte, which would
    // otherwise end the literal at once.
    EXPECT_EQ(base64_encode_data(QByteArray("\x00\xff", 2)), QStringLiteral("AP8="));
    // The first pass turns "%25" into "%", leaving "%41", and the second turns that into "A".
    EXPECT_EQ(percent_unescape_twice("%2541"), QStringLiteral("A"));
}

TEST(CommonHelpers, QueryValues)
{
    const struct
    {
        // An absent name, an empty name and an empty text each give an empty value. A value ends
        // at the next "&", so "mobile" yields "138".
        QString text, name, value;
    } cases[] = {
        {"ui://lxr?mobile=138&name=x", "mobile", "138"},
        {"a=1&b=2", "b", "2"},
        {"a=1&b=2", "c", ""},
        {"myname=1&name=2", "name", "1"},  // plain text match, as the links were always read
        {"", "a", ""},
        {"a=1", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(url_query_value(c.text, c.name), c.value) << c.text.toStdString();
}

TEST(CommonHelpers, DatesAndRelativeDays)
{
    // "Now" is given, never read from the wall clock: each case holds at any time of day, and the ones
    // a second from midnight catch a day counted in elapsed hours instead of calendar days.
    const auto at = [](int y, int m, int d, int h, int min, int s = 0) {
        // Date and time are taken as local time, so the calendar days in the table are those of
        // whatever zone the test runs in.
        return QDateTime(QDate(y, m, d), QTime(h, min, s)).toSecsSinceEpoch();
    };
    const struct
    {
        qint64 when, now;
        // The two forms differ only for today, where the label gives the time of day and the word
        // says so. Days outside the last three, tomorrow included, show as month-day without
        // leading zeros. The last row crosses 29 February, so 28 February is two days before 1
        // March.
        const char *label, *word;
    } cases[] = {
        {at(2024, 3, 5, 12, 34), at(2024, 3, 5, 18, 0), "12:34", "今天"},
        {at(2024, 3, 4, 12, 34), at(2024, 3, 5, 18, 0), "昨天", "昨天"},
        {at(2024, 3, 3, 12, 34), at(2024, 3, 5, 18, 0), "前天", "前天"},
        {at(2024, 3, 6, 12, 34), at(2024, 3, 5, 18, 0), "3-6", "3-6"},
        {at(2024, 3, 4, 23, 59, 59), at(2024, 3, 5, 0, 0, 1), "昨天", "昨天"},
        {at(2024, 3, 5, 0, 0, 1), at(2024, 3, 5, 23, 59, 59), "00:00", "今天"},
        {at(2024, 2, 28, 23, 0), at(2024, 3, 1, 1, 0), "前天", "前天"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(relative_day_label(c.when, c.now), QString::fromUtf8(c.label)) << c.label;
        EXPECT_EQ(relative_day_word(c.when, c.now), QString::fromUtf8(c.word)) << c.word;
    }

    const QDateTime parsed = parse_datetime_string("2013-05-06 07:08:09");
    ASSERT_TRUE(parsed.isValid());
    EXPECT_EQ(datetime_string(parsed), QStringLiteral("2013-05-06 07:08:09"));
    EXPECT_FALSE(parse_datetime_string("2013/05/06").isValid());
    // Only 24 hours and two minutes lie between these moments, yet two midnights are crossed, so
    // the answer is 2.
    EXPECT_EQ(days_between(QDateTime(QDate(2024, 2, 28), QTime(23, 59)).toSecsSinceEpoch(),
                           QDateTime(QDate(2024, 3, 1), QTime(0, 1)).toSecsSinceEpoch()),
              2);
}

TEST(CommonHelpers, StarSigns)
{
    // The number of exclamation marks tells the errors apart: one for a month or day out of range,
    // two for an impossible day in February, three for day 31 in a 30-day month. The valid rows
    // sit on sign boundaries, and 魔羯 runs across the turn of the year.
    const struct
    {
        int month, day;
        QString sign;
    } cases[] = {
        {1, 1, "魔羯"}, {1, 20, "水瓶"}, {3, 20, "双鱼"}, {3, 21, "白羊"}, {12, 22, "魔羯"}, {12, 21, "射手"},
        {2, 30, "错误日期格式!!"}, {4, 31, "错误日期格式!!!"}, {13, 1, "错误日期格式!"}, {1, 0, "错误日期格式!"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(star_sign_name(c.month, c.day), c.sign) << c.month << "/" << c.day;
}

TEST(CommonHelpers, UserAgentLine)
{
    const QString ua = user_agent_string();
    EXPECT_TRUE(ua.startsWith("Mozilla/5.0 (iPhone; OS/")) << ua.toStdString();
    EXPECT_TRUE(ua.contains("; zh-cn; Branchs ")) << ua.toStdString();
    EXPECT_TRUE(ua.contains("; Ispb/UNPB;) Version/1.0.0 Device/640x1136 Ca/0")) << ua.toStdString();
}

TEST(CommonHelpers, UserPathsAndDatabasePath)
{
    auto *settings = UserInfoManager::sharedInstance();
    // With no account name stored the path falls back to a common folder, and asking for the path
    // also leaves that folder in place on disk.
    EXPECT_EQ(user_db_path(), caches_dir() + QStringLiteral("/Voxl/Voxl.sqlite"));
    EXPECT_TRUE(QDir(caches_dir() + QStringLiteral("/Voxl")).exists());

    settings->saveName("13800000001", "secret");
    EXPECT_EQ(user_db_path(), caches_dir() + QStringLiteral("/13800000001/13800000001.sqlite"));
    EXPECT_EQ(user_caches_dir(), caches_dir() + QStringLiteral("/13800000001"));

    // A stored name can never lead out of the caches folder.
    settings->saveName("../../etc", "secret");
    // The slash is part of the prefix, so a sibling folder whose name merely starts like the
    // caches folder would not pass.
    EXPECT_TRUE(QFileInfo(user_db_path()).absolutePath().startsWith(caches_dir() + u'/'));
    EXPECT_FALSE(user_caches_dir().contains(".."));
}

TEST(CommonHelpers, NetworkKindAndStateNumber)
{
    using platform::NetworkMonitor;
    auto *settings = UserInfoManager::sharedInstance();
    const struct
    {
        // The setting changes the flag but not the name. Switching it off turns 3g from 2 into 3
        // and 2g from 4 into 3, while "edge" is also named "2g" but stays at 4. "4g" reports as
        // "3g".
        const char *network;
        bool allowed;
        const char *name;
        int flag;
    } cases[] = {
        {"wifi", true, "wifi", 1}, {"none", true, "", 0},  {"3g", true, "3g", 2},  {"3g", false, "3g", 3},
        {"4g", true, "3g", 2},     {"2g", true, "2g", 4},  {"2g", false, "2g", 3}, {"edge", false, "2g", 4},
    };
    for (const auto &c : cases) {
        NetworkMonitor::instance()->setOverride(NetworkMonitor::stateForName(c.network));
        settings->setCallOf3GStatusSetting(c.allowed);
        EXPECT_EQ(network_type_name(), QString::fromLatin1(c.name)) << c.network;
        EXPECT_EQ(network_flag_status(), c.flag) << c.network << " allowed=" << c.allowed;
    }
    // The monitor is one shared instance, so an override left in place would reach whatever runs
    // next.
    NetworkMonitor::instance()->setOverride(std::nullopt);
}

TEST(CommonHelpers, ContactsUploadMap)
{
    UserInfoManager::sharedInstance()->saveCountryCode("0086");
    QHash<QString, UploadContact> contacts{
        {"1", {QStringLiteral("李 四"), {"13812345678", "010-1234"}}},
        {"2", {QStringLiteral("王五"), {"13812345678", "139123456789012345678"}}},
        {"3", {QString(), {"13900000000"}}},
        {"4", {QStringLiteral("a.b"), {"13700000000"}}},
        {"5", {QStringLiteral("Shop"), {"1800FLOWERS", "+861055550040;ext=12"}}},
    };
    const QVariantMap map = contacts_upload_dictionary({"1", "2", "3", "4", "5"}, contacts);
    // Three keys remain out of eight numbers: the repeated one counts once, and "010-1234", the
    // 21-digit number and both numbers of contact 5 are left out.
    EXPECT_EQ(map.size(), 3);
    // Two persons share a number: the one earlier in the list wins.
    EXPECT_EQ(map.value(cipher_encrypt_string("13812345678")).toString(), QStringLiteral("\\u674e\\u56db"));
    // A missing key would read as an empty string too, so these two checks rely on the size check
    // above to show that the numbers are present. The name "a.b" goes up empty because of its
    // special character.
    EXPECT_EQ(map.value(cipher_encrypt_string("13900000000")).toString(), QString(""));
    EXPECT_EQ(map.value(cipher_encrypt_string("13700000000")).toString(), QString(""));
    // The entry was built with a null name, so the call has written the cleaned name back into the
    // caller's hash.
    EXPECT_FALSE(contacts.value("3").name.isNull());
}

// What the cleaning leaves of a number goes up only as digits, with one leading "+" at most.
TEST(CommonHelpers, OnlyNumbersOfDigitsAreUploaded)
{
    const struct
    {
        QString cleaned;
        bool sent;
    } cases[] = {
        {"13800000002", true}, {"+8613800000002", true}, {"12", true}, {"1800FLOWERS", false},
        {"+861055550040;ext=12", false}, {"", false}, {"+", false}, {"++86138", false}, {"138+0000", false},
        {"138#1", false},
        // Digits of other scripts are no digits to the service.
        {QStringLiteral("\u0661\u0662\u0663"), false}, {QStringLiteral("\uff11\uff13\uff18"), false},
    };
    // QChar::isDigit accepts digits of other scripts, so a check built on it would fail the last
    // two rows.
    for (const auto &c : cases)
        EXPECT_EQ(is_upload_number(c.cleaned), c.sent) << c.cleaned.toStdString();
}

TEST(CommonHelpers, LoginDigestIsNeverDoubled)
{
    const QString stored = stored_password_form("secret");
    EXPECT_NE(stored, QStringLiteral("secret"));
    // A value already in stored form must be recognised and returned unchanged; otherwise saving a
    // loaded password again would change it and the login digest with it.
    EXPECT_EQ(stored_password_form(stored), stored);
    EXPECT_EQ(login_password_digest(stored), login_password_digest("secret"));
    EXPECT_EQ(login_password_digest("secret").size(), 32);
    EXPECT_EQ(stored_password_form(""), QString(""));
}
