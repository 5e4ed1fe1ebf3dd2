/*
 * Matches typed keys against an index of names and numbers, and keeps hit lists so that a further
 * keystroke can start from earlier results. Entries live in the engine's tree, while m_entries and
 * the caches hold bare pointers to them, so a change to the index must also drop or correct the
 * caches. A typed query goes through selectQuery, which reuses kept hits, narrows the last ones or
 * searches the whole index; the warming methods fill the same caches ahead of the typing. The tree
 * also remembers one current query, which the match renderings use. Public methods take m_lock,
 * some while already holding it, so it must be recursive.
 */
#include "dialer/T9SearchCoreManager.h"

#include <QString>

#include <algorithm>
#include <string_view>

namespace {

std::u16string toUtf16(const std::string &text)
{
    return QString::fromUtf8(text).toStdU16String();
}

std::string toUtf8(const char16_t *text)
{
    return QString::fromUtf16(text).toStdString();
}

std::vector<int> idsOf(const Array &list)
{
    std::vector<int> ids;
    ids.reserve(list.count);
    for (int i = 0; i < list.count; ++i)
        ids.push_back(int(IntBlockArrayGet(&list, i)));
    return ids;
}

std::vector<int> idsOf(const std::vector<SearchData *> &entries)
{
    std::vector<int> ids;
    ids.reserve(entries.size());
    for (const SearchData *entry : entries)
        ids.push_back(entry->id);
    return ids;
}

// An engine list that frees itself.
struct ScopedArray
{
    Array array;
    ScopedArray() { IntBlockArrayInit(&array); }
    ~ScopedArray() { IntBlockArrayFree(&array); }
};

} // namespace

T9IndexBuild::T9IndexBuild()
{
    py_index_init(&m_tree);
}

T9IndexBuild::~T9IndexBuild()
{
    py_index_release(&m_tree);
}

// Entries without a number are left out, as in t9CoreAddItem; a null name is indexed as an empty
// one.
void T9IndexBuild::add(int id, const char16_t *name, const char16_t *number)
{
    if (!number || !*number)
        return;
    if (!py_index_add(&m_tree, id, name ? name : u"", number))
        return;
    // The add reports only success, so the entry is looked up to record its address under the id.
    SearchData *entry = nullptr;
    py_index_find(&m_tree.main, id, &entry);
    m_entries[id] = entry;
}

// The instance is allocated once and not deleted, so it stays usable while other static objects
// are torn down.
T9SearchCoreManager *sharedT9SearchCore()
{
    static T9SearchCoreManager *core = new T9SearchCoreManager;
    return core;
}

T9SearchCoreManager::T9SearchCoreManager()
{
    py_index_init(&m_tree);
}

T9SearchCoreManager::~T9SearchCoreManager()
{
    std::lock_guard guard(m_lock);
    py_free_polyphones();
    py_index_free(&m_tree);
}

// Only the first non-empty path is loaded; later calls return at once.
void T9SearchCoreManager::t9CoreLoadPolyphoneFile(const std::string &path)
{
    std::lock_guard guard(m_lock);
    if (path.empty() || !m_polyphonePath.empty())
        return;
    m_polyphonePath = path;
    py_load_polyphone_file(path.c_str());
}

// Digit searches call this before each query, so an unchanged map must cost no more than a
// comparison.
void T9SearchCoreManager::t9CoreSetKeyMap(const std::string &map)
{
    std::lock_guard guard(m_lock);
    if (map == m_keyMap)
        return;
    m_keyMap = map;
    py_set_key_map(&m_tree, toUtf16(map).c_str());
}

void T9SearchCoreManager::t9CoreAddItem(int id, const std::string &name, const std::string &number)
{
    std::lock_guard guard(m_lock);
    if (number.empty())
        return;
    if (!py_index_add(&m_tree, id, toUtf16(name).c_str(), toUtf16(number).c_str()))
        return;
    SearchData *entry = nullptr;
    py_index_find(&m_tree.main, id, &entry);
    m_entries[id] = entry;
    // The new entry may match the last query yet is absent from its cached hits, so the next
    // search must not narrow to them.
    m_narrowable = false;
    forgetShortQueries();
}

