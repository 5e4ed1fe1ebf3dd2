// The T9 search core over the engine: keypad queries, narrowing to the last hits, the hit cache, and
// the display forms of a hit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialer/T9SearchCoreManager.h"

namespace {

// A core of its own per test, so narrowing state never leaks between cases.
class TestCore : public T9SearchCoreManager
{
public:
    TestCore() = default;
};

struct Hits
{
    std::vector<int> names;
    std::vector<int> numbers;
};

class T9SearchCoreTest : public testing::Test
{
protected:
    Hits type(const std::string &query)
    {
        Hits hits;
        core.t9SearchByDigits(query, hits.names, hits.numbers);
        return hits;
    }

    TestCore core;
};

TEST_F(T9SearchCoreTest, NarrowsOnlyWhenTheLastQueryIsAPrefixOfTheNewOne)
{
    core.t9CoreAddItem(1, "Dave", "100");
    type("32"); // da
    core.t9CoreAddItem(2, "Eat", "200"); // e-a-t = 328, added after the search
    // 328 extends 32: names are matched only among 32's hits, so Eat is not seen yet.
    EXPECT_EQ(type("328").names, (std::vector<int> { 1 }));
    // 32 after 328 is no extension: the whole index is searched again.
    EXPECT_EQ(type("32").names, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(type("328").names, (std::vector<int> { 2, 1 })); // Eat is a whole name, spelled out
    EXPECT_EQ(core.lastQuery(), "328");
}

TEST_F(T9SearchCoreTest, AHitOfTheLongerQueryNeedNotBeAHitOfTheQueryInsideIt)
{
    core.t9CoreAddItem(1, "安", "100"); // an = 26
    core.t9CoreAddItem(2, "好", "200"); // hao = 426
    EXPECT_EQ(type("26").names, (std::vector<int> { 1 }));
    // A paste turns 26 into 426: 26 occurs inside it but is no prefix, so 好 is still found.
    EXPECT_EQ(type("426").names, (std::vector<int> { 2 }));
}

TEST_F(T9SearchCoreTest, NumberHitsAreAlwaysSoughtOverEveryEntry)
{
    core.t9CoreAddItem(1, "Dave", "100");
    type("3");
    core.t9CoreAddItem(2, "Bob", "3999");
    EXPECT_EQ(type("39").numbers, (std::vector<int> { 2 }));
}

TEST_F(T9SearchCoreTest, MoreThanAThousandHitsAreNotCached)
{
    core.t9CoreAddItem(5000, "Dave", "555");
    type("3");
    for (int id = 0; id < 1001; ++id)
        core.t9CoreAddItem(id, "Ann", "1" + std::to_string(id));
    EXPECT_EQ(type("26").names.size(), 1001u);
    EXPECT_TRUE(core.cachedIds().empty());
    EXPECT_EQ(core.lastQuery(), "3");
    // 32 extends the kept last query, but with nothing cached it searches everything: Dan, added
    // after the search for 3, is found.
    core.t9CoreAddItem(6000, "Dan", "666");
    EXPECT_EQ(type("32").names, (std::vector<int> { 6000, 5000 }));
}

TEST_F(T9SearchCoreTest, NoHitsMeansTheNextQuerySearchesEverything)
{
    EXPECT_TRUE(type("9").names.empty());
    EXPECT_TRUE(core.cachedIds().empty());
    EXPECT_EQ(core.lastQuery(), "9");
    core.t9CoreAddItem(1, "Wyx", "200");
    EXPECT_EQ(type("99").names, (std::vector<int> { 1 }));
}

TEST_F(T9SearchCoreTest, RemovalDropsTheIdFromTheCacheAtOnce)
{
    core.t9CoreAddItem(1, "张三", "100");
    core.t9CoreAddItem(2, "赵四", "200");
    type("9");
    ASSERT_EQ(core.cachedIds(), (std::vector<int> { 1, 2 }));
    core.t9CoreRemoveItem(1);
    EXPECT_EQ(core.cachedIds(), (std::vector<int> { 2 }));
    EXPECT_EQ(type("97").names, (std::vector<int> { 2 }));
    core.t9CoreRemoveItem(42); // absent: nothing changes
    EXPECT_EQ(core.cachedIds(), (std::vector<int> { 2 }));
}

TEST_F(T9SearchCoreTest, AnEmptyNumberIsNotIndexed)
{
    core.t9CoreAddItem(1, "张三", "");
    EXPECT_TRUE(type("97").names.empty());
    std::string text;
    std::vector<int> letters, chars;
    EXPECT_FALSE(core.t9CoreNameMatchInfo(1, text, letters, chars));
    EXPECT_TRUE(text.empty());
}

TEST_F(T9SearchCoreTest, MatchInfoInUtf8WithEachCharacterOnce)
{
    core.t9CoreAddItem(7, "张三", "13800001111");
    type("942");
    std::string text;
    std::vector<int> letters, chars;
    ASSERT_TRUE(core.t9CoreNameMatchInfo(7, text, letters, chars));
    EXPECT_EQ(text, "ZhangSan");
    EXPECT_EQ(letters, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ(chars, (std::vector<int> { 0 }));

    type("0000");
    std::string number;
    std::vector<int> positions;
    ASSERT_TRUE(core.t9CoreNumberMatchInfo(7, number, positions));
    EXPECT_EQ(number, "13800001111");
    EXPECT_EQ(positions, (std::vector<int> { 3, 4, 5, 6 }));
    EXPECT_FALSE(core.t9CoreNumberMatchInfo(8, number, positions));
    EXPECT_TRUE(number.empty() && positions.empty());
}

TEST_F(T9SearchCoreTest, SearchWithoutCacheLeavesTheNarrowingAlone)
{
    core.t9CoreAddItem(1, "Dave", "100");
    type("32");
    std::vector<int> names, numbers;
    core.t9SearchByDigitsNoCache("9", names, numbers);
    EXPECT_EQ(core.lastQuery(), "32");
    EXPECT_EQ(core.cachedIds(), (std::vector<int> { 1 }));
}

} // namespace
