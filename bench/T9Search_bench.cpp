// T9 search over the generated address book (10,000 persons with Chinese names, two numbers each: 20,000
// index entries, polyphones included through the generated polyphone file). A typing session spells, key by
// key, the full pinyin, the initials and the mobile number of 300 persons; every keystroke is one query
// of the dial screen (narrowed to the previous hits where it can be). The same keystrokes then run through
// a naive full scan that spells every name on the keypad anew. Goals: median per keystroke at most 1 ms,
// at least 20 times faster than the naive scan.
#include <QElapsedTimer>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "AddressBookVdir.h"
#include "contacts/ContactInfo.h"
#include "contacts/ContactsList.h"
#include "dialer/PinyinEngine.h"
#include "dialer/T9SearchManager.h"

namespace {

constexpr int kSessions = 300;
constexpr int kMaxKeys = 10;
const char *const kKeypad = "22233344455566677778889999";

struct Person
{
    QString name;
    QStringList numbers;
};

char keyOf(char letter)
{
    return letter >= 'a' && letter <= 'z' ? kKeypad[letter - 'a'] : letter;
}

// The keypad digits of a name: every reading of the first character spelled out (or only its initial).
QString spell(const QString &name, bool initials)
{
    QString digits;
    for (const QChar c : name) {
        const CharReadings info = py_char_info(c.unicode());
        if (info.count == 0) {
            if (c.isLetterOrNumber())
                digits += QChar(keyOf(char(c.toLower().toLatin1())));
            continue;
        }
        const char *syllable = kPinyinSyllables[info.readings[0]];
        for (int i = 0; syllable[i] && (!initials || i == 0); ++i)
            digits += QChar(keyOf(syllable[i]));
    }
    return digits;
}

// What a first implementation would do: spell every name of every person on the keypad for each
// keystroke and look for the digits at the start of the spelling, of the initials, or in a number.
int naiveSearch(const std::vector<Person> &people, const QString &query)
{
    int hits = 0;
    for (const Person &p : people) {
        bool hit = spell(p.name, false).startsWith(query) || spell(p.name, true).startsWith(query);
        for (const QString &number : p.numbers)
            hit = hit || number.contains(query);
        hits += hit ? int(p.numbers.size()) : 0;
    }
    return hits;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void BM_T9SearchPerKeystroke(benchmark::State &state)
{
    const QString folder = benchvdir::generatedFolder();
    if (folder.isEmpty()) {
        state.SkipWithError("no generated folder");
        return;
    }
    benchvdir::useOwnHome();
    ContactsList list(benchvdir::openStore(folder));
    if (!list.waitForLoadAllDone(120000)) {
        state.SkipWithError("the load did not end");
        return;
    }
    T9SearchManager *manager = T9SearchManager::sharedInstance();
    manager->initT9SearchData();
    manager->t9Queue().sync([] {});

    std::vector<Person> people;
    for (const ContactInfoPtr &c : list.allContacts())
        people.push_back({ c->name(), c->numList() });
    int entries = 0;
    for (const Person &p : people)
        entries += int(p.numbers.size());

    // The keystroke sequences: full spelling, initials and mobile number of every 33rd person.
    std::vector<QString> sessions;
    for (int i = 0; i < kSessions && i * 33 < int(people.size()); ++i) {
        const Person &p = people[size_t(i) * 33];
        for (const QString &typed : { spell(p.name, false), spell(p.name, true), p.numbers.value(0) })
            if (!typed.isEmpty())
                sessions.push_back(typed.left(kMaxKeys));
    }

    std::vector<double> indexed, naive;
    long long results = 0;
    for (auto _ : state) {
        indexed.clear();
        naive.clear();
        QElapsedTimer timer;
        QList<T9SearchItemPtr> rows;
        for (const QString &typed : sessions) {
            for (qsizetype keys = 1; keys <= typed.size(); ++keys) {
                timer.start();
                manager->getSearchResult(typed.left(keys), rows);
                indexed.push_back(double(timer.nsecsElapsed()) / 1000.0);
                results += rows.size();
            }
        }
        // The naive scan over every 10th keystroke: the same mix of queries at a tenth of the time.
        int k = 0;
        for (const QString &typed : sessions) {
            for (qsizetype keys = 1; keys <= typed.size(); ++keys) {
                if (k++ % 10)
                    continue;
                timer.start();
                results += naiveSearch(people, typed.left(keys));
                naive.push_back(double(timer.nsecsElapsed()) / 1000.0);
            }
        }
    }
    benchmark::DoNotOptimize(results);
    const double indexedMedian = median(indexed);
    const double naiveMedian = median(naive);
    state.counters["entries"] = entries;
    state.counters["keystrokes"] = double(indexed.size());
    state.counters["median_us"] = indexedMedian;
    state.counters["p90_us"] = [&] {
        std::sort(indexed.begin(), indexed.end());
        return indexed.empty() ? 0.0 : indexed[indexed.size() * 9 / 10];
    }();
    state.counters["naive_median_us"] = naiveMedian;
    state.counters["speedup"] = indexedMedian > 0 ? naiveMedian / indexedMedian : 0;
}
BENCHMARK(BM_T9SearchPerKeystroke)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