void T9SearchCoreManager::t9CoreRemoveItem(int id)
{
    std::lock_guard guard(m_lock);
    const auto found = m_entries.find(id);
    if (found == m_entries.end())
        return;
    const SearchData *entry = found->second;
    m_entries.erase(found);
    // The lists dropped here hold entry addresses too. The last query's hits are only corrected
    // below: without the removed entry they are still complete, so narrowing may go on.
    forgetShortQueries();
    // Before the entry is freed: the cache must not keep its address.
    for (std::vector<SearchData *> *cached : { &m_cachedNames, &m_cachedNumbers }) {
        const auto it = std::find(cached->begin(), cached->end(), entry);
        if (it != cached->end())
            cached->erase(it);
    }
    py_index_remove(&m_tree, id);
}

// Drops the kept hit lists and yes-or-no answers, which hold only for the index as it was. The
// count of kept hits must be reset with the lists it measures, or the budget would stay used up.
void T9SearchCoreManager::forgetShortQueries()
{
    m_shortQueryHits.clear();
    m_shortQueryHitsKept = 0;
    m_typedWay.clear();
    m_nextKeyHits.clear();
    m_nextKeysOf.clear();
    m_hasHits.clear();
}

// For a change of the whole index: besides the kept lists, the last query and its hits go, as they
// point into the old tree.
void T9SearchCoreManager::forgetNarrowing()
{
    forgetShortQueries();
    m_cachedNames.clear();
    m_cachedNumbers.clear();
    m_lastQuery.clear();
    m_narrowable = false;
}

void T9SearchCoreManager::t9CoreClear()
{
    std::lock_guard guard(m_lock);
    py_index_free(&m_tree);
    py_index_init(&m_tree);
    // The fresh tree has no key map yet, and t9CoreSetKeyMap would skip a map equal to m_keyMap,
    // so it is applied here.
    if (!m_keyMap.empty())
        py_set_key_map(&m_tree, toUtf16(m_keyMap).c_str());
    m_entries.clear();
    forgetNarrowing();
}

// Puts a separately built index in place by swapping, so the lock is not held while entries are
// added. The old tree and its entry map leave in build, whose destructor releases the tree.
void T9SearchCoreManager::t9CoreReplaceIndex(T9IndexBuild &build)
{
    std::lock_guard guard(m_lock);
    std::swap(m_tree, build.m_tree);
    std::swap(m_entries, build.m_entries);
    // The tree that came in has not had this manager's key map, and t9CoreSetKeyMap would take an
    // equal map as already set.
    if (!m_keyMap.empty())
        py_set_key_map(&m_tree, toUtf16(m_keyMap).c_str());
    // The old index's current query goes with it: the match infos render against the next search's.
    forgetNarrowing();
}

// Searches without reading or filling the hit caches. An empty candidate list means the whole
// index, while a list whose ids are all unknown gives the engine an empty list to search.
void T9SearchCoreManager::t9CoreRunSearch(const std::string &query, const std::vector<int> &candidateIds,
    std::vector<int> &nameHits, std::vector<int> &numberHits)
{
    std::lock_guard guard(m_lock);
    const std::u16string wide = toUtf16(query);
    ScopedArray candidates;
    for (int id : candidateIds) {
        const auto found = m_entries.find(id);
        if (found != m_entries.end())
            candidates.array.push(&candidates.array, reinterpret_cast<ArrayValue>(found->second));
    }
    nameHits.clear();
    numberHits.clear();
    ScopedArray names, numbers;
    py_search(&m_tree, wide.c_str(), candidateIds.empty() ? nullptr : &candidates.array, &names.array,
        &numbers.array);
    nameHits = idsOf(names.array);
    numberHits = idsOf(numbers.array);
}

void T9SearchCoreManager::t9CoreIncrementalSearch(
    const std::string &query, std::vector<int> &nameHits, std::vector<int> &numberHits)
{
    selectQuery(query, &nameHits, &numberHits);
}

