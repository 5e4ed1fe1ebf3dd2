// The pinyin engine on its own: lists, readings, matching, ranking, number hits, rendering and the
// polyphone file. Plain C++ (no Qt), so the same file also builds under the sanitizers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "dialer/PinyinEngine.h"

namespace {

const char16_t *const kKeypad = u"22233344455566677778889999";

int packed(int start, int end, bool fully, bool whole)
{
    return (start << 24) + (end << 16) + (fully ? 256 : 0) + (whole ? 1 : 0);
}

std::vector<int> values(const Array &list)
{
    std::vector<int> out;
    for (int i = 0; i < list.count; ++i)
        out.push_back(int(IntBlockArrayGet(&list, i)));
    return out;
}

std::string writeFile(const std::string &name, const std::string &content)
{
    const std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

class PinyinEngineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        py_index_init(&tree);
        py_set_key_map(&tree, kKeypad);
    }
    void TearDown() override
    {
        py_index_free(&tree);
        py_free_polyphones();
    }

    // Matches a name against a query the way a search does (spaces removed on both sides).
    int match(const std::u16string &name, const std::u16string &query, bool record = false)
    {
        std::u16string n, q;
        for (char16_t c : name)
            if (c != u' ')
                n += c;
        for (char16_t c : query)
            if (c != u' ')
                q += c;
        SearchData entry { 0, nullptr, int(n.size()), n.data(), 0 };
        SearchData data { 0, nullptr, int(q.size()), q.data(), 0 };
        return py_match_name(&tree, &entry, &data, record);
    }

    struct Hits
    {
        std::vector<int> names;
        std::vector<int> numbers;
    };

    Hits search(const std::u16string &query, const Array *candidates = nullptr)
    {
        Array names, numbers;
        IntBlockArrayInit(&names);
        IntBlockArrayInit(&numbers);
        py_search(&tree, query.c_str(), candidates, &names, &numbers);
        Hits hits { values(names), values(numbers) };
        IntBlockArrayFree(&names);
        IntBlockArrayFree(&numbers);
        return hits;
    }

    struct Rendered
    {
        std::u16string text;
        std::vector<int> letters;
        std::vector<int> chars;
    };

    Rendered render(int id)
    {
        char16_t buffer[kPinyinRenderUnits];
        Array letters, chars;
        IntBlockArrayInit(&letters);
        IntBlockArrayInit(&chars);
        Rendered r;
        if (py_render_name_match(&tree, id, buffer, &letters, &chars))
            r = { buffer, values(letters), values(chars) };
        IntBlockArrayFree(&letters);
        IntBlockArrayFree(&chars);
        return r;
    }

    SearchTree tree {};
};

// --- Lists ---------------------------------------------------------------------------------------

TEST(IntBlockArray, InsertAndRemoveAcrossBlockBordersKeepOrder)
{
    Array list;
    IntBlockArrayInit(&list);
    std::vector<int> model;
    for (int i = 0; i < 600; ++i) {
        list.push(&list, i);
        model.push_back(i);
    }
    // Positions on both sides of the 256-value block borders.
    for (int at : { 0, 255, 256, 257, 511, 512, 600 }) {
        list.insertAt(&list, at, -7 - at);
        model.insert(model.begin() + at, -7 - at);
    }
    for (int at : { 0, 255, 256, 511, 512, 601 }) { // 601: the last one left
        list.removeAt(&list, at);
        model.erase(model.begin() + at);
    }
    list.removeAt(&list, list.count); // outside: nothing changes
    list.insertAt(&list, list.count + 1, 99);
    EXPECT_EQ(values(list), model);
    EXPECT_EQ(IntBlockArrayGet(&list, -1), -1);
    EXPECT_EQ(IntBlockArrayGet(&list, list.count), -1);
    list.free(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.blocks, nullptr);
}

TEST(IntBlockArray, HoldsReferencesAndStopsAt999Blocks)
{
    Array list;
    IntBlockArrayInit(&list);
    int anchor = 0;
    const ArrayValue reference = reinterpret_cast<ArrayValue>(&anchor);
    list.push(&list, reference);
    EXPECT_EQ(reinterpret_cast<int *>(IntBlockArrayGet(&list, 0)), &anchor);
    for (int i = 1; i < kArrayMaxValues; ++i)
        list.push(&list, i);
    EXPECT_EQ(list.count, kArrayMaxValues);
    list.push(&list, 1);
    list.insertAt(&list, 0, 1);
    EXPECT_EQ(list.count, kArrayMaxValues);
    EXPECT_EQ(IntBlockArrayGet(&list, 0), reference);
    list.free(&list);
}

