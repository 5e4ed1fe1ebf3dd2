/*
 * Wraps one SQLite connection so that callers pass SQL text, QVariant arguments and a row callback
 * instead of handling statements. SQL goes through executeQuery, which prepares or reuses a
 * statement, binds, steps and releases it; updates, single values, transactions and schema checks
 * build on that. The connection and statement cache are shared without a lock, so calls on one
 * object must not overlap from several threads.
 */
#include "core/Database.h"

#include <QFile>
#include <QLoggingCategory>

#include <sqlite3.h>

namespace {

Q_LOGGING_CATEGORY(lcDb, "voxlin.db")

constexpr int kBusyTimeoutMs = 5000;
// Nothing is evicted once 64 texts are cached: a 65th distinct text is compiled and finalized on
// each use.
constexpr int kMaxCachedStatements = 64;

// The value is copied out with the type SQLite stored for this row, not the declared column type,
// so a row stays usable after the next step. NULL becomes an invalid QVariant.
QVariant columnValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
            sqlite3_column_bytes(stmt, column));
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, column));
        return QByteArray(data, sqlite3_column_bytes(stmt, column));
    }
    default:
        return QVariant();
    }
}

} // namespace

Database::Database(const QString &path)
    : m_path(path)
{
}

Database::~Database()
{
    close();
}

// An open connection returns true whatever mode is asked for. Create makes a missing file and
// requires WAL; Existing fails on a missing file and leaves the journal mode alone.
bool Database::open(OpenMode mode)
{
    if (m_db)
        return true;
    const bool create = mode == OpenMode::Create;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        recordError(QStringLiteral("open"));
        close();
        return false;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 1);
    if (!create) {
        // SQLite reads the header lazily; reading the schema tells a database from any other file.
        if (!queryValue(QStringLiteral("SELECT count(*) FROM sqlite_master")).isValid()) {
            close();
            return false;
        }
        return true;
    }
    // WAL lets readers of other connections (backups, tools) run beside our writer; with WAL,
    // NORMAL sync keeps the file consistent across crashes and saves an fsync per commit.
    if (queryValue(QStringLiteral("PRAGMA journal_mode=WAL")).toString().compare(u"wal", Qt::CaseInsensitive)
        != 0) {
        // Not a database, or a locked one: report it as not openable.
        close();
        return false;
    }
    executeUpdate(QStringLiteral("PRAGMA synchronous=NORMAL"));
    return true;
}

void Database::close()
{
    if (!m_db)
        return;
    // Statements must go before the connection, since sqlite3_close_v2 keeps it alive in the
    // background while any remain.
    finalizeAll();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void Database::finalizeAll()
{
    for (sqlite3_stmt *stmt : std::as_const(m_cache))
        sqlite3_finalize(stmt);
    m_cache.clear();
}

void Database::recordError(const QString &context)
{
    m_lastError = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no connection");
    qCDebug(lcDb).noquote() << context << m_path << m_lastError;
}

sqlite3_stmt *Database::prepare(const QString &sql)
{
    if (!m_db) {
        m_lastError = QStringLiteral("no connection");
        return nullptr;
    }
    auto cached = m_cache.constFind(sql);
    // A statement still stepping (a query run from inside another's row handler) gets a fresh copy.
    if (cached != m_cache.constEnd() && !sqlite3_stmt_busy(*cached))
        return *cached;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    // No tail pointer is taken, so only the first statement in the text is compiled; anything
    // after it is ignored.
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        recordError(QStringLiteral("prepare"));
        sqlite3_finalize(stmt);
        return nullptr;
    }
    if (cached == m_cache.constEnd() && m_cache.size() < kMaxCachedStatements)
        m_cache.insert(sql, stmt);
    return stmt;
}

void Database::release(sqlite3_stmt *stmt)
{
    // key() searches by value and gives an empty key for an uncached statement, hence the second
    // check on the pointer itself.
    auto cached = m_cache.constFind(m_cache.key(stmt));
    if (cached != m_cache.constEnd() && *cached == stmt) {
        // Resetting ends a query stopped early, which would otherwise stay busy and keep its read
        // lock.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    } else {
        sqlite3_finalize(stmt);
    }
}