// Makes query the current one and leaves its hits in m_cachedNames and m_cachedNumbers for the
// next keystroke. Hits come from the short-query cache, the typed way or the warmed next keys, and
// otherwise from a search. The null outputs of t9SelectByDigits skip collecting ids.
void T9SearchCoreManager::selectQuery(
    const std::string &query, std::vector<int> *nameHits, std::vector<int> *numberHits)
{
    std::lock_guard guard(m_lock);
    const std::u16string wide = toUtf16(query);
    const bool shortQuery = !wide.empty() && wide.size() <= kShortQueryMaxKeys;
    // The way typed so far keeps only the prefixes of this query.
    std::erase_if(m_typedWay, [&](const auto &step) { return !query.starts_with(step.first); });
    const Hits *kept = nullptr;
    if (shortQuery) {
        const auto found = m_shortQueryHits.find(query);
        kept = found != m_shortQueryHits.end() ? &found->second : nullptr;
    } else if (!m_typedWay.empty() && m_typedWay.back().first == query) {
        // After the erase above the remaining steps are prefixes of the query in growing length,
        // so the query itself can only be the last. Deleting a key thus finds the hits of the
        // shorter query again.
        kept = &m_typedWay.back().second;
    } else if (const auto warmed = m_nextKeyHits.find(query); warmed != m_nextKeyHits.end()) {
        // Warmed while the finger went to this key; from here on it is a step of the typed way.
        m_typedWay.emplace_back(query, std::move(warmed->second));
        // Its lists were moved out, so the entry must not be found again.
        m_nextKeyHits.erase(warmed);
        kept = &m_typedWay.back().second;
    }
    std::vector<SearchData *> names, numbers;
    if (kept) {
        // Copied, not moved, because the kept lists must still be there when the typing returns to
        // this query.
        names = kept->names;
        numbers = kept->numbers;
        // No search ran to set the tree's query, and the match renderings depend on it.
        py_set_query(&m_tree, wide.c_str());
    } else {
        // Only a query that extends the last one can be narrowed to its hits: a hit of "426" need not be
        // a hit of "26" (好 is hao = 426), so narrowing on "contains" would drop true hits. A name hit of
        // the longer query is a name hit of the shorter (its match, cut short, matches the shorter), and
        // a number hit is a hit of the shorter one way or the other.
        const bool narrow = m_narrowable && query.starts_with(m_lastQuery);
        std::vector<SearchData *> nameCandidates, numberCandidates;
        if (narrow) {
            nameCandidates.swap(m_cachedNames);
            // An entry listed under names for the shorter query may match the longer one only by
            // number. With 3 name hits and 2 number hits, names are sought among 3 entries and
            // numbers among 5.
            numberCandidates.reserve(nameCandidates.size() + m_cachedNumbers.size());
            numberCandidates = nameCandidates;
            numberCandidates.insert(numberCandidates.end(), m_cachedNumbers.begin(), m_cachedNumbers.end());
        }
        py_search_entries(&m_tree, wide.c_str(), narrow ? &nameCandidates : nullptr,
            narrow ? &numberCandidates : nullptr, names, numbers);
        const size_t hits = names.size() + numbers.size();
        // Hits that would exceed the budget are still returned but not kept, so that query is
        // searched again next time.
        if (shortQuery && m_shortQueryHitsKept + hits <= kShortQueryMaxHitsKept) {
            m_shortQueryHits.emplace(query, Hits { names, numbers });
            m_shortQueryHitsKept += hits;
        } else if (!shortQuery) {
            m_typedWay.emplace_back(query, Hits { names, numbers });
        }
    }
    // A hit's id is read from its entry, one entry after another all over the index: only for a caller
    // that lists the hits.
    if (nameHits)
        *nameHits = idsOf(names);
    if (numberHits)
        *numberHits = idsOf(numbers);
    // These three belong together: the hits must be those of m_lastQuery, or the next query would
    // narrow to the wrong entries.
    m_cachedNames = std::move(names);
    m_cachedNumbers = std::move(numbers);
    m_lastQuery = query;
    m_narrowable = true;
}

void T9SearchCoreManager::t9SearchByDigits(
    const std::string &query, std::vector<int> &nameHits, std::vector<int> &numberHits)
{
    // Held across both calls so that no other thread can change the key map or the index between
    // them.
    std::lock_guard guard(m_lock);
    t9CoreSetKeyMap(kKeypadMap);
    t9CoreIncrementalSearch(query, nameHits, numberHits);
}

