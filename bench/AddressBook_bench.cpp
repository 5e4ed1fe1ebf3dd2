// Reading the address book from its vCard folder: 10,000 persons, 20,000 numbers. Each iteration opens
// a new store, as the app does at start, so every card is read, parsed and sorted again.
#include <benchmark/benchmark.h>

#include "AddressBookVdir.h"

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

// The in-memory book's load ("load into ContactsList") belongs next to these, on benchvdir::openStore
// and benchvdir::generatedFolder, so that both figures come from the same folder.

} // namespace
