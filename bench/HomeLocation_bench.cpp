// Home-location lookups of mobile numbers: through CallNumBL and the lookup's database queue, against a
// bare sqlite3 key probe on the same file and the same keys in the same run. The numbers are those of an
// address book's worth of rows (20,000), looked up again and again as painted hits and history rows do;
// both loops take them from a list made beforehand, so neither pays for making the text of a number.
// Targets: at most 3 µs per lookup and at most 1.5 times the bare probe.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <vector>

#include "dialer/CallNumBL.h"
#include "dialer/CallNumDB.h"
#include "dialer/CallNumHome.h"

namespace {

constexpr int kNumbers = 20000;

// Numbers spread over the mobile segments, so the probes do not all hit one page.
QString mobileNumber(int i)
{
    static const char *segments[] = { "138", "139", "186", "189", "150", "133", "158", "187" };
    return QString::fromLatin1(segments[i % 8])
        + QStringLiteral("%1").arg((i * 7919) % 100000000, 8, 10, QChar(u'0'));
}

const std::vector<QString> &numbers()
{
    static const std::vector<QString> list = [] {
        std::vector<QString> made;
        for (int i = 0; i < kNumbers; ++i)
            made.push_back(mobileNumber(i));
        return made;
    }();
    return list;
}

// The keys of the same numbers as the table holds them: the first seven digits.
const std::vector<int> &keys()
{
    static const std::vector<int> list = [] {
        std::vector<int> made;
        for (const QString &number : numbers())
            made.push_back(number.left(7).toInt());
        return made;
    }();
    return list;
}

struct Lookup
{
    QTemporaryDir home;
    std::unique_ptr<CallNumHome> callNumHome;

    Lookup()
    {
        qputenv("VOXLIN_HOME", home.path().toUtf8());
        callNumHome = std::make_unique<CallNumHome>();
        for (int i = 0; i < 20000 && !callNumHome->callNumDB().isReady(); ++i)
            QThread::msleep(1);
    }
};

Lookup &lookup()
{
    static Lookup instance;
    return instance;
}

void BM_CallNumBL_MobileLocation(benchmark::State &state)
{
    if (!lookup().callNumHome->callNumDB().isReady()) {
        state.SkipWithError("the home-location database did not unpack");
        return;
    }
    const CallNumBL bl;
    const std::vector<QString> &list = numbers();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bl.phoneNumberAttributionTo(list[i]));
        i = i + 1 == list.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_CallNumBL_MobileLocation);

// The floor: one prepared statement on a connection set up as the lookup's own, one key probe, one
// column read as the library hands it out, no queue, no rules and no text objects.
void BM_BareSqliteKeyProbe(benchmark::State &state)
{
    lookup();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(
            QFile::encodeName(CallNumDB::databasePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        state.SkipWithError("cannot open the home-location database");
        sqlite3_close(db);
        return;
    }
    sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT location FROM mob_location where _id=?", -1, &stmt, nullptr);
    const std::vector<int> &list = keys();
    size_t i = 0;
    for (auto _ : state) {
        sqlite3_bind_int(stmt, 1, list[i]);
        const unsigned char *location = nullptr;
        int bytes = 0;
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            location = sqlite3_column_text(stmt, 0);
            bytes = sqlite3_column_bytes(stmt, 0);
        }
        benchmark::DoNotOptimize(location);
        benchmark::DoNotOptimize(bytes);
        sqlite3_reset(stmt);
        i = i + 1 == list.size() ? 0 : i + 1;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
BENCHMARK(BM_BareSqliteKeyProbe);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