// --- Matching and ranking ------------------------------------------------------------------------

TEST_F(PinyinEngineTest, NameMatchCases)
{
    struct Case
    {
        const char16_t *name;
        const char16_t *query;
        int expected;
    } cases[] = {
        { u"张三", u"97", packed(0, 1, false, true) },
        { u"张三", u"94264726", packed(0, 1, true, true) }, // zhangsan spelled on the keypad
        { u"三", u"726", packed(0, 0, true, true) },
        { u"张三", u"726", packed(1, 1, false, false) },
        { u"张-三", u"97", packed(0, 2, false, true) }, // across the hyphen
        { u"张三丰", u"97", packed(0, 1, false, false) },
        { u"张三", u"zs", packed(0, 1, false, true) },
        { u"Zhang San", u"94264726", packed(0, 7, true, true) }, // characters without readings always pass
        { u"\uFF21li", u"254", packed(0, 2, true, true) }, // full-width A is a
        { u"张三", u"张", packed(0, 0, false, false) },
        { u"张三", u"98", -1 },
        { u"张三", u"9426472", packed(0, 1, false, true) },
    };
    for (const Case &c : cases)
        EXPECT_EQ(match(c.name, c.query), c.expected) << "case " << (&c - cases);
}

TEST_F(PinyinEngineTest, RankingWholeNamesFirstThenSortKey)
{
    py_index_add(&tree, 1, u"张三丰", u"1");
    py_index_add(&tree, 2, u"张三", u"2");
    py_index_add(&tree, 3, u"赵四", u"3"); // zhao si: also 97
    EXPECT_EQ(search(u"97").names, (std::vector<int> { 2, 3, 1 }));
    // Fully spelled whole names before merely whole ones.
    EXPECT_EQ(search(u"94264726").names, (std::vector<int> { 2, 1 }));
}

TEST_F(PinyinEngineTest, DigitQueriesSearchEveryEntryLettersOnlyTheirBucket)
{
    py_index_add(&tree, 1, u"Alice", u"1");
    py_index_add(&tree, 2, u"Bob", u"2");
    EXPECT_EQ(py_query_bucket(&tree, u'2'), kPinyinAllBucket);
    EXPECT_EQ(py_query_bucket(&tree, u'b'), 1);
    EXPECT_EQ(py_query_bucket(&tree, u'张'), 'z' - 'a');
    EXPECT_EQ(search(u"2").names, (std::vector<int> { 1, 2 }));
    // Under the key map "b" equals a too, but only the b bucket is matched.
    EXPECT_EQ(search(u"b").names, (std::vector<int> { 2 }));
}

TEST_F(PinyinEngineTest, SpacesOnlyFindNothingEmptyQueryListsAllInSortKeyOrder)
{
    py_index_add(&tree, 1, u"王五", u"111");
    py_index_add(&tree, 2, u"Zed", u"222");
    py_index_add(&tree, 3, u"陈一", u"333");
    py_index_add(&tree, 4, u"李 四", u"444");
    const Hits spaces = search(u"   ");
    EXPECT_TRUE(spaces.names.empty());
    EXPECT_TRUE(spaces.numbers.empty());
    EXPECT_EQ(search(u"").names, (std::vector<int> { 3, 4, 1, 2 }));
    EXPECT_EQ(search(u"5 4").names, (std::vector<int> { 4 })); // li si, spaces ignored in the name match
}

TEST_F(PinyinEngineTest, NumberHitsPositionsAndNeverBothKinds)
{
    py_index_add(&tree, 1, u"王", u"12345678999");
    py_index_add(&tree, 2, u"Klm", u"00556");
    py_index_add(&tree, 3, u"赵", u"5678");
    const Hits hits = search(u"5678");
    EXPECT_TRUE(hits.names.empty());
    EXPECT_EQ(hits.numbers, (std::vector<int> { 1, 3 }));
    char16_t number[kPinyinRenderUnits];
    Array positions;
    IntBlockArrayInit(&positions);
    ASSERT_EQ(py_render_number_match(&tree, 1, number, &positions), 1);
    EXPECT_EQ(std::u16string(number), u"12345678999");
    EXPECT_EQ(values(positions), (std::vector<int> { 4, 5, 6, 7 }));
    EXPECT_EQ(py_render_number_match(&tree, 99, number, &positions), 0);
    IntBlockArrayFree(&positions);

    // "556" spells Klm's name and sits in its number: a name hit only.
    const Hits both = search(u"556");
    EXPECT_EQ(both.names, (std::vector<int> { 2 }));
    EXPECT_TRUE(both.numbers.empty());
}

