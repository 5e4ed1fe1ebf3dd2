// The T9 search core over the engine: keypad queries, narrowing to the last hits, the hit cache, the
// swap of a whole index, and the display forms of a hit.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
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

    // Typed now, the query finds what a search over the whole index finds.
    void expectFullSearchOf(const std::string &query, const std::string &when)
    {
        std::vector<int> names, numbers;
        core.t9SearchByDigitsNoCache(query, names, numbers);
        const Hits typed = type(query);
        EXPECT_EQ(typed.names, names) << when << " " << query;
        EXPECT_EQ(typed.numbers, numbers) << when << " " << query;
    }

    TestCore core;
};

TEST_F(T9SearchCoreTest, NarrowingFindsWhatAFullSearchFinds)
{
    // Names, initials, numbers and a company-like entry whose number also spells: every keystroke of
    // every session is answered by the narrowed search exactly as by a search over everything.
    core.t9CoreAddItem(1, "Dave", "100");
    core.t9CoreAddItem(2, "Eat", "3283");
    core.t9CoreAddItem(3, "张三", "13800001111");
    core.t9CoreAddItem(4, "赵四", "13926426000");
    core.t9CoreAddItem(5, "好", "200");
    core.t9CoreAddItem(6, "安", "426");
    core.t9CoreAddItem(7, "Ann", "2660");
    const std::vector<std::vector<std::string>> sessions {
        { "3", "32", "328", "3283" }, // a name becomes a number hit and back
        { "9", "94", "942", "9426", "94264" }, { "1", "13", "138", "13800" },
        { "4", "42", "426", "4260", "426" }, // a digit taken back searches again
        { "2", "26", "266", "2660", "26604" }, { "26", "426" }, // a paste in front is no extension
        { "9", "94", "942", "9426", "94264", "9426", "942", "9428", "942" }, // deleted back, then another key
    };
    for (const auto &session : sessions) {
        for (const std::string &query : session) {
            const Hits narrowed = type(query);
            std::vector<int> names, numbers;
            core.t9SearchByDigitsNoCache(query, names, numbers);
            EXPECT_EQ(narrowed.names, names) << query;
            EXPECT_EQ(narrowed.numbers, numbers) << query;
        }
    }
}

