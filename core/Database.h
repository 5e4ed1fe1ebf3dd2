#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection. Every statement takes its values as bound parameters; SQL text is never
// assembled from values. Not thread-safe by itself: a DatabaseQueue gives it one thread.
class Database
{
public:
    using Row = QVariantList;
    // Called for each result row; answer false to stop reading.
    using RowHandler = std::function<bool(const Row &)>;

    explicit Database(const QString &path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    enum class OpenMode {
        Create, // create when missing; switch the file to WAL
        Existing, // only an existing database file; its journal mode is left as it is
    };
    // True when open and the file is a database. Opening an open connection does nothing.
    bool open(OpenMode mode = OpenMode::Create);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    const QString &path() const { return m_path; }

    // Runs one statement that returns no rows of interest; false on any error.
    bool executeUpdate(const QString &sql, const QVariantList &args = {});
    // Runs one query, handing each row to onRow; false on any error (rows read before it stay read).
    bool executeQuery(const QString &sql, const QVariantList &args, const RowHandler &onRow);
    // The first column of the first row, or an invalid QVariant when there is none.
    QVariant queryValue(const QString &sql, const QVariantList &args = {});

    bool beginTransaction();
    bool commit();
    bool rollback();
    bool inTransaction() const;

    qint64 lastInsertRowId() const;
    int changes() const;
    QString lastErrorMessage() const { return m_lastError; }

    bool tableExists(const QString &table);
    QStringList columnNames(const QString &table);
    // "ok" from SQLite's own consistency check.
    bool integrityOk();
    // Copies the whole database, consistently, into a new file at `path` (SQLite's online backup).
    bool backupTo(const QString &path);

private:
    sqlite3_stmt *prepare(const QString &sql);
    bool bind(sqlite3_stmt *stmt, const QVariantList &args);
    void release(sqlite3_stmt *stmt);
    void recordError(const QString &context);
    void finalizeAll();

    QString m_path;
    sqlite3 *m_db = nullptr;
    QString m_lastError;
    // Prepared statements by SQL text, reused across calls; bounded so odd SQL cannot grow it.
    QHash<QString, sqlite3_stmt *> m_cache;
};