void T9SearchCoreManager::t9SelectByDigits(const std::string &query)
{
    std::lock_guard guard(m_lock);
    t9CoreSetKeyMap(kKeypadMap);
    selectQuery(query, nullptr, nullptr);
}

void T9SearchCoreManager::t9SearchByDigitsNoCache(
    const std::string &query, std::vector<int> &nameHits, std::vector<int> &numberHits)
{
    std::lock_guard guard(m_lock);
    t9CoreSetKeyMap(kKeypadMap);
    t9CoreRunSearch(query, {}, nameHits, numberHits);
}

// Remembers the answer for each query until the index changes.
bool T9SearchCoreManager::t9CoreHasHits(const std::string &query)
{
    std::lock_guard guard(m_lock);
    if (const auto kept = m_hasHits.find(query); kept != m_hasHits.end())
        return kept->second;
    std::vector<int> names, numbers;
    t9SearchByDigitsNoCache(query, names, numbers);
    // The whole memo is emptied at its limit, which bounds its size without tracking which answers
    // are old.
    if (m_hasHits.size() >= kHasHitsKept)
        m_hasHits.clear();
    return m_hasHits[query] = !names.empty() || !numbers.empty();
}

// Only looks: it runs no search and leaves the current query alone. False means that nothing is
// kept, not that there are no hits, and the outputs are then untouched.
bool T9SearchCoreManager::t9CoreKeptHits(
    const std::string &query, std::vector<int> &nameHits, std::vector<int> &numberHits)
{
    std::lock_guard guard(m_lock);
    const Hits *kept = nullptr;
    if (const auto found = m_shortQueryHits.find(query); found != m_shortQueryHits.end())
        kept = &found->second;
    else if (const auto warmed = m_nextKeyHits.find(query); warmed != m_nextKeyHits.end())
        kept = &warmed->second;
    if (!kept)
        return false;
    nameHits = idsOf(kept->names);
    numberHits = idsOf(kept->numbers);
    return true;
}

void T9SearchCoreManager::t9CoreWarmOneKeyQueries()
{
    // "1" is no search on the dial pad (it shows the history), and has no letters.
    for (const char key : std::string_view("023456789")) {
        // Taken anew for each key, so a search on another thread can come in between.
        std::lock_guard guard(m_lock);
        t9CoreSetKeyMap(kKeypadMap);
        const std::string query(1, key);
        if (m_shortQueryHits.contains(query))
            continue;
        // Once one key's hits do not fit the budget, warming stops.
        if (!keepQueryHits(query, nullptr, nullptr))
            return;
    }
}

// Searches without disturbing the typing: the cached hits stay and the tree's query is put back.
// The caller must hold the lock.
T9SearchCoreManager::Hits T9SearchCoreManager::searchAside(const std::string &query,
    const std::vector<SearchData *> *nameCandidates, const std::vector<SearchData *> *numberCandidates)
{
    Hits hits;
    py_search_entries(&m_tree, toUtf16(query).c_str(), nameCandidates, numberCandidates, hits.names, hits.numbers);
    // The search made this the tree's query; the match renderings must go on showing the last search's.
    py_set_query(&m_tree, toUtf16(m_lastQuery).c_str());
    return hits;
}

// Returns false when the hits do not fit the budget, and they are then dropped. Callers first
// check that the query is not yet kept, as counting it twice would use up the budget.
bool T9SearchCoreManager::keepQueryHits(const std::string &query, const std::vector<SearchData *> *nameCandidates,
    const std::vector<SearchData *> *numberCandidates)
{
    Hits hits = searchAside(query, nameCandidates, numberCandidates);
    const size_t count = hits.names.size() + hits.numbers.size();
    if (m_shortQueryHitsKept + count > kShortQueryMaxHitsKept)
        return false;
    m_shortQueryHitsKept += count;
    m_shortQueryHits.emplace(query, std::move(hits));
    return true;
}

