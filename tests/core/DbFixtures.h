// Helpers for tests that work on real database files under the test's private home.
#pragma once

#include <QDir>
#include <QStringList>
#include <QVariantList>

#include "core/Database.h"

namespace dbtest {

// Runs statements on a database file the way an older build of the app would have left it
// (rollback journal, not WAL).
inline bool buildDatabase(
    const QString &path, const QStringList &statements, const QList<QPair<QString, QVariantList>> &rows = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    Database db(path);
    if (!db.open())
        return false;
    db.queryValue(QStringLiteral("PRAGMA journal_mode=DELETE"));
    for (const QString &sql : statements) {
        if (!db.executeUpdate(sql))
            return false;
    }
    for (const auto &row : rows) {
        if (!db.executeUpdate(row.first, row.second))
            return false;
    }
    return true;
}

inline QList<QVariantList> selectAll(const QString &path, const QString &sql, const QVariantList &args = {})
{
    QList<QVariantList> rows;
    Database db(path);
    if (!db.open(Database::OpenMode::Existing))
        return rows;
    db.executeQuery(sql, args, [&](const Database::Row &row) {
        rows.append(row);
        return true;
    });
    return rows;
}

inline QStringList tablesOf(const QString &path)
{
    QStringList names;
    for (const auto &row : selectAll(path,
             QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND "
                            "name NOT LIKE 'sqlite_%' ORDER BY name")))
        names.append(row.value(0).toString());
    return names;
}

inline QStringList columnsOf(const QString &path, const QString &table)
{
    Database db(path);
    return db.open(Database::OpenMode::Existing) ? db.columnNames(table) : QStringList();
}

} // namespace dbtest
