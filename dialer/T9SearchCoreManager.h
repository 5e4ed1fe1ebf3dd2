#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "dialer/PinyinEngine.h"

// The one owner of the pinyin index, with a UTF-8 face: adds and removes entries, runs keypad queries,
// narrows a longer query to the previous one's hits and renders a hit's display forms. Every operation
// (and so every engine call) runs under one recursive lock, which the T9 search manager also takes
// around its own map and id counter: the index build on its queue cannot overlap a search.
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
    void t9CoreRunSearch(const std::string &query, const std::vector<int> &candidateIds,
        std::vector<int> &nameHits, std::vector<int> &numberHits);
    void t9CoreIncrementalSearch(
        const std::string &query, std::vector<int> &nameHits, std::vector<int> &numberHits);
    void t9SearchByDigits(const std::string &query, std::vector<int> &nameHits, std::vector<int> &numberHits);
    void t9SearchByDigitsNoCache(
        const std::string &query, std::vector<int> &nameHits, std::vector<int> &numberHits);
    bool t9CoreNameMatchInfo(
        int id, std::string &text, std::vector<int> &letterPositions, std::vector<int> &charPositions);
    bool t9CoreNumberMatchInfo(int id, std::string &number, std::vector<int> &positions);

    // What the narrowing keeps between keystrokes (for tests and diagnostics).
    std::string lastQuery() const;
    std::vector<int> cachedIds() const;

    static constexpr int kMaxCachedHits = 1000;
    static constexpr const char *kKeypadMap = "22233344455566677778889999";

protected:
    T9SearchCoreManager();
    friend T9SearchCoreManager *sharedT9SearchCore();

private:
    SearchTree m_tree;
    std::string m_keyMap;
    std::string m_polyphonePath;
    std::string m_lastQuery;
    std::vector<int> m_cachedIds;
    // The index's entries by id: turning the cached ids into candidates costs one lookup each rather
    // than a binary search that reads an entry at every step.
    std::unordered_map<int, SearchData *> m_entries;
    mutable std::recursive_mutex m_lock;
};

// The process-wide core, made on first use and kept to the end of the process.
T9SearchCoreManager *sharedT9SearchCore();