TEST_F(PinyinEngineTest, RenderingMarksMatchedLetters)
{
    py_index_add(&tree, 1, u"张三", u"1");
    py_index_add(&tree, 2, u"A-B", u"2");
    search(u"97");
    const Rendered zs = render(1);
    EXPECT_EQ(zs.text, u"ZhangSan");
    EXPECT_EQ(zs.letters, (std::vector<int> { 0, 5 }));
    EXPECT_EQ(zs.chars, (std::vector<int> { 0, 1 }));
    search(u"942");
    const Rendered spelled = render(1);
    EXPECT_EQ(spelled.letters, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ(spelled.chars, (std::vector<int> { 0, 0, 0 }));
    search(u"22");
    const Rendered plain = render(2);
    EXPECT_EQ(plain.text, u"A-B");
    EXPECT_EQ(plain.letters, (std::vector<int> { 0, 2 }));
    EXPECT_EQ(render(3).text, u""); // absent id renders nothing
}

TEST_F(PinyinEngineTest, RenderingCutsAt255Units)
{
    std::u16string name(200, u'张'); // 1,000 letters of pinyin
    py_index_add(&tree, 1, name.c_str(), u"1");
    search(u"9");
    const Rendered r = render(1);
    EXPECT_EQ(r.text.size(), 255u);
    for (int position : r.letters)
        EXPECT_LT(position, 255);
}

TEST_F(PinyinEngineTest, LongNamesAreOrderedByTheirFirst127Characters)
{
    std::u16string a(130, u'李'), b(130, u'李');
    b[128] = u'王';
    SearchData ea { 1, nullptr, int(a.size()), a.data(), 0 };
    SearchData eb { 2, nullptr, int(b.size()), b.data(), 0 };
    SearchHit ha { &ea, 0, 0, 0, 0, nullptr }, hb { &eb, 0, 0, 0, 0, nullptr };
    EXPECT_EQ(py_compare_items(&ha, &hb), 0);
    EXPECT_EQ(py_wstrlen(ha.sortKey), 2 * kPinyinSortKeyChars);
    b[126] = u'王';
    delete[] hb.sortKey;
    hb.sortKey = nullptr;
    EXPECT_LT(py_compare_items(&ha, &hb), 0);
    delete[] ha.sortKey;
    delete[] hb.sortKey;
}

TEST_F(PinyinEngineTest, AbsentRemoveAndPresentAddChangeNothing)
{
    py_index_add(&tree, 5, u"张三", u"111");
    EXPECT_FALSE(py_index_add(&tree, 5, u"李四", u"222"));
    py_index_remove(&tree, 6);
    EXPECT_EQ(tree.main.count, 1);
    EXPECT_EQ(search(u"97").names, (std::vector<int> { 5 }));
    EXPECT_EQ(search(u"111").numbers, (std::vector<int> { 5 }));
    EXPECT_TRUE(search(u"222").numbers.empty());
    py_index_remove(&tree, 5);
    for (const Array &bucket : tree.buckets)
        EXPECT_EQ(bucket.count, 0);
}

TEST_F(PinyinEngineTest, FullMainListRefusesAnAddWhole)
{
    for (int id = 0; id < kArrayMaxValues; ++id)
        ASSERT_TRUE(py_index_add(&tree, id, u"", nullptr));
    EXPECT_FALSE(py_index_add(&tree, kArrayMaxValues, u"Zed", u"1"));
    EXPECT_EQ(tree.buckets['z' - 'a'].count, 0);
    EXPECT_EQ(tree.buckets[kPinyinAllBucket].count, kArrayMaxValues);
}

TEST_F(PinyinEngineTest, KmpFindsFirstOccurrenceAndRefusesLongPatterns)
{
    Array positions;
    IntBlockArrayInit(&positions);
    EXPECT_EQ(py_kmp_find(u"aabaabaaab", u"aaab", &positions), 1);
    EXPECT_EQ(values(positions), (std::vector<int> { 6, 7, 8, 9 }));
    EXPECT_EQ(py_kmp_find(u"abc", u"", nullptr), 1);
    EXPECT_EQ(py_kmp_find(u"", u"a", nullptr), 0);
    EXPECT_EQ(py_kmp_find(nullptr, u"a", nullptr), 0);
    const std::u16string longText(300, u'1'), longPattern(129, u'1');
    EXPECT_EQ(py_kmp_find(longText.c_str(), longPattern.c_str(), nullptr), 0);
    EXPECT_EQ(py_kmp_find(longText.c_str(), longPattern.substr(1).c_str(), nullptr), 1);
    IntBlockArrayFree(&positions);
    EXPECT_EQ(py_wstrcmp(u"ab", u"abc"), -1);
    EXPECT_EQ(py_wstrcmp(nullptr, u""), 0);
    EXPECT_EQ(py_wstrcmp(u"\uFFFF", u"a"), 1);
}

// Names in any script: each is indexed, ranked and rendered without reading outside a table (the
// sanitized run of this file watches every read), found by the keys its letters take where it has any
// (accents and full-width forms fold to the plain letter, a compatibility ideograph reads as the
// character it stands for), and by its number always.
TEST_F(PinyinEngineTest, NamesInEveryScriptAreFoundByTheirKeysAndTheirNumber)
{
    const struct
    {
        const char16_t *name;
        const char16_t *keys; // nullptr: no character of the name is on a key
        const char16_t *shown;
    } cases[] = {
        { u"김민수", nullptr, u"김민수" },
        { u"\uA000\uA4D0\uD7A3", nullptr, u"\uA000\uA4D0\uD7A3" }, // just past the Han block, and beyond
        { u"さくら", nullptr, u"さくら" },
        { u"\uF929", u"5264", u"Lang" }, // stands for 朗
        { u"\uF900\uFA0E", u"74", nullptr }, // 豈 reads as 岂 (qi); U+FA0E is an ideograph of its own
        { u"Émile", u"36453", u"Emile" },
        { u"Zoë", u"963", u"Zoe" },
        { u"Łukasz", u"585279", u"Lukasz" },
        { u"Ørsted", u"677833", u"Orsted" },
        { u"Nguyễn", u"648936", u"Nguyen" },
        { u"ａｂ", u"22", u"ab" },
        { u"Tom😀", u"866", u"Tom😀" },
        { u"😀", nullptr, u"😀" },
        { u"\uFEFFx\xD800y\uFFFF", u"99", nullptr }, // a byte-order mark, a lone surrogate, a non-character
        { u"\uFF71\uFFE5", nullptr, nullptr }, // half-width katakana, the full-width yen sign
    };
    const int count = int(std::size(cases));
    const auto numberOf = [](int i) { return u"100" + std::u16string { char16_t(u'0' + i / 10), char16_t(u'0' + i % 10) }; };
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(py_index_add(&tree, i + 1, cases[i].name, numberOf(i).c_str()));
    EXPECT_EQ(search(u"").names.size(), size_t(count));
    for (int i = 0; i < count; ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(search(numberOf(i)).numbers, (std::vector<int> { i + 1 }));
        if (c.keys) {
            const std::vector<int> names = search(c.keys).names;
            EXPECT_NE(std::find(names.begin(), names.end(), i + 1), names.end());
        } else {
            // None of its characters is on a key, so no key finds it.
            for (const char16_t *keys : { u"2", u"5", u"9" }) {
                const std::vector<int> names = search(keys).names;
                EXPECT_EQ(std::find(names.begin(), names.end(), i + 1), names.end()) << char(keys[0]);
            }
        }
        const Rendered r = render(i + 1);
        if (c.shown)
            EXPECT_EQ(r.text, c.shown);
    }
}

TEST_F(PinyinEngineTest, RenderingCutsBeforeASurrogatePairItCannotHoldWhole)
{
    std::u16string name = u"ab";
    for (int i = 0; i < 127; ++i)
        name += u"😀"; // 2 + 254 units: the last pair would straddle the 255-unit cut
    py_index_add(&tree, 1, name.c_str(), u"1");
    search(u"2");
    const std::u16string text = render(1).text;
    ASSERT_EQ(text.size(), 254u);
    EXPECT_TRUE(text.back() >= 0xDC00 && text.back() <= 0xDFFF);
}

// --- Polyphone file ------------------------------------------------------------------------------

TEST_F(PinyinEngineTest, PolyphoneFileCases)
{
    // 行 twice (the first listing stands); 一 with no numbers; 重 with a bad index, the empty syllable,
    // 7 readings (five kept) and a lower-case hex "a" acting as a separator; a stray number first.
    const std::string path
        = writeFile("poly_cases.dat", "12 884C 107 336\n884C 1 2\n4E00\n91CD 375 999 393 37a0 1 2 3 4\n");
    py_load_polyphone_file(path.c_str());
    const CharReadings hang = py_char_info(u'行');
    ASSERT_EQ(hang.count, 2);
    EXPECT_EQ(hang.readings[0], 107);
    EXPECT_EQ(hang.readings[1], 336);
    EXPECT_EQ(py_char_info(u'一').count, 0);
    const CharReadings zhong = py_char_info(u'重');
    ASSERT_EQ(zhong.count, kPinyinMaxReadings);
    EXPECT_EQ(std::vector<int>(zhong.readings, zhong.readings + 5), (std::vector<int> { 375, 37, 0, 1, 2 }));
    // Unlisted table characters keep their one reading; a second load does nothing.
    EXPECT_EQ(py_char_info(u'张').count, 1);
    py_load_polyphone_file(writeFile("poly_other.dat", "5F20 1 2\n").c_str());
    EXPECT_EQ(py_char_info(u'张').count, 1);
    // Both readings of 行 match: hang (426) and xing (9464).
    EXPECT_GE(match(u"行", u"426"), 0);
    EXPECT_GE(match(u"行", u"9464"), 0);
}

TEST_F(PinyinEngineTest, PolyphoneTokenAcrossChunkBorderAndMissingFile)
{
    std::string content(1022, ' ');
    content += "884C 107 336\n"; // "884C" spans bytes 1022..1025
    py_load_polyphone_file(writeFile("poly_border.dat", content).c_str());
    EXPECT_EQ(py_char_info(u'行').count, 2);
    py_free_polyphones();
    py_load_polyphone_file((testing::TempDir() + "no_such_file.dat").c_str());
    EXPECT_EQ(py_char_info(u'行').count, 1);
}

TEST_F(PinyinEngineTest, ManyPassingReadingsOutgrowTheFourSlotsPerCharacter)
{
    // 一 gets five readings that all start on key 4 (gan ge gu hai han): 20 seeds for a 4-character
    // name, more than the 16 slots the stack starts with, and more again at every step.
    py_load_polyphone_file(writeFile("poly_five.dat", "4E00 87 90 96 105 106\n").c_str());
    const std::u16string name = u"一一一一";
    EXPECT_EQ(match(name, u"4444"), packed(0, 3, false, true));
    EXPECT_EQ(match(name, u"426426426426"), packed(0, 3, true, true));
    py_index_add(&tree, 1, name.c_str(), u"1");
    EXPECT_EQ(search(u"4444").names, (std::vector<int> { 1 }));
    // Later readings are tried first (han matched), but han takes no key here that gan, the common
    // reading, does not: the name shows gan.
    EXPECT_EQ(render(1).text, u"GanGanGanGan");
    EXPECT_EQ(search(u"424424").names, (std::vector<int> { 1 }));
}

// A hit shows each character's common reading unless the typed keys spelled another one: the letters
// of the reading that matched, where the common one has other keys or ends elsewhere.
TEST_F(PinyinEngineTest, RenderingShowsTheCommonReadingUnlessTheKeysSpelledAnother)
{
    // 娜 na nuo, 行 hang xing.
    py_load_polyphone_file(writeFile("poly_common.dat", "5A1C 198 220\n884C 107 336\n").c_str());
    py_index_add(&tree, 1, u"李娜", u"1");
    py_index_add(&tree, 2, u"行", u"2");
    py_index_add(&tree, 3, u"娜", u"3");
    const struct
    {
        int id;
        const char16_t *query;
        const char16_t *shown;
        std::vector<int> letters;
    } cases[] = {
        { 1, u"56", u"LiNa", { 0, 2 } }, // n: both readings take it
        { 1, u"546", u"LiNa", { 0, 1, 2 } },
        { 1, u"54686", u"LiNuo", { 0, 1, 2, 3, 4 } }, // nuo spelled
        { 1, u"lin", u"LiNa", { 0, 1, 2 } },
        { 1, u"linuo", u"LiNuo", { 0, 1, 2, 3, 4 } },
        { 3, u"68", u"Nuo", { 0, 1 } }, // u: only nuo has it
        { 3, u"62", u"Na", { 0, 1 } },
        { 2, u"9", u"Xing", { 0 } },
        { 2, u"4", u"Hang", { 0 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.query, c.query + std::char_traits<char16_t>::length(c.query)));
        ASSERT_FALSE(search(c.query).names.empty());
        const Rendered r = render(c.id);
        EXPECT_EQ(r.text, c.shown);
        EXPECT_EQ(r.letters, c.letters);
    }
}

} // namespace