TEST_F(T9SearchCoreTest, NarrowsOnlyWhenTheLastQueryIsAPrefixOfTheNewOne)
{
    core.t9CoreAddItem(1, "Dave", "100");
    core.t9CoreAddItem(2, "Eat", "200");
    type("32");
    EXPECT_EQ(core.lastQuery(), "32");
    EXPECT_EQ(core.cachedIds(), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(type("328").names, (std::vector<int> { 2, 1 })); // Eat is a whole name, spelled out
    EXPECT_EQ(core.lastQuery(), "328");
    EXPECT_EQ(type("32").names, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(core.lastQuery(), "32");
}

TEST_F(T9SearchCoreTest, AnEntryAddedAfterASearchIsFoundByTheNextOne)
{
    core.t9CoreAddItem(1, "Dave", "100");
    type("32");
    core.t9CoreAddItem(2, "Eat", "200"); // e-a-t = 328, added after the search
    EXPECT_EQ(type("328").names, (std::vector<int> { 2, 1 }));
}

TEST_F(T9SearchCoreTest, AnEntryAddedWhileTypingIsFoundWhenTheTypingIsDeletedBack)
{
    core.t9CoreAddItem(1, "Dave", "100");
    type("328");
    type("3283");
    core.t9CoreAddItem(2, "Eat", "200"); // e-a-t = 328, added after "328" was searched
    EXPECT_EQ(type("328").names, (std::vector<int> { 2, 1 }));
    // The match shown is the query the typing went back to.
    std::string text;
    std::vector<int> letters, chars;
    type("3283");
    type("328");
    ASSERT_TRUE(core.t9CoreNameMatchInfo(2, text, letters, chars));
    EXPECT_EQ(letters, (std::vector<int> { 0, 1, 2 }));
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

TEST_F(T9SearchCoreTest, ManyHitsAreKeptAndNarrowedWithoutABound)
{
    core.t9CoreAddItem(5000, "Dave", "555");
    for (int id = 0; id < 3000; ++id)
        core.t9CoreAddItem(id, "Ann", "1" + std::to_string(id));
    EXPECT_EQ(type("26").names.size(), 3000u);
    EXPECT_EQ(core.cachedIds().size(), 3000u);
    EXPECT_EQ(core.lastQuery(), "26");
    EXPECT_EQ(type("266").names.size(), 3000u);
    EXPECT_TRUE(type("2663").names.empty());
    EXPECT_EQ(core.lastQuery(), "2663");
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

TEST_F(T9SearchCoreTest, AReplacedIndexHoldsOnlyTheNewEntries)
{
    core.t9CoreAddItem(1, "Dave", "100");
    core.t9CoreAddItem(2, "张三", "13800001111");
    type("3");
    T9IndexBuild build;
    build.add(10, u"Eat", u"200");
    build.add(11, u"张三", u"13800001111");
    build.add(12, u"空号", u""); // not indexed, as by t9CoreAddItem
    EXPECT_EQ(build.size(), 2);
    core.t9CoreReplaceIndex(build);
    EXPECT_TRUE(core.cachedIds().empty());
    EXPECT_EQ(core.lastQuery(), "");
    // "3" extended to "32" after the swap searches the new index whole: Dave is gone, Eat is there.
    EXPECT_EQ(type("32").names, (std::vector<int> { 10 }));
    EXPECT_EQ(type("0000").numbers, (std::vector<int> { 11 }));
    core.t9CoreRemoveItem(1); // an id of the old index: nothing happens
    std::string number;
    std::vector<int> positions;
    EXPECT_TRUE(core.t9CoreNumberMatchInfo(11, number, positions));
    EXPECT_FALSE(core.t9CoreNumberMatchInfo(2, number, positions));
}

TEST_F(T9SearchCoreTest, WarmedOneKeyHitsAreAFullSearchsAndLeaveTheShownMatchAlone)
{
    core.t9CoreAddItem(7, "张三", "13800001111");
    core.t9CoreAddItem(8, "Dave", "3283");
    type("942");
    core.t9CoreWarmOneKeyQueries();
    // The rows on screen still render the match of what was typed, not the last key warmed.
    std::string text;
    std::vector<int> letters, chars;
    ASSERT_TRUE(core.t9CoreNameMatchInfo(7, text, letters, chars));
    EXPECT_EQ(letters, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ(core.lastQuery(), "942");

    auto expectFullSearch = [&](const char *when) {
        for (const std::string key : { "0", "2", "3", "4", "8", "9" })
            expectFullSearchOf(key, when);
    };
    expectFullSearch("warmed");
    // A change after the warm is seen by the next first key, warmed again or not.
    core.t9CoreAddItem(9, "王五", "900");
    expectFullSearch("added");
    core.t9CoreWarmOneKeyQueries();
    core.t9CoreRemoveItem(8);
    core.t9CoreWarmOneKeyQueries();
    expectFullSearch("removed and warmed");
}

TEST_F(T9SearchCoreTest, WarmedSecondKeysAreAFullSearchsAndLeaveTheShownMatchAlone)
{
    core.t9CoreAddItem(1, "张三", "13800001111");
    core.t9CoreAddItem(2, "赵四", "13926426000");
    core.t9CoreAddItem(3, "好", "200");
    core.t9CoreAddItem(4, "Ann", "2660");
    core.t9CoreWarmOneKeyQueries();
    type("94");
    core.t9CoreWarmNextKeys("9");
    core.t9CoreWarmNextKeys("2");
    // The rows on screen still render the match of what was typed.
    EXPECT_EQ(core.lastQuery(), "94");
    std::string text;
    std::vector<int> letters, chars;
    ASSERT_TRUE(core.t9CoreNameMatchInfo(1, text, letters, chars));
    EXPECT_EQ(letters, (std::vector<int> { 0, 1 }));
    for (const std::string first : { "9", "2" }) {
        for (const char second : std::string_view("0123456789"))
            expectFullSearchOf(first + second, "warmed");
    }
}

TEST_F(T9SearchCoreTest, WarmedLaterKeysAreAFullSearchsUntilTheIndexChanges)
{
    core.t9CoreAddItem(1, "张三", "13800001111");
    core.t9CoreAddItem(2, "赵四", "13926426000");
    core.t9CoreAddItem(3, "张好", "200");
    core.t9CoreAddItem(4, "Zhao Ann", "2660");
    core.t9CoreWarmOneKeyQueries();
    // Every key of a typing warmed ahead, as the dial screen warms them; the rows on screen keep
    // rendering the match of what was typed.
    std::string typed;
    for (const char key : std::string_view("94264")) {
        if (!typed.empty())
            core.t9CoreWarmNextKeys(typed);
        typed += key;
        expectFullSearchOf(typed, "warmed");
        EXPECT_EQ(core.lastQuery(), typed);
    }
    std::string text;
    std::vector<int> letters, chars;
    ASSERT_TRUE(core.t9CoreNameMatchInfo(2, text, letters, chars));
    EXPECT_EQ(text, "ZhaoSi");
    // Each of the ten warmed keys is the full search's, whichever is typed; deleted back, another one is.
    core.t9CoreWarmNextKeys("942");
    for (const char key : std::string_view("0123456789")) {
        expectFullSearchOf("942", "back");
        expectFullSearchOf(std::string("942") + key, "another key");
    }
    // A change of the index after the warm is seen by the next key.
    expectFullSearchOf("94", "back");
    core.t9CoreWarmNextKeys("94");
    core.t9CoreAddItem(5, "张小", "555");
    expectFullSearchOf("942", "added");
    // A warm no longer wanted stops: what it would have kept is searched when typed.
    type("92");
    int asked = 0;
    core.t9CoreWarmNextKeys("92", [&] { return ++asked < 3; });
    EXPECT_EQ(asked, 3);
    for (const char key : std::string_view("0123456789"))
        expectFullSearchOf(std::string("92") + key, "stopped");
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
