// T9 search over the generated address book (10,000 persons with Chinese names, two numbers each: 20,000
// index entries, polyphones included through the generated polyphone file). A typing session spells, key by
// key, the full pinyin, the initials and the mobile number of 300 persons; every keystroke is one query
// of the dial screen (narrowed to the previous hits where it can be). The same keystrokes then run through
// a fair scan: every person's spellings made once beforehand, each keystroke a pass over all of them.
//
// The book is loaded and the index built again for each of several repetitions in one process, as the app
// does for every new snapshot of the book: every repetition must be as fast as the first (an index that
// grows with each build would not be). Goals: median per keystroke at most 100 µs in every repetition, at
// least 10 times faster than the fair scan. Beside it, what the dial screen asks of each number of its
// call history on every key, whether the book has it: the first question and a later one.
//
// Keystrokes are timed on the thread's own CPU clock: on a machine shared with other work a wall clock
// also counts the time the thread waited for a core, which says nothing about the search.
#include <QString>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AddressBookVdir.h"
#include "contacts/ContactsList.h"
#include "dialer/PinyinEngine.h"
#include "dialer/T9SearchManager.h"
#include "models/ContactInfo.h"

namespace {

constexpr int kSessions = 300;
constexpr int kMaxKeys = 10;
constexpr int kRepetitions = 5;
const char *const kKeypad = "22233344455566677778889999";

struct Person
{
    QString name;
    QStringList numbers;
};

// A person as the fair scan sees it: its spellings on the keypad, made once.
struct Spelled
{
    QString full;
    QString initials;
    QStringList numbers;
};

char keyOf(char letter)
{
    return letter >= 'a' && letter <= 'z' ? kKeypad[letter - 'a'] : letter;
}

// The keypad digits of a name: every character's first reading spelled out (or only its initial).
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

// One keystroke of the fair scan: the digits at the start of a spelling or anywhere in a number.
int fairScan(const std::vector<Spelled> &people, const QString &query)
{
    int hits = 0;
    for (const Spelled &p : people) {
        bool hit = p.full.startsWith(query) || p.initials.startsWith(query);
        for (const QString &number : p.numbers)
            hit = hit || number.contains(query);
        hits += hit ? int(p.numbers.size()) : 0;
    }
    return hits;
}

// The calling thread's CPU time in microseconds.
double threadMicros()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double percentile90(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() * 9 / 10];
}

