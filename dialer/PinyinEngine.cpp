/*
 * Searches named and numbered entries by Pinyin letters, Han characters or digits, ranks the hits
 * and renders one with its matched positions. A tree owns its entries through a main list sorted
 * by id, and its buckets borrow the same pointers to narrow a search by first letter or digit.
 * Names are matched by a depth-first walk over their readings, then entries that missed by name
 * are tried by number. Rendering repeats the match against the query kept in the tree, so a search
 * or py_set_query comes first. Readings, ranks, the node pool, the stack and the failure table are
 * process-wide and unlocked, so calls must not overlap.
 */
#include "dialer/PinyinEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// --- Growable lists ------------------------------------------------------------------------------

namespace {

constexpr int kBlockTableSize = 1000;

// Does no range check: the block holding the index must already exist, so callers compare with
// count or capacity first.
ArrayValue *slotAt(const Array *array, int index)
{
    return &array->blocks[index / kArrayBlockSize][index % kArrayBlockSize];
}

// Keeps writePos on the slot after the last value, or null when the blocks are full. It has to run
// after each change of count or capacity, because push writes through it without looking up the
// slot.
void updateWritePos(Array *array)
{
    array->writePos = array->count < array->capacity ? slotAt(array, array->count) : nullptr;
}

// Keeps the blocks allocated, so a list that is refilled for each match does not go back to the
// heap.
void arrayClear(Array *array)
{
    array->count = 0;
    updateWritePos(array);
}

} // namespace

// Overwrites the pointers without freeing anything, so it is meant for raw storage or for a list
// whose blocks were just released. Calling it on a list that still holds blocks would leak them.
void IntBlockArrayInit(Array *array)
{
    array->count = 0;
    array->capacity = 0;
    array->blocks = nullptr;
    array->blockCount = 0;
    array->writePos = nullptr;
    array->push = IntBlockArrayPush;
    array->insertAt = IntBlockArrayInsertAt;
    array->removeAt = IntBlockArrayRemoveAt;
    array->free = IntBlockArrayFree;
    array->get = IntBlockArrayGet;
}

// Adds one block and leaves the values already stored where they are, since the table of block
// pointers is allocated once at full size. On failure it returns false with count and capacity
// unchanged.
bool IntBlockArrayGrow(Array *array)
{
    if (array->blockCount >= kArrayMaxBlocks)
        return false;
    if (!array->blocks) {
        array->blocks = new (std::nothrow) ArrayValue *[kBlockTableSize]();
        if (!array->blocks)
            return false;
    }
    // The block is not zeroed; slots from count on hold no meaningful value.
    ArrayValue *block = new (std::nothrow) ArrayValue[kArrayBlockSize];
    if (!block)
        return false;
    array->blocks[array->blockCount++] = block;
    array->capacity += kArrayBlockSize;
    updateWritePos(array);
    return true;
}

// A value that finds no room is dropped without a report. A caller that must know, such as
// py_node_alloc, compares count before and after.
void IntBlockArrayPush(Array *array, ArrayValue value)
{
    if (array->count == array->capacity && !IntBlockArrayGrow(array))
        return;
    *array->writePos = value;
    ++array->count;
    updateWritePos(array);
}

void IntBlockArrayInsertAt(Array *array, int index, ArrayValue value)
{
    // An index equal to count is accepted and appends.
    if (index < 0 || index > array->count)
        return;
    if (array->count == array->capacity && !IntBlockArrayGrow(array))
        return;
    // Block by block from the tail, so each shift is one memmove plus a carried value.
    int i = array->count;
    // With B values per block, inserting at 1 into a list of B+2 takes two passes. The first
    // shifts slots B and B+1 right by one. The second copies slot B-1 into slot B, then shifts 1
    // to B-2 right, which leaves slot 1 free.
    while (i > index) {
        const int blockStart = std::max(index, (i - 1) / kArrayBlockSize * kArrayBlockSize);
        ArrayValue *block = array->blocks[blockStart / kArrayBlockSize];
        const int from = blockStart % kArrayBlockSize;
        const int last = (i - 1) % kArrayBlockSize;
        // A block with a spare slot after the last value can shift within itself. A full one must
        // hand its last value to the next block first, or the memmove would overwrite it.
        if (last + 1 < kArrayBlockSize) {
            std::memmove(block + from + 1, block + from, sizeof(ArrayValue) * (last - from + 1));
        } else {
            *slotAt(array, i) = block[last];
            std::memmove(block + from + 1, block + from, sizeof(ArrayValue) * (last - from));
        }
        i = blockStart;
    }
    *slotAt(array, index) = value;
    ++array->count;
    updateWritePos(array);
}

void IntBlockArrayRemoveAt(Array *array, int index)
{
    if (index < 0 || index >= array->count)
        return;
    int i = index;
    const int last = array->count - 1;
    // Closes the gap front to back: each block shifts left by one, then takes the first value of
    // the next block into its freed last slot. The next pass starts at the slot just copied, so
    // nothing is lost.
    while (i < last) {
        ArrayValue *block = array->blocks[i / kArrayBlockSize];
        const int from = i % kArrayBlockSize;
        const int blockEnd = std::min(last, (i / kArrayBlockSize + 1) * kArrayBlockSize - 1);
        const int to = blockEnd % kArrayBlockSize;
        std::memmove(block + from, block + from + 1, sizeof(ArrayValue) * (to - from));
        if (blockEnd < last)
            block[to] = *slotAt(array, blockEnd + 1);
        i = blockEnd + 1;
    }
    --array->count;
    updateWritePos(array);
}

// Releases the storage but not what the values may point to, so owners of pointers delete those
// first. The list is initialised again at the end and can be reused at once.
void IntBlockArrayFree(Array *array)
{
    for (int i = 0; i < array->blockCount; ++i)
        delete[] array->blocks[i];
    delete[] array->blocks;
    IntBlockArrayInit(array);
}

ArrayValue IntBlockArrayGet(const Array *array, int index)
{
    // Out of range gives -1, which a list of numbers can't tell from a stored -1. Code that casts
    // the result to a pointer must therefore check the index beforehand.
    if (index < 0 || index >= array->count)
        return -1;
    return *slotAt(array, index);
}

// --- Process-wide state --------------------------------------------------------------------------

