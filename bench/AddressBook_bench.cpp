// Reading the address book from its vCard folder: 10,000 persons, 20,000 numbers. Each iteration opens
// a new store, as the app does at start, so every card is read, parsed and sorted again.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

#include "AddressBookVdir.h"
#include "contacts/ContactsList.h"

namespace {

void BM_ParseVdirAllPeople(benchmark::State &state)
{
    const QString folder = benchvdir::generatedFolder();
    if (folder.isEmpty()) {
        state.SkipWithError("no generated folder");
        return;
    }
    qint64 numbers = 0;
    for (auto _ : state) {
        const auto store = benchvdir::openStore(folder);
        const QList<platform::AddressBookPerson> people = store->allPeople();
        numbers = 0;
        for (const platform::AddressBookPerson &person : people)
            numbers += person.phones.size();
        benchmark::DoNotOptimize(numbers);
    }
    state.counters["persons"] = benchvdir::kPersons;
    state.counters["numbers"] = double(numbers);
}
BENCHMARK(BM_ParseVdirAllPeople)->Unit(benchmark::kMillisecond);

// The cards again, this time read one by one by record id after the full read, as the basic reads of a
// load do.
void BM_ParseVdirThenReadEachPerson(benchmark::State &state)
{
    const QString folder = benchvdir::generatedFolder();
    if (folder.isEmpty()) {
        state.SkipWithError("no generated folder");
        return;
    }
    for (auto _ : state) {
        const auto store = benchvdir::openStore(folder);
        qint64 found = 0;
        for (const platform::AddressBookPerson &person : store->allPeople())
            found += store->personWithId(person.recordId).has_value();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ParseVdirThenReadEachPerson)->Unit(benchmark::kMillisecond);

// The same folder loaded into the in-memory address book as the app does at start: every card parsed,
// each person read into the book in name order and its numbers indexed, until the book says it is loaded
// (goal: at most twice the parse alone above). The follow-up passes (groups, cities) run after that
// point and are not timed.
void BM_LoadVdirIntoContactsList(benchmark::State &state)
{
    const QString folder = benchvdir::generatedFolder();
    if (folder.isEmpty()) {
        state.SkipWithError("no generated folder");
        return;
    }
    benchvdir::useOwnHome();
    int persons = 0;
    for (auto _ : state) {
        auto list = std::make_unique<ContactsList>(benchvdir::openStore(folder));
        if (!list->waitForLoadAllDone(120000)) {
            state.SkipWithError("the load did not end");
            return;
        }
        persons = list->count();
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["persons"] = persons;
}
BENCHMARK(BM_LoadVdirIntoContactsList)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