void BM_T9SearchPerKeystroke(benchmark::State &state)
{
    const QString folder = benchvdir::generatedFolder();
    if (folder.isEmpty()) {
        state.SkipWithError("no generated folder");
        return;
    }
    benchvdir::useOwnHome();
    T9SearchManager *manager = T9SearchManager::sharedInstance();

    std::vector<double> all, fair, repetitionMedians, speedups, existence, existenceAgain;
    // By the number of keys typed: 1, 2, 3, and 4 or more.
    std::vector<double> byKeys[4];
    std::vector<Spelled> spelled;
    std::vector<QString> sessions;
    int entries = 0;
    long long results = 0;
    for (auto _ : state) {
        for (int repetition = 0; repetition < kRepetitions; ++repetition) {
            // A new snapshot of the book each time, indexed again, as after every re-read in the app.
            auto list = std::make_unique<ContactsList>(benchvdir::openStore(folder));
            if (!list->waitForLoadAllDone(120000)) {
                state.SkipWithError("the load did not end");
                return;
            }
            manager->initT9SearchData();
            manager->t9Queue().sync([] {});

            if (sessions.empty()) {
                std::vector<Person> people;
                for (const ContactInfoPtr &c : list->allContacts())
                    people.push_back({ c->name(), c->numList() });
                for (const Person &p : people) {
                    entries += int(p.numbers.size());
                    spelled.push_back({ spell(p.name, false), spell(p.name, true), p.numbers });
                }
                // The keystroke sequences: full spelling, initials and mobile number of every 33rd person.
                for (int i = 0; i < kSessions && i * 33 < int(people.size()); ++i) {
                    const Person &p = people[size_t(i) * 33];
                    for (const QString &typed :
                        { spell(p.name, false), spell(p.name, true), p.numbers.value(0) })
                        if (!typed.isEmpty())
                            sessions.push_back(typed.left(kMaxKeys));
                }
            }

            std::vector<double> indexed;
            QList<T9SearchItemPtr> rows;
            for (const QString &typed : sessions) {
                for (qsizetype keys = 1; keys <= typed.size(); ++keys) {
                    const QString query = typed.left(keys);
                    const double start = threadMicros();
                    manager->getSearchResult(query, rows);
                    indexed.push_back(threadMicros() - start);
                    byKeys[std::min<qsizetype>(keys, 4) - 1].push_back(indexed.back());
                    results += rows.size();
                }
            }
            // The dial screen asks, for each number of its call history that holds the typed digits,
            // whether the book has it: as many questions per key as such calls.
            // The first question of a number searches the book; later ones, until the book changes, do
            // not (the screen asks the history's numbers ahead, off the keys).
            for (std::vector<double> *times : { &existence, &existenceAgain }) {
                for (int i = 0; i < 100 && i < int(sessions.size()); ++i) {
                    const QString number
                        = i % 2 ? sessions[size_t(i)] : QStringLiteral("1%1").arg(7000000000LL + i * 7919);
                    const double start = threadMicros();
                    results += manager->isPhoneNumberExistInT9(number) ? 1 : 0;
                    times->push_back(threadMicros() - start);
                }
            }
            repetitionMedians.push_back(median(indexed));
            all.insert(all.end(), indexed.begin(), indexed.end());
            list.reset();

            // The fair scan over every 10th keystroke, right after: the same mix of queries at a tenth
            // of the time, under the same load of the machine.
            std::vector<double> scanned;
            int k = 0;
            for (const QString &typed : sessions) {
                for (qsizetype keys = 1; keys <= typed.size(); ++keys) {
                    if (k++ % 10)
                        continue;
                    const QString query = typed.left(keys);
                    const double start = threadMicros();
                    results += fairScan(spelled, query);
                    scanned.push_back(threadMicros() - start);
                }
            }
            speedups.push_back(median(scanned) / std::max(repetitionMedians.back(), 1e-9));
            fair.insert(fair.end(), scanned.begin(), scanned.end());
        }
    }
    benchmark::DoNotOptimize(results);
    const double indexedMedian = median(all);
    const double fairMedian = median(fair);
    state.counters["entries"] = entries;
    state.counters["keystrokes"] = double(all.size());
    state.counters["median_us"] = indexedMedian;
    state.counters["p90_us"] = percentile90(all);
    for (size_t i = 0; i < repetitionMedians.size(); ++i)
        state.counters["median_us_rep" + std::to_string(i + 1)] = repetitionMedians[i];
    if (!repetitionMedians.empty())
        state.counters["slowest_rep_vs_first"]
            = *std::max_element(repetitionMedians.begin(), repetitionMedians.end())
            / std::max(repetitionMedians.front(), 1e-9);
    for (int k = 0; k < 4; ++k)
        state.counters["median_us_key" + std::to_string(k + 1) + (k == 3 ? "+" : "")] = median(byKeys[k]);
    state.counters["fair_median_us"] = fairMedian;
    state.counters["number_in_book_first_median_us"] = median(existence);
    state.counters["number_in_book_again_median_us"] = median(existenceAgain);
    state.counters["speedup_vs_fair"] = indexedMedian > 0 ? fairMedian / indexedMedian : 0;
    if (!speedups.empty())
        state.counters["speedup_vs_fair_worst_rep"] = *std::min_element(speedups.begin(), speedups.end());
}
BENCHMARK(BM_T9SearchPerKeystroke)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