bool Database::bind(sqlite3_stmt *stmt, const QVariantList &args)
{
    // SQLite treats an unbound parameter as NULL, so a wrong count is refused here rather than
    // stored silently.
    if (sqlite3_bind_parameter_count(stmt) != args.size()) {
        m_lastError = QStringLiteral("expected %1 parameters, got %2")
                          .arg(sqlite3_bind_parameter_count(stmt))
                          .arg(args.size());
        return false;
    }
    for (int i = 0; i < args.size(); ++i) {
        const QVariant &v = args.at(i);
        const int index = i + 1;
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            rc = sqlite3_bind_null(stmt, index);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Char:
            rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
            break;
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            // Values above the signed 64-bit maximum wrap: 18446744073709551615 is stored as -1.
            rc = sqlite3_bind_int64(stmt, index, qint64(v.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because the local array is gone before
            // the statement is stepped.
            rc = sqlite3_bind_blob64(
                stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // A null of another type becomes SQL NULL, but a null QString goes on as empty text.
            if (v.isNull() && v.typeId() != QMetaType::QString) {
                rc = sqlite3_bind_null(stmt, index);
                break;
            }
            const QByteArray text = v.toString().toUtf8();
            rc = sqlite3_bind_text64(
                stmt, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
        if (rc != SQLITE_OK) {
            recordError(QStringLiteral("bind"));
            return false;
        }
    }
    return true;
}

// Returns false on a prepare, bind or step failure; rows already handed to onRow before a failed
// step are not taken back. A handler that returns false stops the query early, which still counts
// as success.
bool Database::executeQuery(const QString &sql, const QVariantList &args, const RowHandler &onRow)
{
    sqlite3_stmt *stmt = prepare(sql);
    if (!stmt)
        return false;
    if (!bind(stmt, args)) {
        release(stmt);
        return false;
    }
    bool ok = true;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            recordError(QStringLiteral("step"));
            ok = false;
            break;
        }
        if (!onRow)
            continue;
        Row row;
        const int columns = sqlite3_column_count(stmt);
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(columnValue(stmt, c));
        if (!onRow(row))
            break;
    }
    release(stmt);
    return ok;
}

bool Database::executeUpdate(const QString &sql, const QVariantList &args)
{
    return executeQuery(sql, args, nullptr);
}

// An invalid result can mean no row, a failure or a stored NULL.
QVariant Database::queryValue(const QString &sql, const QVariantList &args)
{
    QVariant value;
    executeQuery(sql, args, [&](const Row &row) {
        value = row.value(0);
        return false;
    });
    return value;
}

// IMMEDIATE takes the write lock up front, so waiting for another writer, up to 5000 ms, happens
// here and not at the first write inside the transaction.
bool Database::beginTransaction()
{
    return executeUpdate(QStringLiteral("BEGIN IMMEDIATE"));
}

bool Database::commit()
{
    return executeUpdate(QStringLiteral("COMMIT"));
}

bool Database::rollback()
{
    return executeUpdate(QStringLiteral("ROLLBACK"));
}

// SQLite is asked instead of a flag being kept, so a rollback it makes by itself after an error is
// seen too.
bool Database::inTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

qint64 Database::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int Database::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

// The name is compared case-sensitively, unlike table names in SQL. Views do not count, and a
// failed query reads as no table.
bool Database::tableExists(const QString &table)
{
    return queryValue(
               QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?"), { table })
               .toInt()
        > 0;
}

QStringList Database::columnNames(const QString &table)
{
    QStringList names;
    // Table names cannot be bound; the pragma's table-valued form takes it as a parameter instead.
    executeQuery(QStringLiteral("SELECT name FROM pragma_table_info(?)"), { table }, [&](const Row &row) {
        names.append(row.value(0).toString());
        return true;
    });
    return names;
}

bool Database::integrityOk()
{
    return queryValue(QStringLiteral("PRAGMA integrity_check")).toString() == QLatin1String("ok");
}

// Replaces the content of a database already at the path. A failed copy may leave its file behind
// for the caller to remove, as copyDatabaseVerified does.
bool Database::backupTo(const QString &path)
{
    if (!m_db)
        return false;
    sqlite3 *target = nullptr;
    if (sqlite3_open_v2(
            QFile::encodeName(path).constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        m_lastError = QString::fromUtf8(sqlite3_errmsg(target));
        sqlite3_close_v2(target);
        return false;
    }
    sqlite3_backup *backup = sqlite3_backup_init(target, "main", m_db, "main");
    int rc = SQLITE_ERROR;
    if (backup) {
        // -1 asks for all remaining pages in one call, so anything but SQLITE_DONE is a failure,
        // not a partial step to continue.
        rc = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
    }
    if (rc != SQLITE_DONE)
        m_lastError = QString::fromUtf8(sqlite3_errmsg(target));
    sqlite3_close_v2(target);
    return rc == SQLITE_DONE;
}
