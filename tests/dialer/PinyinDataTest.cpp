// The data scripts/gen-pinyin makes from the Unihan readings: the compiled reading table and the
// polyphone file beside the programs.
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "dialer/DialerData.h"
#include "dialer/PinyinEngine.h"

namespace {

int tableValue(char16_t c)
{
    return kPinyinReadingTable[c - 0x4E00];
}

TEST(PinyinData, FixedRowsOverrideTheReadingsFile)
{
    // Unihan's kMandarin says xíng for 行 and jué for 觉; the app keeps hang and jiao.
    const struct
    {
        char16_t c;
        int value;
    } fixed[]
        = { { u'一', 348 }, { u'丁', 66 }, { u'中', 376 }, { u'国', 104 }, { u'王', 324 }, { u'李', 164 },
              { u'张', 370 }, { u'陈', 35 }, { u'行', 108 }, { u'长', 370 }, { u'重', 376 }, { u'单', 57 },
              { u'曾', 28 }, { u'乐', 161 }, { u'觉', 128 }, { u'呵', 110 }, { u'嗯', 76 }, { u'龥', 356 } };
    for (const auto &row : fixed)
        EXPECT_EQ(tableValue(row.c), row.value) << int(row.c);
    EXPECT_STREQ(kPinyinSyllables[108 - 1], "hang");
    EXPECT_STREQ(kPinyinSyllables[128 - 1], "jiao");
    // ü is spelled v where the syllable list has it so, u where it has lue and nue.
    EXPECT_STREQ(kPinyinSyllables[tableValue(u'女') - 1], "nv");
    EXPECT_STREQ(kPinyinSyllables[tableValue(u'略') - 1], "lue");
}

TEST(PinyinData, EveryTableValueIsARealSyllable)
{
    int withReading = 0;
    for (int i = 0; i < 0xA000 - 0x4E00; ++i) {
        const int value = kPinyinReadingTable[i];
        ASSERT_GE(value, 0) << i;
        ASSERT_LE(value, kPinyinSyllableCount) << i;
        ASSERT_NE(value, kPinyinEmptySyllable + 1) << i;
        withReading += value > 0;
    }
    // The common block is nearly all covered.
    EXPECT_GT(withReading, 20800);
}

// The tables that give other characters keys: a compatibility ideograph names a character of the reading
// table's range, a Latin letter with marks its plain ASCII letter; nothing else.
TEST(PinyinData, FoldTablesNameOnlyWhatTheEngineReads)
{
    int ideographs = 0;
    for (char16_t unified : kPinyinCompatibilityIdeographs) {
        ASSERT_TRUE(unified == 0 || (unified >= kPinyinFirstHan && unified <= kPinyinLastHan)) << int(unified);
        ideographs += unified != 0;
    }
    EXPECT_GT(ideographs, 400);
    const auto lettersOnly = [](const auto &table) {
        for (char c : table)
            ASSERT_TRUE(c == 0 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << int(c);
    };
    lettersOnly(kPinyinLatinLetters);
    lettersOnly(kPinyinLatinAdditionalLetters);
    const struct
    {
        char16_t c;
        char16_t plain;
    } cases[] = { { u'\uF929', u'\u6717' }, { u'Ł', u'L' }, { u'ø', u'o' }, { u'ễ', u'e' }, { u'ı', u'i' },
        { u'æ', u'æ' }, { u'ß', u'ß' }, { u'Ð', u'Ð' } };
    for (const auto &c : cases)
        EXPECT_EQ(py_char_info(c.c).ch, c.plain) << int(c.c);
}

TEST(PinyinData, PolyphoneFileParsesBackAsWritten)
{
    const QString path = dialerDataPath(QStringLiteral("multipy_unicode.dat"));
    ASSERT_FALSE(path.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Most characters have one reading; several hundred have more.
    ASSERT_GT(lines.size(), 400);
    py_load_polyphone_file(path.toLocal8Bit().constData());
    for (const QString &line : lines) {
        const QStringList fields = line.split(u' ');
        bool ok = false;
        const char16_t code = char16_t(fields[0].toUInt(&ok, 16));
        ASSERT_TRUE(ok && fields[0] == QStringLiteral("%1").arg(int(code), 4, 16, QLatin1Char('0')).toUpper())
            << line.toStdString();
        ASSERT_GE(fields.size(), 3) << line.toStdString();
        ASSERT_LE(fields.size(), 1 + kPinyinMaxReadings) << line.toStdString();
        const CharReadings info = py_char_info(code);
        ASSERT_EQ(info.count, fields.size() - 1) << line.toStdString();
        // The table's reading comes first, so a polyphone shows what the table would.
        EXPECT_EQ(info.readings[0], tableValue(code) - 1) << line.toStdString();
        for (int i = 1; i < fields.size(); ++i) {
            const int index = fields[i].toInt();
            EXPECT_EQ(info.readings[i - 1], index);
            EXPECT_TRUE(index >= 0 && index < kPinyinSyllableCount && index != kPinyinEmptySyllable);
        }
    }
    const CharReadings hang = py_char_info(u'行');
    ASSERT_GE(hang.count, 2);
    EXPECT_STREQ(kPinyinSyllables[hang.readings[0]], "hang");
    EXPECT_STREQ(kPinyinSyllables[hang.readings[1]], "xing");
    py_free_polyphones();
}

// The readings a character keeps, in order: the common one first, then the frequent others, surname
// readings, the standard list's and last the 1983 dictionary's, at most five.
TEST(PinyinData, CharactersKeepTheirReadingsCommonFirst)
{
    const QString path = dialerDataPath(QStringLiteral("multipy_unicode.dat"));
    ASSERT_FALSE(path.isEmpty());
    py_load_polyphone_file(path.toLocal8Bit().constData());
    const struct
    {
        char16_t c;
        QStringList readings;
    } cases[] = {
        { u'晟', { "cheng", "sheng" } },
        { u'乘', { "cheng", "sheng" } },
        { u'这', { "zhe", "zhei" } },
        { u'那', { "na", "nai", "ne", "nei" } },
        { u'哪', { "na", "ne", "nai", "nei" } },
        { u'娜', { "na", "nuo" } },
        { u'丁', { "ding", "zheng" } },
        { u'给', { "gei", "ji" } },
        { u'谁', { "shei", "shui" } },
        { u'曾', { "ceng", "zeng" } },
        { u'行', { "hang", "xing", "heng" } },
        { u'张', { "zhang" } },
    };
    for (const auto &c : cases) {
        const CharReadings info = py_char_info(c.c);
        QStringList got;
        for (int i = 0; i < info.count; ++i)
            got.append(QString::fromLatin1(kPinyinSyllables[info.readings[i]]));
        EXPECT_EQ(got, c.readings) << QString(QChar(c.c)).toStdString();
    }
    py_free_polyphones();
}

// Names against what a user types, with the real reading table and polyphone file: the readings a
// Chinese reader expects match (the common one, the frequent others, surname readings, the
// dictionary's), and no common character is left without a reading.
TEST(PinyinData, NamesMatchTheReadingsAReaderExpects)
{
    const QString path = dialerDataPath(QStringLiteral("multipy_unicode.dat"));
    ASSERT_FALSE(path.isEmpty());
    py_load_polyphone_file(path.toLocal8Bit().constData());
    SearchTree tree {};
    py_index_init(&tree);
    py_set_key_map(&tree, u"22233344455566677778889999");
    const auto matches = [&tree](std::u16string name, std::u16string query) {
        SearchData entry {};
        entry.nameLength = int(name.size());
        entry.name = name.data();
        SearchData data {};
        data.nameLength = int(query.size());
        data.name = query.data();
        return py_match_name(&tree, &entry, &data, false) >= 0;
    };
    const struct
    {
        const char16_t *name;
        const char16_t *query;
        bool match;
    } cases[] = {
        // The dictionary's readings match after the common one; readings nobody gives stay out.
        { u"晟", u"sheng", true },
        { u"李晟", u"lisheng", true },
        { u"李晟", u"547436", true },
        { u"晟", u"cheng", true },
        { u"乘", u"sheng", true },
        { u"这", u"zhei", true },
        { u"这", u"9434", true },
        { u"那", u"nei", true },
        { u"哪", u"nei", true },
        { u"丁", u"ding", true },
        { u"丁", u"zheng", true },
        { u"丁", u"ting", false },
        { u"汤", u"tang", true },
        { u"汤", u"shang", true },
        { u"汤", u"dang", false },
        // Surname readings beside the common one.
        { u"曾", u"zeng", true },
        { u"曾", u"ceng", true },
        { u"单", u"shan", true },
        { u"单", u"dan", true },
        { u"解", u"xie", true },
        { u"解", u"jie", true },
        { u"仇", u"qiu", true },
        { u"仇", u"chou", true },
        { u"区", u"ou", true },
        { u"区", u"qu", true },
        { u"查", u"zha", true },
        { u"查", u"cha", true },
        { u"曾小明", u"zxm", true },
        { u"单田芳", u"742683", true },
        // Frequent alternative readings of common words.
        { u"厦门", u"xiamen", true },
        { u"长江", u"changjiang", true },
        { u"银行", u"yinhang", true },
        // Characters whose common reading the engine's first syllables lacked.
        { u"给", u"gei", true },
        { u"给", u"434", true },
        { u"给", u"ji", true },
        { u"谁", u"shei", true },
        { u"谁", u"shui", true },
        { u"谁", u"7", true },
        { u"谁", u"xie", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(matches(c.name, c.query), c.match)
            << QString::fromStdU16String(c.name).toStdString() << " / "
            << QString::fromStdU16String(c.query).toStdString();

    // Every common character the readings file gives a reading keeps at least one.
    for (char16_t c : { u'给', u'谁', u'扽', u'欻', u'鞥' })
        EXPECT_GT(py_char_info(c).count, 0) << int(c);
    py_index_free(&tree);
    py_free_polyphones();
}

} // namespace
