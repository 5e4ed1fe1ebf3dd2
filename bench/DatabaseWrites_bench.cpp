// Inserting and reading back call records through the serial database queue.
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "core/DatabaseQueue.h"
#include "core/DatabaseSchema.h"

namespace {

constexpr int kRecords = 10000;
// The eight placeholders are bound by position, so record() must list its values in this column
// order.
const QString kInsert = QStringLiteral("INSERT INTO CALLREC (PHONE, IPDIAL, TICK, SECONDS, CALLTYPE, NAME, "
                                       "GROUPID, MESSAGEID) VALUES (?,?,?,?,?,?,?,?)");

// The values depend on i alone, so both benchmarks write the same rows. For i = 301: PHONE
// 13900000301, TICK 1700000301, SECONDS 1, NAME ending in 1, GROUPID 100; three neighbouring
// records share a GROUPID.
QVariantList record(int i)
{
    return { QStringLiteral("139%1").arg(i, 8, 10, QChar(u'0')), QString(), 1700000000 + i, i % 300, 6204,
        QStringLiteral("联系人%1").arg(i % 50), i / 3, QString() };
}

qint64 readBack(DatabaseQueue &queue)
{
    // The sum uses values from every row visited, so the reads have a result to hand to
    // DoNotOptimize. Ten thousand ticks near 1.7e9 add up to about 1.7e13, which needs the 64-bit
    // type.
    qint64 sum = 0;
    queue.inDatabase([&](Database &db) {
        db.executeQuery(QStringLiteral("SELECT PHONE, TICK, GROUPID FROM CALLREC ORDER BY TICK DESC"), {},
            [&](const Database::Row &row) {
                sum += row.value(1).toLongLong() + row.value(0).toString().size();
                return true;
            });
    });
    return sum;
}

// One block per record, as the table-access classes write a call at the end of each call.
void BM_InsertOneBlockPerRecordThenReadBack(benchmark::State &state)
{
    for (auto _ : state) {
        // A new directory for each iteration gives an empty table. It is declared before the queue
        // so that the queue is destroyed first, while its file's directory still exists. Creating
        // both is part of the measured time.
        QTemporaryDir dir;
        DatabaseQueue queue(dir.filePath(QStringLiteral("bench.sqlite")));
        queue.inDatabase([](Database &db) { db.executeUpdate(DatabaseSchema::kCallRec); });
        for (int i = 0; i < kRecords; ++i)
            queue.inDatabase([i](Database &db) { db.executeUpdate(kInsert, record(i)); });
        benchmark::DoNotOptimize(readBack(queue));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_InsertOneBlockPerRecordThenReadBack)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// All records in one transaction, as an import or a migration would write them.
void BM_InsertInOneTransactionThenReadBack(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        DatabaseQueue queue(dir.filePath(QStringLiteral("bench.sqlite")));
        queue.inDatabase([](Database &db) { db.executeUpdate(DatabaseSchema::kCallRec); });
        queue.inTransaction([](Database &db) {
            for (int i = 0; i < kRecords; ++i)
                db.executeUpdate(kInsert, record(i));
            return true;
        });
        benchmark::DoNotOptimize(readBack(queue));
    }
    // Counts records, not iterations, so the reported rate is in records per second, with the read
    // back included in the time.
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_InsertInOneTransactionThenReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
