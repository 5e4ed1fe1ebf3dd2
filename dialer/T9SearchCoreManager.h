#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "dialer/PinyinEngine.h"

// A whole index made apart from the core, on any thread and without its lock (the engine's shared state
// is only read while entries are added), then swapped into the core in one step.
class T9IndexBuild
{
public:
    T9IndexBuild();
    ~T9IndexBuild();
    T9IndexBuild(const T9IndexBuild &) = delete;
    T9IndexBuild &operator=(const T9IndexBuild &) = delete;

    // As t9CoreAddItem: an empty number adds nothing, a present id keeps its first entry. Both texts are
    // terminated UTF-16.
    void add(int id, const char16_t *name, const char16_t *number);
    int size() const { return int(m_entries.size()); }

private:
    friend class T9SearchCoreManager;
    SearchTree m_tree;
    std::unordered_map<int, SearchData *> m_entries;
};

// The one owner of the pinyin index, with a UTF-8 face: adds and removes entries, runs keypad queries,
// narrows a longer query to the previous one's hits and renders a hit's display forms. Every operation
// (and so every engine call) runs under one recursive lock, which the T9 search manager also takes
// around its own map and id counter: a search never sees an index half changed.
class T9SearchCoreManager
{
public:
    virtual ~T9SearchCoreManager();

    // The lock that serialises the core, the engine and their callers' bookkeeping.
    std::recursive_mutex &lock() { return m_lock; }

    void t9CoreLoadPolyphoneFile(const std::string &path);
    void t9CoreSetKeyMap(const std::string &map);
    void t9CoreAddItem(int id, const std::string &name, const std::string &number);
    void t9CoreRemoveItem(int id);
    // Drops every entry and the narrowing state; the key map and the polyphone readings stay.
    void t9CoreClear();
    // Puts the built index in place of the current one, whose entries the build then holds (and frees
    // with itself, outside the lock). The narrowing starts again.
    void t9CoreReplaceIndex(T9IndexBuild &build);
    void t9CoreRunSearch(const std::string &query, const std::vector<int> &candidateIds,
        std::vector<int> &nameHits, std::vector<int> &numberHits);
    void t9CoreIncrementalSearch(
        const std::string &query, std::vector<int> &nameHits, std::vector<int> &numberHits);
    void t9SearchByDigits(const std::string &query, std::vector<int> &nameHits, std::vector<int> &numberHits);
    // Makes the keypad query the current one, as t9SearchByDigits does, without listing its hits: for a
    // caller that kept what they list.
    void t9SelectByDigits(const std::string &query);
    void t9SearchByDigitsNoCache(
        const std::string &query, std::vector<int> &nameHits, std::vector<int> &numberHits);
    // Whether the keypad query has any hit, as t9SearchByDigitsNoCache would find; kept per query until
    // the index changes (the dial screen asks it of every number of its call history on every key).
    bool t9CoreHasHits(const std::string &query);
    // The hits kept for a one- or two-key query, or warmed for a key after the last query warmed, as ids,
    // without making it the current query; false when none are kept.
    bool t9CoreKeptHits(const std::string &query, std::vector<int> &nameHits, std::vector<int> &numberHits);
    // Searches the one-key queries a typing starts with and keeps their hits, so the first key after the
    // index changed is served from them. Takes the lock for one key at a time: a keystroke waits at most
    // one key's search. Meant for the thread that built the index, right after it was put in place.
    void t9CoreWarmOneKeyQueries();
    // Searches the ten queries one key longer than a query whose hits are kept (a one- or two-key query,
    // or a step of the way typed to the current one), narrowed to its hits, and keeps theirs, leaving the
    // current query and its narrowing as they are: the next key then finds its hits kept. The next keys
    // of longer queries are kept for the last query warmed only. One query at a time under the lock, as
    // above; stops before the next one once wanted (asked under the lock) says the typing moved on.
    void t9CoreWarmNextKeys(const std::string &query, const std::function<bool()> &wanted = {});
    bool t9CoreNameMatchInfo(
        int id, std::string &text, std::vector<int> &letterPositions, std::vector<int> &charPositions);
    bool t9CoreNumberMatchInfo(int id, std::string &number, std::vector<int> &positions);

    // What the narrowing keeps between keystrokes (for tests and diagnostics).
    std::string lastQuery() const;
    std::vector<int> cachedIds() const;

    static constexpr const char *kKeypadMap = "22233344455566677778889999";

protected:
    T9SearchCoreManager();
    friend T9SearchCoreManager *sharedT9SearchCore();

private:
    void forgetNarrowing();
    void forgetShortQueries();
    // The search behind t9CoreIncrementalSearch; lists the hits' ids only where asked.
    void selectQuery(const std::string &query, std::vector<int> *nameHits, std::vector<int> *numberHits);
    // Searches a short query (among the candidates given, else everything) and keeps its hits, leaving
    // the current query as it is; false when the hits kept would pass their bound.
    bool keepQueryHits(const std::string &query, const std::vector<SearchData *> *nameCandidates,
        const std::vector<SearchData *> *numberCandidates);
    struct Hits;
    // The hits of a query searched aside (among the candidates given, else everything), leaving the
    // current query as it is.
    Hits searchAside(const std::string &query, const std::vector<SearchData *> *nameCandidates,
        const std::vector<SearchData *> *numberCandidates);
    // The kept hits of a short query or of a step of the typed way; null when none are kept.
    const Hits *keptHitsOf(const std::string &query) const;

    SearchTree m_tree;
    std::string m_keyMap;
    std::string m_polyphonePath;
    std::string m_lastQuery;
    // The last query's hits (names, then numbers), as the entries themselves, so the next keystroke
    // matches among them without a lookup per hit. Valid for narrowing only while no entry was added
    // since: a new entry must be seen by the next search.
    std::vector<SearchData *> m_cachedNames;
    std::vector<SearchData *> m_cachedNumbers;
    bool m_narrowable = false;
    // The hits of the one- and two-key queries since the index last changed: every typing starts with
    // one of a few such queries, and they are the ones with most hits to match. Bounded by the hits kept.
    struct Hits
    {
        std::vector<SearchData *> names;
        std::vector<SearchData *> numbers;
    };
    std::unordered_map<std::string, Hits> m_shortQueryHits;
    size_t m_shortQueryHitsKept = 0;
    // The hits of each longer query on the way to the last one ("815" on the way to "8153"): the delete
    // key takes the typing back along that way, and each step back is served from here. Only prefixes of
    // the last query are kept; dropped with the short queries' when the index changes.
    std::vector<std::pair<std::string, Hits>> m_typedWay;
    // The hits of the ten queries one key longer than m_nextKeysOf, a query of more than one key, searched
    // ahead of the key; one of them joins the typed way when it is typed. Dropped with the short queries'.
    std::unordered_map<std::string, Hits> m_nextKeyHits;
    std::string m_nextKeysOf;
    // The answers of t9CoreHasHits since the index last changed, bounded.
    std::unordered_map<std::string, bool> m_hasHits;
    static constexpr size_t kHasHitsKept = 4096;
    static constexpr size_t kShortQueryMaxKeys = 2;
    // Enough for every one-key query of a 50,000-person book (about 600,000 hits) and the two-key
    // queries typed after them; 16 MB at most.
    static constexpr size_t kShortQueryMaxHitsKept = 2 * 1024 * 1024;
    std::unordered_map<int, SearchData *> m_entries;
    mutable std::recursive_mutex m_lock;
};

// The process-wide core, made on first use and kept to the end of the process.
T9SearchCoreManager *sharedT9SearchCore();