namespace {

constexpr int kNodesPerBlock = 126;
constexpr char16_t kDefaultSpace = u' ';

// Owns its PolyphoneEntry objects as pointers, kept sorted by code so that lookups can use binary
// search.
Array g_polyphones;
bool g_polyphonesInit = false;
bool g_polyphonesLoaded = false;

// Maps a syllable index to its place in byte-wise order, so comparing two ranks gives the same
// order as comparing the spellings.
int g_rank[kPinyinSyllableCount];
unsigned char g_syllableLength[kPinyinSyllableCount];
bool g_rankComputed = false;
// Holds i at position i, so a character with a single reading can point at a one-element list here
// instead of allocating one.
std::int16_t g_singleReading[kPinyinSyllableCount];

// Blocks of match nodes, shared by the trees and reused from the start by each match.
Array g_nodeBlocks;
bool g_nodeBlocksInit = false;
int g_nodeCapacity = 0;

MatchNode **g_stack = nullptr;
int g_stackCapacity = 0;

// Belongs to the pattern prepared last; preparing another one makes searches with the earlier
// pattern wrong.
int g_failure[kPinyinMaxPattern];
// Changes whenever the polyphone table does, so readings kept in entries are taken again.
unsigned g_polyphoneStamp = 1;
std::vector<CharReadings> g_nameReadings;
// Stamped into the name hits of a search. Taking a new number each time spares a pass that clears
// old marks.
unsigned g_searchMark = 0;

Array *polyphones()
{
    if (!g_polyphonesInit) {
        IntBlockArrayInit(&g_polyphones);
        g_polyphonesInit = true;
    }
    return &g_polyphones;
}

// Fills the ranks, lengths and single readings once. Code that reads those tables directly depends
// on this having run, which is why initialisation, the polyphone load and character lookup call
// it.
void computeRank()
{
    if (g_rankComputed)
        return;
    // Binary insertion sort of the syllable indexes by byte-wise order.
    int order[kPinyinSyllableCount];
    for (int i = 0; i < kPinyinSyllableCount; ++i) {
        // Looks for the place after the last syllable that is not greater, so equal spellings keep
        // their table order. If the first three were "ba", "a", "ai", order would go from 0 to 1,0
        // and then to 1,2,0.
        int lo = 0, hi = i;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (std::strcmp(kPinyinSyllables[order[mid]], kPinyinSyllables[i]) <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        std::memmove(order + lo + 1, order + lo, sizeof(int) * (i - lo));
        order[lo] = i;
    }
    // Inverts the sorted order: order gives the syllable at a place, g_rank the place of a
    // syllable.
    for (int k = 0; k < kPinyinSyllableCount; ++k)
        g_rank[order[k]] = k;
    for (int i = 0; i < kPinyinSyllableCount; ++i) {
        g_syllableLength[i] = static_cast<unsigned char>(std::strlen(kPinyinSyllables[i]));
        g_singleReading[i] = static_cast<std::int16_t>(i);
    }
    g_rankComputed = true;
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Buckets 0 to 25 stand for a to z and 36 for a spelling that starts with something else.
int letterBucket(char c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' : 36;
}

// The bucket a character without readings belongs to.
int plainBucket(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return c - u'a';
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    // Digits follow the letters, so '0' goes to 26 and '9' to 35.
    if (isAsciiDigit(c))
        return 26 + (c - u'0');
    return 36;
}

// The entry of a table that covers the characters from `first` on for `c`, or nullptr when the table does
// not cover `c`: the only way the engine reads a table by a character.
template<typename T, std::size_t N>
const T *entryFor(const T (&table)[N], char16_t first, char16_t c)
{
    const unsigned offset = unsigned(c) - unsigned(first); // wraps to a huge offset below `first`
    return offset < N ? &table[offset] : nullptr;
}

// The plain letter of a full-width form or an accented Latin letter, else the character itself.
char16_t plainForm(char16_t c)
{
    if (c < kPinyinFirstLatin)
        return c;
    // The two ranges run in parallel, a fixed distance apart: 0xFF21, the full-width A, becomes
    // 0x41.
    if (c >= 0xFF01 && c <= 0xFF5E) // full-width ASCII
        return char16_t(c - 0xFEE0);
    const char *letter = entryFor(kPinyinLatinLetters, kPinyinFirstLatin, c);
    if (!letter)
        letter = entryFor(kPinyinLatinAdditionalLetters, kPinyinFirstLatinAdditional, c);
    // A zero in the letter tables means the character has no plain letter, so it is returned
    // unchanged.
    return letter && *letter ? char16_t(*letter) : c;
}

// Reduces a character to the form in which keys are compared. The order matters: accents and width
// go first, then case, because the key map is indexed by a plain lower-case letter. With a map
// that sends n to 6, a full-width N, an N and an n all become 6.
char16_t foldKey(const SearchTree *tree, char16_t c)
{
    c = plainForm(c);
    if (c >= u'A' && c <= u'Z')
        c = char16_t(c + 32);
    if (tree && tree->keyMap && c >= u'a' && c <= u'z')
        c = tree->keyMap[c - u'a'];
    return c;
}

char16_t *copyText(const char16_t *text, int length)
{
    auto *copy = new char16_t[length + 1];
    std::memcpy(copy, text, sizeof(char16_t) * length);
    copy[length] = 0;
    return copy;
}

// The index must be within the list: the -1 that Get returns otherwise would be cast to a pointer.
SearchData *entryAt(const Array *list, int index)
{
    return reinterpret_cast<SearchData *>(IntBlockArrayGet(list, index));
}

// Neighbouring pairs of units as bits: digits are themselves, anything else one class of its own, so a
// number that lacks a pair of the pattern cannot hold it and is skipped without reading its text.
int unitClass(char16_t c)
{
    return c >= u'0' && c <= u'9' ? c - u'0' : 10;
}

// Eleven classes give 121 possible pairs, which fit in two 64-bit words. The pair "13" sets bit
// 1*11+3 = 14 of the first word, and "99" gives 108, which is bit 44 of the second. A text shorter
// than two units sets nothing.
void markPairs(const char16_t *text, std::uint64_t pairs[2])
{
    pairs[0] = pairs[1] = 0;
    for (int i = 0; text[i] && text[i + 1]; ++i) {
        const int bit = unitClass(text[i]) * 11 + unitClass(text[i + 1]);
        pairs[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }
}

// Walks a list of entries block by block (the hot loops of a search).
template<typename Visit>
void forEachEntry(const Array *list, Visit visit)
{
    // The count is read once before the walk, so visit must not add to or remove from the list.
    for (int b = 0, left = list->count; left > 0; ++b) {
        const ArrayValue *block = list->blocks[b];
        const int n = std::min(left, kArrayBlockSize);
        for (int i = 0; i < n; ++i)
            visit(reinterpret_cast<SearchData *>(block[i]));
        left -= n;
    }
}

// Frees the array of CharReadings but not the lists they point to, which belong to the polyphone
// table or to g_singleReading.
void freeEntry(SearchData *entry)
{
    if (!entry)
        return;
    delete[] entry->readings;
    delete[] entry->sortKey;
    delete[] entry->number;
    delete[] entry->name;
    delete entry;
}

// Builds an entry that has a name and no readings array, which makes nameReadings use the shared
// buffer if it is given one. Plain spaces are dropped, as they are from stored names, so "ni hao"
// and "nihao" search names alike. A null query becomes an empty one.
SearchData *makeQuery(const char16_t *query)
{
    auto *data = new SearchData {};
    const int length = py_wstrlen(query);
    data->name = new char16_t[length + 1];
    for (int i = 0; i < length; ++i) {
        if (query[i] != kDefaultSpace)
            data->name[data->nameLength++] = query[i];
    }
    data->name[data->nameLength] = 0;
    return data;
}

void insertIntoBucket(Array *bucket, SearchData *entry)
{
    // An id already in the bucket is left alone; otherwise ~index is the position that keeps the
    // bucket sorted by id.
    const int index = py_index_find(bucket, entry->id, nullptr);
    if (index < 0)
        bucket->insertAt(bucket, ~index, reinterpret_cast<ArrayValue>(entry));
}

// Files the entry under the first letter of each reading of each character, because a match may
// start in the middle of a name. For a name read "ni hao" that means the buckets of n and h
// besides the one for all entries. The readings are those known at the time of the add.
void py_index_fill_buckets(SearchTree *tree, SearchData *entry)
{
    // Remembers the buckets already served, so a name that repeats an initial skips the second
    // lookup.
    bool done[kPinyinBucketCount] = {};
    auto add = [&](int bucket) {
        if (!done[bucket]) {
            done[bucket] = true;
            insertIntoBucket(&tree->buckets[bucket], entry);
        }
    };
    add(kPinyinAllBucket);
    for (int i = 0; i < entry->nameLength; ++i) {
        const CharReadings info = py_char_info(entry->name[i]);
        if (info.count == 0)
            add(plainBucket(info.ch));
        for (int r = 0; r < info.count; ++r)
            add(letterBucket(kPinyinSyllables[info.readings[r]][0]));
    }
}

// The pattern the numbers are searched for: letters folded and sent through the key map.
std::vector<char16_t> numberPattern(const SearchTree *tree, const char16_t *query)
{
    std::vector<char16_t> pattern;
    for (const char16_t *p = query; p && *p; ++p)
        pattern.push_back(foldKey(tree, *p));
    // The closing zero keeps data() a valid string even for an empty query; the pattern length is
    // therefore size() - 1.
    pattern.push_back(0);
    return pattern;
}

// A node code packs character * 64 + reading * 8 + letter. Character 2, reading 1, letter 3 gives
// 139, and 139 >> 6 is 2, (139 >> 3) & 7 is 1 and 139 & 7 is 3. Reading and letter thus have three
// bits each.
int nodeChar(int code)
{
    return code >> 6;
}
int nodeReading(int code)
{
    return (code >> 3) & 7;
}
int nodeLetter(int code)
{
    return code & 7;
}

// Grows the stack to at least the asked size and never shrinks it. If memory runs out, the old
// stack and its contents stay usable.
bool ensureStack(int needed)
{
    if (needed <= g_stackCapacity)
        return true;
    auto **grown = new (std::nothrow) MatchNode *[needed];
    if (!grown)
        return false;
    if (g_stack)
        std::memcpy(grown, g_stack, sizeof(MatchNode *) * g_stackCapacity);
    delete[] g_stack;
    g_stack = grown;
    g_stackCapacity = needed;
    return true;
}

// Releases memory that is shared by the trees, not owned by one. Later matches build it up again
// on demand, since the block list is left empty but initialised.
void freeNodePool()
{
    if (g_nodeBlocksInit) {
        for (int i = 0; i < g_nodeBlocks.count; ++i)
            delete[] reinterpret_cast<MatchNode *>(IntBlockArrayGet(&g_nodeBlocks, i));
        IntBlockArrayFree(&g_nodeBlocks);
    }
    g_nodeCapacity = 0;
    delete[] g_stack;
    g_stack = nullptr;
    g_stackCapacity = 0;
    g_nameReadings.clear();
    g_nameReadings.shrink_to_fit();
}

} // namespace

// --- Text helpers --------------------------------------------------------------------------------

int py_wstrlen(const char16_t *text)
{
    if (!text)
        return 0;
    int length = 0;
    while (text[length])
        ++length;
    return length;
}

// Treats null as an empty string and orders by unsigned unit value, so the 0xFFFF used in sort
// keys comes last.
int py_wstrcmp(const char16_t *a, const char16_t *b)
{
    static const char16_t empty[1] = { 0 };
    if (!a)
        a = empty;
    if (!b)
        b = empty;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    if (*a == *b)
        return 0;
    return static_cast<std::uint16_t>(*a) < static_cast<std::uint16_t>(*b) ? -1 : 1;
}

int py_syllable_rank(int syllable)
{
    computeRank();
    return syllable >= 0 && syllable < kPinyinSyllableCount ? g_rank[syllable] : -1;
}

// --- Readings ------------------------------------------------------------------------------------

const PolyphoneEntry *py_polyphone_find(char16_t code)
{
    const Array *table = polyphones();
    int lo = 0, hi = table->count - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const auto *entry = reinterpret_cast<const PolyphoneEntry *>(IntBlockArrayGet(table, mid));
        if (entry->code == code)
            return entry;
        if (entry->code < code)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

// Gives the plain form of a character and its readings; a count of 0 means it is matched as
// itself. The readings are borrowed, and those taken from a polyphone entry end with
// py_free_polyphones.
CharReadings py_char_info(char16_t c)
{
    CharReadings info { plainForm(c), 0, nullptr };
    // A compatibility ideograph is replaced by its unified form before the lookups, so both forms
    // share readings and compare equal.
    if (const char16_t *unified = entryFor(kPinyinCompatibilityIdeographs, kPinyinFirstCompatibilityIdeograph, c);
        unified && *unified)
        c = info.ch = *unified;
    const std::int32_t *reading = entryFor(kPinyinReadingTable, kPinyinFirstHan, c);
    if (!reading)
        return info;
    // The table stores the syllable index plus one, so 1 means syllable 0, and zero or an
    // out-of-range value means no reading.
    const std::int32_t value = *reading;
    if (value <= 0 || value > kPinyinSyllableCount)
        return info;
    // A listed character takes its readings from the file in place of the built-in one. This is
    // reached only when the built-in table has a reading, so the file can't give readings to other
    // characters. A listing without valid numbers has count 0 and makes the character plain.
    if (const PolyphoneEntry *entry = py_polyphone_find(c)) {
        info.count = entry->count;
        info.readings = entry->readings;
    } else {
        computeRank();
        info.count = 1;
        info.readings = &g_singleReading[value - 1];
    }
    return info;
}

// Folds both sides, so a typed letter and a typed digit that the key map joins count as the same
// key.
bool py_key_equal(const SearchTree *tree, char16_t a, char16_t b)
{
    return foldKey(tree, a) == foldKey(tree, b);
}

bool py_syllable_char_match(
    const SearchTree *tree, const CharReadings &readings, int reading, int letter, char16_t q)
{
    // A query unit up to 0xFF is compared with a letter of the spelling when the character has
    // readings; other units are compared with the character itself. For a plain character, letter
    // 0 goes to the direct comparison, while letter 1 comes in here and fails on the reading
    // count, so it can't be matched twice by such a unit.
    if (q <= 0xFF && (reading != 0 || letter != 0 || readings.count != 0)) {
        if (reading >= readings.count)
            return false;
        const int syllable = readings.readings[reading];
        if (letter >= g_syllableLength[syllable])
            return false;
        return py_key_equal(tree, char16_t(kPinyinSyllables[syllable][letter]), q);
    }
    return py_key_equal(tree, readings.ch, q);
}

// --- Polyphone file ------------------------------------------------------------------------------

namespace {

// Splits the file into tokens of digits and capital letters and keeps its state between calls, so
// a token cut by the end of a chunk is still read whole. Each token is accumulated as both hex and
// decimal, since its kind is known only when it ends.
struct PolyphoneReader
{
    std::uint32_t hex = 0;
    std::uint32_t decimal = 0;
    bool hasLetter = false;
    int length = 0;
    // The entry that following numbers belong to, or null while they are to be skipped. The table
    // owns it.
    PolyphoneEntry *open = nullptr;

    void feed(char c)
    {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
            // Capping at 0x1000000 keeps the next multiplication within 32 bits, and a capped
            // value is still too large to be accepted as a code or a syllable.
            decimal = std::min<std::uint32_t>(decimal * 10 + digit, 0x1000000);
        } else if (c >= 'A' && c <= 'Z') {
            digit = c - 'A' + 10;
            hasLetter = true;
        } else {
            // Everything else separates tokens, lower-case letters included.
            endToken();
            return;
        }
        hex = std::min<std::uint32_t>(hex * 16 + digit, 0x1000000);
        ++length;
    }

    void endToken()
    {
        if (length > 0)
            takeToken();
        hex = decimal = 0;
        hasLetter = false;
        length = 0;
    }

    void takeToken()
    {
        // Size tells the two kinds of token apart. "5A1C" is 0x5A1C, above 0x1000, and opens a
        // character; "123" is only 0x123 as hex and so is taken as decimal syllable 123.
        if (hex > 0x1000) {
            // Cleared before the checks, so each early return below also makes the numbers of the
            // refused character be skipped.
            open = nullptr;
            // A code point past 16 bits names nothing this table can hold; its numbers are skipped.
            if (hex > 0xFFFF)
                return;
            Array *table = polyphones();
            int lo = 0, hi = table->count;
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                const auto *e = reinterpret_cast<const PolyphoneEntry *>(IntBlockArrayGet(table, mid));
                if (e->code < hex)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            if (lo < table->count
                && reinterpret_cast<const PolyphoneEntry *>(IntBlockArrayGet(table, lo))->code == hex)
                return; // listed before: the first listing stands
            auto *entry = new PolyphoneEntry { static_cast<std::uint16_t>(hex), 0, {} };
            const int before = table->count;
            table->insertAt(table, lo, reinterpret_cast<ArrayValue>(entry));
            // An unchanged count means the list had no room, so the entry is still ours to delete.
            if (table->count == before) {
                delete entry;
                return;
            }
            open = entry;
            return;
        }
        // A small token with a letter, such as "A1", is not a decimal number and is ignored.
        if (hasLetter || !open)
            return;
        // Only real syllables, and no more readings than an entry holds.
        if (decimal >= kPinyinSyllableCount || decimal == kPinyinEmptySyllable
            || open->count >= kPinyinMaxReadings)
            return;
        open->readings[open->count++] = static_cast<std::int16_t>(decimal);
    }
};

} // namespace

void py_load_polyphone_file(const char *path)
{
    // Loads once until py_free_polyphones is called. The flag is set before the file is opened, so
    // a missing file is not tried again on each call.
    if (g_polyphonesLoaded)
        return;
    g_polyphonesLoaded = true;
    // Makes entries that took their readings earlier take them again before they are next matched
    // or listed.
    ++g_polyphoneStamp;
    computeRank();
    std::FILE *file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return;
    PolyphoneReader reader;
    char chunk[1024];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        for (std::size_t i = 0; i < got; ++i)
            reader.feed(chunk[i]);
    }
    // Takes a last token that no separator follows.
    reader.endToken();
    std::fclose(file);
}

// Entries may still hold pointers into the deleted readings. The new stamp makes nameReadings and
// refreshEntry replace those pointers before they are followed.
void py_free_polyphones()
{
    Array *table = polyphones();
    for (int i = 0; i < table->count; ++i)
        delete reinterpret_cast<PolyphoneEntry *>(IntBlockArrayGet(table, i));
    IntBlockArrayFree(table);
    g_polyphonesLoaded = false;
    ++g_polyphoneStamp;
}

// --- Index ---------------------------------------------------------------------------------------

namespace {

// An index entry's readings and rank key, taken again when the polyphone table changed since.
void refreshEntry(SearchData *entry)
{
    // An entry without readings has an empty name, so its key can't go stale and is built just
    // once.
    if (entry->sortKey && (!entry->readings || entry->readingsStamp == g_polyphoneStamp))
        return;
    for (int i = 0; entry->readings && i < entry->nameLength; ++i)
        entry->readings[i] = py_char_info(entry->name[i]);
    entry->readingsStamp = g_polyphoneStamp;
    // Replacing the key invalidates copies of the pointer, so a search must take sortKey after
    // this call.
    delete[] entry->sortKey;
    entry->sortKey = py_build_sort_key(entry);
}

} // namespace

// Must run before other calls on the tree. It overwrites the lists, query and key map without
// freeing them, so a tree in use has to be released first. The node block list is shared and is
// initialised only the first time.
void py_index_init(SearchTree *tree)
{
    computeRank();
    IntBlockArrayInit(&tree->main);
    for (Array &bucket : tree->buckets)
        IntBlockArrayInit(&bucket);
    IntBlockArrayInit(&tree->matchPath);
    tree->query = nullptr;
    tree->keyMap = nullptr;
    if (!g_nodeBlocksInit) {
        IntBlockArrayInit(&g_nodeBlocks);
        g_nodeBlocksInit = true;
    }
}

// Returns the position of the id, or the complement of the place where it belongs. With ids 3, 7
// and 9, looking for 8 ends with lo at 2 and returns ~2 = -3. The complement of 0 is -1, so a miss
// is negative even at the front.
int py_index_find(const Array *list, int id, SearchData **entry)
{
    int lo = 0, hi = list->count - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        SearchData *candidate = entryAt(list, mid);
        if (candidate->id == id) {
            if (entry)
                *entry = candidate;
            return mid;
        }
        if (candidate->id < id)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    if (entry)
        *entry = nullptr;
    return ~lo;
}

// Returns false for an id already present, leaving the old entry as it was, and for a full list.
// Name and number are copied; either may be null or empty.
bool py_index_add(SearchTree *tree, int id, const char16_t *name, const char16_t *number)
{
    const int index = py_index_find(&tree->main, id, nullptr);
    if (index >= 0)
        return false;
    // A full list refuses the add as a whole, so no bucket holds an entry the main list lacks.
    if (tree->main.count >= kArrayMaxValues)
        return false;
    auto *entry = new SearchData {};
    entry->id = id;
    const int nameLength = py_wstrlen(name);
    entry->name = new char16_t[nameLength + 1];
    for (int i = 0; i < nameLength; ++i) {
        if (name[i] != kDefaultSpace)
            entry->name[entry->nameLength++] = name[i];
    }
    entry->name[entry->nameLength] = 0;
    if (entry->nameLength > 0) {
        entry->readings = new CharReadings[entry->nameLength];
        // One behind the current stamp marks the uninitialised readings as stale, so they are
        // filled before being read.
        entry->readingsStamp = g_polyphoneStamp - 1;
    }
    // Spelled once, here: a build on a worker pays for it instead of the first keystrokes.
    refreshEntry(entry);
    const int numberLength = py_wstrlen(number);
    if (numberLength > 0) {
        entry->number = copyText(number, numberLength);
        entry->numberLength = numberLength;
        markPairs(entry->number, entry->numberPairs);
    }
    // The position found at the top still holds, because nothing in between touches the main list.
    tree->main.insertAt(&tree->main, ~index, reinterpret_cast<ArrayValue>(entry));
    py_index_fill_buckets(tree, entry);
    return true;
}

void py_index_remove(SearchTree *tree, int id)
{
    SearchData *entry = nullptr;
    const int index = py_index_find(&tree->main, id, &entry);
    if (index < 0)
        return;
    // An entry does not record its buckets, so each one is searched. This has to come before the
    // entry is freed, because the binary searches read ids through the stored pointers.
    for (Array &bucket : tree->buckets) {
        const int at = py_index_find(&bucket, id, nullptr);
        if (at >= 0)
            bucket.removeAt(&bucket, at);
    }
    tree->main.removeAt(&tree->main, index);
    freeEntry(entry);
}

// Replaces the map with a copy; null or an empty map removes it. Unit 0 stands for a, unit 1 for b
// and so on. The buckets are keyed by letters and need no rebuild.
void py_set_key_map(SearchTree *tree, const char16_t *map)
{
    delete[] tree->keyMap;
    tree->keyMap = nullptr;
    const int length = py_wstrlen(map);
    if (length == 0)
        return;
    // Always 26 units, so a short map cannot be read past its end: unmapped letters stay themselves.
    tree->keyMap = new char16_t[27];
    for (int i = 0; i < 26; ++i)
        tree->keyMap[i] = i < length ? map[i] : char16_t(u'a' + i);
    tree->keyMap[26] = 0;
}

// Frees the entries through the main list, which owns them; the buckets hold the same pointers and
// give up just their storage. The tree is left empty and ready for new entries.
void py_index_release(SearchTree *tree)
{
    for (int i = 0; i < tree->main.count; ++i)
        freeEntry(entryAt(&tree->main, i));
    IntBlockArrayFree(&tree->main);
    for (Array &bucket : tree->buckets)
        IntBlockArrayFree(&bucket);
    IntBlockArrayFree(&tree->matchPath);
    freeEntry(tree->query);
    tree->query = nullptr;
    delete[] tree->keyMap;
    tree->keyMap = nullptr;
}

// Also drops the node pool and match buffers that other trees use, which those trees rebuild at
// their next match.
void py_index_free(SearchTree *tree)
{
    py_index_release(tree);
    freeNodePool();
}

// --- Matching ------------------------------------------------------------------------------------

namespace {

// The readings of every character of the entry's name. Index entries keep theirs (taken again after the
// polyphone table changed); a passing entry (a query, a caller's own) gets the shared buffer.
const CharReadings *nameReadings(const SearchData *entry)
{
    const int n = entry->nameLength;
    auto fill = [&](CharReadings *out) {
        for (int i = 0; i < n; ++i)
            out[i] = py_char_info(entry->name[i]);
    };
    if (entry->readings) {
        if (entry->readingsStamp != g_polyphoneStamp)
            refreshEntry(const_cast<SearchData *>(entry));
        return entry->readings;
    }
    // The shared buffer only grows here, and its contents last until the next entry without its
    // own readings is passed in.
    if (int(g_nameReadings.size()) < n)
        g_nameReadings.resize(n);
    fill(g_nameReadings.data());
    return g_nameReadings.data();
}

} // namespace

// Returns node number `number` from the pool, adding blocks as needed, or null when there is no
// room. Node 300 lies in block 2, slot 48, as 300 = 2*126 + 48. Blocks don't move, so prev links
// stay valid while the pool grows, but the next match reuses the nodes from 0.
MatchNode *py_node_alloc(int number)
{
    if (!g_nodeBlocksInit) {
        IntBlockArrayInit(&g_nodeBlocks);
        g_nodeBlocksInit = true;
    }
    if (number < 0)
        return nullptr;
    while (number >= g_nodeCapacity) {
        if (g_nodeBlocks.count >= kArrayMaxBlocks)
            return nullptr;
        auto *block = new (std::nothrow) MatchNode[kNodesPerBlock];
        if (!block)
            return nullptr;
        const int before = g_nodeBlocks.count;
        g_nodeBlocks.push(&g_nodeBlocks, reinterpret_cast<ArrayValue>(block));
        if (g_nodeBlocks.count == before) {
            delete[] block;
            return nullptr;
        }
        g_nodeCapacity += kNodesPerBlock;
    }
    auto *block = reinterpret_cast<MatchNode *>(IntBlockArrayGet(&g_nodeBlocks, number / kNodesPerBlock));
    return &block[number % kNodesPerBlock];
}

// Returns -1 for no match, else start << 24, end << 16, 256 if the whole name is fully spelled and
// 1 if the match spans the whole name. For a name read "ni hao", "nih" gives 65536 + 1 = 65537,
// and "nihao" adds 256. With record set, the node codes are left in matchPath.
int py_match_name(SearchTree *tree, const SearchData *entry, const SearchData *query, bool record)
{
    const int n = entry->nameLength;
    const int m = query->nameLength;
    if (m < 1 || n < 1)
        return -1;
    const CharReadings *readings = nameReadings(entry);
    if (!ensureStack(4 * n))
        return -1;

    int nodes = 0;
    int top = 0;
    auto makeNode = [&](int code, int depth, MatchNode *prev) -> MatchNode * {
        MatchNode *node = py_node_alloc(nodes);
        if (!node)
            return nullptr;
        ++nodes;
        *node = MatchNode { code, depth, prev };
        return node;
    };
    // The stack grows when a character offers more passing readings than four slots per character
    // hold (three or more readings from the polyphone file can all pass).
    auto push = [&](int code, int depth, MatchNode *prev) {
        if (top == g_stackCapacity && !ensureStack(g_stackCapacity * 2))
            return;
        if (MatchNode *node = makeNode(code, depth, prev))
            g_stack[top++] = node;
    };

    const char16_t first = query->name[0];
    // Pushes the last character first, so the earliest possible start is on top of the stack and
    // is tried first.
    for (int i = n - 1; i >= 0; --i) {
        const int tries = std::max(readings[i].count, 1);
        for (int r = 0; r < tries; ++r) {
            if (py_syllable_char_match(tree, readings[i], r, 0, first)) {
                push(i * 64 + r * 8, 1, nullptr);
                // A one-unit query is done at the first node taken, so the first passing reading
                // of a character is enough.
                if (m == 1)
                    break;
            }
        }
    }

    MatchNode *last = nullptr;
    while (top > 0) {
        MatchNode *s = g_stack[top - 1];
        // Depth counts the query units used so far, so a node at depth m completes the match.
        if (s->depth == m) {
            last = s;
            break;
        }
        const char16_t q = query->name[s->depth];
        const bool queryHan = py_char_info(q).count > 0;
        const int ch = nodeChar(s->code);
        const int reading = nodeReading(s->code);
        const int letter = nodeLetter(s->code);
        MatchNode *continued = nullptr;
        // Tries the next letter of the same syllable. A Han character stands for a whole character
        // of the name, so it can't continue one.
        if (!queryHan && letter + 1 < 8 && py_syllable_char_match(tree, readings[ch], reading, letter + 1, q))
            continued = makeNode(ch * 64 + reading * 8 + letter + 1, s->depth + 1, s);
        // The continuation takes the place of its parent, and the nodes pushed below go on top of
        // it. Starting the next character is therefore tried before spelling out the current one.
        // The replaced or popped node stays in the pool for the prev links.
        if (continued)
            g_stack[top - 1] = continued;
        else
            --top;

        int j = ch + 1;
        // Lets a letter, digit or Han character pass over punctuation: for "李-明", the m of "lm" is
        // compared with 明. A typed punctuation mark does not skip, so it must match the very next
        // character.
        if (queryHan || isAsciiLetter(q) || isAsciiDigit(q)) {
            while (j < n && readings[j].count == 0 && !isAsciiLetter(readings[j].ch)
                && !isAsciiDigit(readings[j].ch))
                ++j;
        }
        if (j < n) {
            // Limited to eight because a node code has three bits for the reading.
            const int tries = std::min(std::max(readings[j].count, 1), 8);
            for (int k = 0; k < tries; ++k) {
                if (py_syllable_char_match(tree, readings[j], k, 0, q))
                    push(j * 64 + k * 8, s->depth + 1, s);
            }
        }
    }
    if (!last)
        return -1;

    if (record) {
        arrayClear(&tree->matchPath);
        for (const MatchNode *node = last; node; node = node->prev)
            tree->matchPath.push(&tree->matchPath, node->code);
    }
    const MatchNode *firstNode = last;
    while (firstNode->prev)
        firstNode = firstNode->prev;
    const int start = nodeChar(firstNode->code);
    const int end = nodeChar(last->code);
    const bool whole = start == 0 && end == n - 1;
    bool fully = true;
    int seen = -1;
    // Walks backwards, so the first node met for a character carries its last matched letter; seen
    // skips the earlier ones. For "ni" that is letter 1, and 1 + 1 equals the length 2, so the
    // syllable is complete. Characters without readings have nothing to complete.
    for (const MatchNode *node = last; node; node = node->prev) {
        const int c = nodeChar(node->code);
        if (c == seen)
            continue;
        seen = c;
        if (readings[c].count == 0)
            continue;
        const int syllable = readings[c].readings[nodeReading(node->code)];
        if (nodeLetter(node->code) + 1 != g_syllableLength[syllable]) {
            fully = false;
            break;
        }
    }
    return (std::min(start, 255) << 24) + (std::min(end, 255) << 16) + ((whole && fully) ? 256 : 0)
        + (whole ? 1 : 0);
}

// --- Ranking -------------------------------------------------------------------------------------

char16_t *py_build_sort_key(const SearchData *entry)
{
    const int n = std::min(entry->nameLength, kPinyinSortKeyChars);
    if (n == 0)
        return new char16_t[3] { 0xFFFF, 0xFFFF, 0 };
    auto *key = new char16_t[2 * n + 1];
    for (int i = 0; i < n; ++i) {
        const CharReadings info = py_char_info(entry->name[i]);
        if (info.count > 0) {
            key[2 * i] = char16_t(g_rank[info.readings[0]]);
            key[2 * i + 1] = info.ch;
        } else {
            key[2 * i] = 0xFFFF;
            key[2 * i + 1] = char16_t((info.ch & 0xFF) | 0xFF00);
        }
    }
    key[2 * n] = 0;
    return key;
}

// A negative result puts a first. Fully spelled whole names lead, then whole names, then the
// earlier start, then the later end, and the sort keys settle the rest.
int py_compare_items(SearchHit *a, SearchHit *b)
{
    if (a->fullySpelledWhole != b->fullySpelledWhole)
        return a->fullySpelledWhole ? -1 : 1;
    if (a->whole != b->whole)
        return a->whole ? -1 : 1;
    if (a->start != b->start)
        return a->start < b->start ? -1 : 1;
    if (a->end != b->end)
        return a->end > b->end ? -1 : 1;
    // A missing key is built on first need and kept in the hit, so the parameters are not const
    // and the owner of the hits has to free such keys.
    if (!a->sortKey)
        a->sortKey = py_build_sort_key(a->entry);
    if (!b->sortKey)
        b->sortKey = py_build_sort_key(b->entry);
    return py_wstrcmp(a->sortKey, b->sortKey);
}

// --- Substring search ----------------------------------------------------------------------------

namespace {

// Records for each position the length of the longest proper prefix that also ends there: "1213"
// gives 0, 0, 1, 0. The pattern must have between 1 and kPinyinMaxPattern units.
void kmpPrepare(const char16_t *pattern, int m)
{
    g_failure[0] = 0;
    for (int i = 1, k = 0; i < m; ++i) {
        while (k > 0 && pattern[i] != pattern[k])
            k = g_failure[k - 1];
        if (pattern[i] == pattern[k])
            ++k;
        g_failure[i] = k;
    }
}

// The first occurrence of a prepared pattern of 1 to 128 units.
bool kmpSearch(const char16_t *text, const char16_t *pattern, int m, Array *positions)
{
    // The text index never goes back. In "121213" the pattern "1213" fails at index 3 with k = 3,
    // falls back to k = 1, goes on matching and ends at index 5, which reports positions 2 to 5.
    for (int i = 0, k = 0; text[i]; ++i) {
        while (k > 0 && text[i] != pattern[k])
            k = g_failure[k - 1];
        if (text[i] == pattern[k])
            ++k;
        if (k == m) {
            if (positions) {
                for (int p = i - m + 1; p <= i; ++p)
                    positions->push(positions, p);
            }
            return true;
        }
    }
    return false;
}

} // namespace

// Returns 1 for a hit and appends its positions without clearing the list. An empty text never
// matches, not even an empty pattern; an empty pattern in other text matches with no positions.
int py_kmp_find(const char16_t *text, const char16_t *pattern, Array *positions)
{
    if (!text || !*text)
        return 0;
    const int m = py_wstrlen(pattern);
    if (m == 0)
        return 1;
    // The failure table has room for 128 units; a longer pattern is refused rather than overrun it.
    if (m > kPinyinMaxPattern)
        return 0;
    kmpPrepare(pattern, m);
    return kmpSearch(text, pattern, m, positions) ? 1 : 0;
}

// --- Search --------------------------------------------------------------------------------------

int py_query_bucket(const SearchTree *tree, char16_t first)
{
    const CharReadings info = py_char_info(first);
    // One reading is enough for a Han character, because entries were filed under each of their
    // readings.
    if (info.count > 0)
        return letterBucket(kPinyinSyllables[info.readings[0]][0]);
    // Under a key map a digit may stand for several letters, so no single letter bucket would hold
    // all the candidates.
    if (isAsciiDigit(info.ch) && tree->keyMap)
        return kPinyinAllBucket;
    return plainBucket(info.ch);
}

namespace {

// One search: names matched among `names` (else the query's bucket), numbers among `numbers` (else every
// entry); name hits in rank order, number hits in id order.
void searchImpl(SearchTree *tree, const char16_t *query, const std::vector<SearchData *> *names,
    const std::vector<SearchData *> *numbers, std::vector<SearchData *> &nameHits,
    std::vector<SearchData *> &numberHits)
{
    nameHits.clear();
    numberHits.clear();
    // The old query is freed before the new text is read, so `query` must not point into it. The
    // new one stays in the tree for rendering.
    freeEntry(tree->query);
    tree->query = makeQuery(query);
    const SearchData *q = tree->query;
    // A query made up of spaces finds nothing, whereas a truly empty one goes on and lists the
    // names.
    if (py_wstrlen(query) > 0 && q->nameLength == 0)
        return;

    auto forEachOf = [](const std::vector<SearchData *> *chosen, const Array *list, auto visit) {
        if (chosen) {
            for (SearchData *entry : *chosen)
                visit(entry);
        } else {
            forEachEntry(list, visit);
        }
    };

    std::vector<SearchHit> hits;
    const Array *bucket
        = &tree->buckets[q->nameLength == 0 ? kPinyinAllBucket : py_query_bucket(tree, q->name[0])];
    forEachOf(names, bucket, [&](SearchData *entry) {
        if (q->nameLength == 0) {
            refreshEntry(entry);
            // The hit borrows the entry's key, so the refresh has to come first.
            hits.push_back(SearchHit { entry, 0, 0, 0, 0, entry->sortKey });
            return;
        }
        const int result = py_match_name(tree, entry, q, false);
        if (result < 0)
            return;
        // The match took the entry's readings afresh when they were stale, and its key with them.
        hits.push_back(SearchHit { entry, static_cast<unsigned char>((result >> 8) & 1),
            static_cast<unsigned char>(result & 1), (result >> 24) & 0xFF, (result >> 16) & 0xFF,
            entry->sortKey });
    });
    std::sort(
        hits.begin(), hits.end(), [](SearchHit &a, SearchHit &b) { return py_compare_items(&a, &b) < 0; });

    // Marks the name hits so that the number pass below leaves them out, and an entry is reported
    // in one list only.
    const unsigned mark = ++g_searchMark;
    nameHits.reserve(hits.size());
    for (SearchHit &hit : hits) {
        hit.entry->mark = mark;
        nameHits.push_back(hit.entry);
        // Frees just the keys built during sorting; the others belong to their entries.
        if (hit.sortKey != hit.entry->sortKey)
            delete[] hit.sortKey;
    }

    const std::vector<char16_t> pattern = numberPattern(tree, query);
    const int patternLength = int(pattern.size()) - 1;
    // Too long for the failure table: the name hits stand and no numbers are reported.
    if (patternLength > kPinyinMaxPattern)
        return;
    if (patternLength > 0)
        kmpPrepare(pattern.data(), patternLength);
    std::uint64_t wanted[2];
    markPairs(pattern.data(), wanted);
    forEachOf(numbers, &tree->buckets[kPinyinAllBucket], [&](SearchData *entry) {
        if (entry->mark == mark || !entry->number || entry->numberLength < patternLength)
            return;
        // Every pair of the pattern must occur in the number. "138" needs pairs 13 and 38, bits 14
        // and 41. The number 3813 has both and passes, so the real search must still confirm the
        // order. Patterns below two units want no pairs and pass everything.
        if ((entry->numberPairs[0] & wanted[0]) != wanted[0]
            || (entry->numberPairs[1] & wanted[1]) != wanted[1])
            return;
        if (patternLength == 0 || kmpSearch(entry->number, pattern.data(), patternLength, nullptr))
            numberHits.push_back(entry);
    });
    // The bucket is already in id order, while chosen candidates come in the caller's order.
    if (numbers)
        std::sort(numberHits.begin(), numberHits.end(),
            [](const SearchData *a, const SearchData *b) { return a->id < b->id; });
}

} // namespace

// Sets the query that rendering highlights without running a search.
void py_set_query(SearchTree *tree, const char16_t *query)
{
    freeEntry(tree->query);
    tree->query = makeQuery(query);
}

void py_search_entries(SearchTree *tree, const char16_t *query,
    const std::vector<SearchData *> *nameCandidates, const std::vector<SearchData *> *numberCandidates,
    std::vector<SearchData *> &nameHits, std::vector<SearchData *> &numberHits)
{
    searchImpl(tree, query, nameCandidates, numberCandidates, nameHits, numberHits);
}

// Appends ids to the result lists without clearing them; a null list is skipped. The candidates
// are entry pointers, not ids.
void py_search(
    SearchTree *tree, const char16_t *query, const Array *candidates, Array *nameHits, Array *numberHits)
{
    std::vector<SearchData *> list;
    if (candidates) {
        list.reserve(size_t(candidates->count));
        forEachEntry(candidates, [&](SearchData *entry) { list.push_back(entry); });
    }
    // Candidates restrict the names only; the numbers are sought over every entry.
    std::vector<SearchData *> names, numbers;
    searchImpl(tree, query, candidates ? &list : nullptr, nullptr, names, numbers);
    for (SearchData *entry : names) {
        if (nameHits)
            nameHits->push(nameHits, entry->id);
    }
    for (SearchData *entry : numbers) {
        if (numberHits)
            numberHits->push(numberHits, entry->id);
    }
}

// --- Rendering -----------------------------------------------------------------------------------

namespace {

// Whether the common reading takes the same keys at the letters (bits) the query matched in another
// reading, and ends where that one ends when the query spelled it out. A name then shows its common
// reading: 娜 found by the n of nuo still reads Na; typed "nuo" it reads Nuo.
bool spellsTheSame(const SearchTree *tree, int common, int matched, unsigned letters)
{
    computeRank();
    const char *a = kPinyinSyllables[common];
    const char *b = kPinyinSyllables[matched];
    const int lengthA = g_syllableLength[common];
    const int lengthB = g_syllableLength[matched];
    for (int k = 0; k < lengthB; ++k) {
        if (!(letters & (1u << k)))
            continue;
        // With n alone matched, nuo and na agree at letter 0 and the common reading is kept. With
        // "nuo" typed and no key map, u differs from a at letter 1.
        if (k >= lengthA || !py_key_equal(tree, char16_t(a[k]), char16_t(b[k])))
            return false;
        // Keeps a fully typed reading from being shown as a longer one. With "xia" typed and a
        // common reading "xian", the letters agree, but the lengths 3 and 4 differ.
        if (k + 1 == lengthB && lengthA != lengthB)
            return false;
    }
    return true;
}

} // namespace

// Writes the name as capitalised syllables and lists the matched letters in the text, with the
// name character of each at the same place in the other list. A name read "ni hao" becomes
// "NiHao", and "nih" gives letters 0, 1, 2 and characters 0, 0, 1. The text needs room for
// kPinyinRenderUnits units, and an unknown id returns 0 with empty text.
int py_render_name_match(
    SearchTree *tree, int id, char16_t *text, Array *letterPositions, Array *charPositions)
{
    arrayClear(letterPositions);
    arrayClear(charPositions);
    text[0] = 0;
    SearchData *entry = nullptr;
    if (py_index_find(&tree->main, id, &entry) < 0)
        return 0;
    // Cleared here because a failed match records nothing and would leave the path of an earlier
    // entry.
    arrayClear(&tree->matchPath);
    if (tree->query && tree->query->nameLength > 0)
        py_match_name(tree, entry, tree->query, true);

    // The path runs from the last node back to the first: read it from its end.
    int next = tree->matchPath.count - 1;
    constexpr int limit = kPinyinRenderUnits - 1;
    int i = 0;
    for (int j = 0; j < entry->nameLength && i < limit; ++j) {
        const CharReadings info = py_char_info(entry->name[j]);
        if (info.count == 0) {
            // A surrogate pair goes whole or not at all, so the cut never leaves half a character.
            if (info.ch >= 0xD800 && info.ch <= 0xDBFF && i + 1 >= limit)
                break;
            const int code = int(IntBlockArrayGet(&tree->matchPath, next));
            // A character the match skipped has no node of its own, so next stays put for a later
            // one.
            if (next >= 0 && nodeChar(code) == j && nodeReading(code) == 0) {
                letterPositions->push(letterPositions, i);
                charPositions->push(charPositions, j);
                --next;
            }
            text[i++] = info.ch;
            continue;
        }
        int shown = 0;
        unsigned spelled = 0; // the letters of the shown reading that the query matched
        // Takes all path nodes of this character, which sit next to each other. Their positions
        // assume the syllable starts at i, so they are worked out before the text is written.
        while (next >= 0) {
            const int code = int(IntBlockArrayGet(&tree->matchPath, next));
            if (nodeChar(code) != j)
                break;
            --next;
            // The reading indexes info.readings further down, so one beyond the count must not get
            // through.
            if (nodeReading(code) >= info.count)
                continue;
            if (i + nodeLetter(code) < limit) {
                letterPositions->push(letterPositions, i + nodeLetter(code));
                charPositions->push(charPositions, j);
            }
            if (nodeReading(code) != shown)
                spelled = 0;
            shown = nodeReading(code);
            spelled |= 1u << nodeLetter(code);
        }
        // The positions already stored remain right after this switch, since a common reading too
        // short to hold a matched letter is refused.
        if (shown != 0 && spellsTheSame(tree, info.readings[0], info.readings[shown], spelled))
            shown = 0;
        const char *syllable = kPinyinSyllables[info.readings[shown]];
        for (int k = 0; syllable[k] && i < limit; ++k) {
            char c = syllable[k];
            if (k == 0 && c >= 'a' && c <= 'z')
                c = char(c - 32);
            text[i++] = char16_t(c);
        }
    }
    text[i] = 0;
    return 1;
}

// Copies the number, cut to the buffer, and lists where the query occurs in it. Searching the cut
// copy keeps the positions within what is shown. An entry without a number gives an empty text and
// still returns 1; an unknown id returns 0.
int py_render_number_match(SearchTree *tree, int id, char16_t *number, Array *positions)
{
    arrayClear(positions);
    number[0] = 0;
    SearchData *entry = nullptr;
    if (py_index_find(&tree->main, id, &entry) < 0)
        return 0;
    const int length = std::min(py_wstrlen(entry->number), kPinyinRenderUnits - 1);
    if (length > 0)
        std::memcpy(number, entry->number, sizeof(char16_t) * length);
    number[length] = 0;
    if (tree->query) {
        const std::vector<char16_t> pattern = numberPattern(tree, tree->query->name);
        py_kmp_find(number, pattern.data(), positions);
    }
    return 1;
}
