#include "dialer/T9SearchCoreManager.h"

#include <QString>

#include <algorithm>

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

// An engine list that frees itself.
struct ScopedArray
{
    Array array;
    ScopedArray() { IntBlockArrayInit(&array); }
    ~ScopedArray() { IntBlockArrayFree(&array); }
};

} // namespace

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

void T9SearchCoreManager::t9CoreLoadPolyphoneFile(const std::string &path)
{
    std::lock_guard guard(m_lock);
    if (path.empty() || !m_polyphonePath.empty())
        return;
    m_polyphonePath = path;
    py_load_polyphone_file(path.c_str());
}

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
}

void T9SearchCoreManager::t9CoreRemoveItem(int id)
{
    std::lock_guard guard(m_lock);
    py_index_remove(&m_tree, id);
    m_entries.erase(id);
    const auto it = std::find(m_cachedIds.begin(), m_cachedIds.end(), id);
    if (it != m_cachedIds.end())
        m_cachedIds.erase(it);
}

void T9SearchCoreManager::t9CoreClear()
{
    std::lock_guard guard(m_lock);
    py_index_free(&m_tree);
    py_index_init(&m_tree);
    if (!m_keyMap.empty())
        py_set_key_map(&m_tree, toUtf16(m_keyMap).c_str());
    m_entries.clear();
    m_cachedIds.clear();
    m_lastQuery.clear();
}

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
    std::lock_guard guard(m_lock);
    // Only a query that extends the last one can be narrowed to its hits: a hit of "426" need not be
    // a hit of "26" (好 is hao = 426), so narrowing on "contains" would drop true hits.
    std::vector<int> candidates;
    if (!m_lastQuery.empty() && query.starts_with(m_lastQuery))
        candidates = m_cachedIds;
    m_cachedIds.clear();
    t9CoreRunSearch(query, candidates, nameHits, numberHits);
    if (nameHits.size() + numberHits.size() > size_t(kMaxCachedHits))
        return;
    m_cachedIds = nameHits;
    m_cachedIds.insert(m_cachedIds.end(), numberHits.begin(), numberHits.end());
    m_lastQuery = query;
}

void T9SearchCoreManager::t9SearchByDigits(
    const std::string &query, std::vector<int> &nameHits, std::vector<int> &numberHits)
{
    std::lock_guard guard(m_lock);
    t9CoreSetKeyMap(kKeypadMap);
    t9CoreIncrementalSearch(query, nameHits, numberHits);
}

void T9SearchCoreManager::t9SearchByDigitsNoCache(
    const std::string &query, std::vector<int> &nameHits, std::vector<int> &numberHits)
{
    std::lock_guard guard(m_lock);
    t9CoreSetKeyMap(kKeypadMap);
    t9CoreRunSearch(query, {}, nameHits, numberHits);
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
    for (int position : idsOf(chars.array)) {
        if (std::find(charPositions.begin(), charPositions.end(), position) == charPositions.end())
            charPositions.push_back(position);
    }
    return true;
}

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

std::vector<int> T9SearchCoreManager::cachedIds() const
{
    std::lock_guard guard(m_lock);
    return m_cachedIds;
}