// The pointer leads into a cache, so it holds only under the lock and until that cache changes.
const T9SearchCoreManager::Hits *T9SearchCoreManager::keptHitsOf(const std::string &query) const
{
    if (query.size() <= kShortQueryMaxKeys) {
        const auto found = m_shortQueryHits.find(query);
        return found != m_shortQueryHits.end() ? &found->second : nullptr;
    }
    const auto step = std::find_if(
        m_typedWay.crbegin(), m_typedWay.crend(), [&](const auto &kept) { return kept.first == query; });
    return step != m_typedWay.crend() ? &step->second : nullptr;
}

// Searches ahead for query with each digit added, narrowing from the kept hits of query. It stops
// when those are gone, the budget is full or wanted returns false; an empty wanted means carry on.
void T9SearchCoreManager::t9CoreWarmNextKeys(const std::string &query, const std::function<bool()> &wanted)
{
    if (query.empty())
        return;
    for (const char key : std::string_view("0123456789")) {
        std::lock_guard guard(m_lock);
        if (wanted && !wanted())
            return;
        const std::string next = query + key;
        // Looked up again for every key: the index may have changed, or the typing moved on, meanwhile.
        const Hits *prefix = keptHitsOf(query);
        if (!prefix)
            return;
        const bool shortNext = next.size() <= kShortQueryMaxKeys;
        if (shortNext ? m_shortQueryHits.contains(next) : m_nextKeyHits.contains(next))
            continue;
        t9CoreSetKeyMap(kKeypadMap);
        // As a keystroke narrows: a name hit of the longer query is a name hit of this one, a number hit
        // is a hit of this one either way.
        const std::vector<SearchData *> &nameCandidates = prefix->names;
        std::vector<SearchData *> numberCandidates = nameCandidates;
        numberCandidates.insert(numberCandidates.end(), prefix->numbers.begin(), prefix->numbers.end());
        if (shortNext) {
            if (!keepQueryHits(next, &nameCandidates, &numberCandidates))
                return;
            continue;
        }
        // Only the next keys of the last query warmed are kept: the typing goes on from one of them.
        if (m_nextKeysOf != query) {
            m_nextKeyHits.clear();
            m_nextKeysOf = query;
        }
        m_nextKeyHits.emplace(next, searchAside(next, &nameCandidates, &numberCandidates));
    }
}

bool T9SearchCoreManager::t9CoreNameMatchInfo(
    int id, std::string &text, std::vector<int> &letterPositions, std::vector<int> &charPositions)
{
    std::lock_guard guard(m_lock);
    text.clear();
    letterPositions.clear();
    charPositions.clear();
    char16_t buffer[kPinyinRenderUnits];
    ScopedArray letters, chars;
    if (!py_render_name_match(&m_tree, id, buffer, &letters.array, &chars.array))
        return false;
    text = toUtf8(buffer);
    letterPositions = idsOf(letters.array);
    // Several matched letters can belong to one character, so repeats are dropped in order of
    // first appearance: 0, 0, 1 becomes 0, 1.
    for (int position : idsOf(chars.array)) {
        if (std::find(charPositions.begin(), charPositions.end(), position) == charPositions.end())
            charPositions.push_back(position);
    }
    return true;
}

// Renders against the tree's current query, as the name match does. The outputs are cleared first,
// so they are empty when it returns false.
bool T9SearchCoreManager::t9CoreNumberMatchInfo(int id, std::string &number, std::vector<int> &positions)
{
    std::lock_guard guard(m_lock);
    number.clear();
    positions.clear();
    char16_t buffer[kPinyinRenderUnits];
    ScopedArray matched;
    if (!py_render_number_match(&m_tree, id, buffer, &matched.array))
        return false;
    number = toUtf8(buffer);
    positions = idsOf(matched.array);
    return true;
}

std::string T9SearchCoreManager::lastQuery() const
{
    std::lock_guard guard(m_lock);
    return m_lastQuery;
}

// Ids of the last selected query's hits, name hits before number hits.
std::vector<int> T9SearchCoreManager::cachedIds() const
{
    std::lock_guard guard(m_lock);
    std::vector<int> ids = idsOf(m_cachedNames);
    const std::vector<int> numbers = idsOf(m_cachedNumbers);
    ids.insert(ids.end(), numbers.begin(), numbers.end());
    return ids;
}
