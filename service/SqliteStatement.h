/*
 * Runs one SQL statement: construct it, bind values in the order of its parameters, then call run
 * for a write or step until it returns false for rows. When preparing fails the statement stays
 * null, and step and run return false.
 */
#pragma once

#include <QString>

#include <sqlite3.h>

// One prepared statement with bound text values; finalised on scope exit.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement &bind(const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 ends with this call. Parameters
        // count from 1, hence the increment before use.
        sqlite3_bind_text(m_stmt, ++m_index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &bind(int value)
    {
        sqlite3_bind_int(m_stmt, ++m_index, value);
        return *this;
    }
    Statement &bind(qint64 value)
    {
        sqlite3_bind_int64(m_stmt, ++m_index, value);
        return *this;
    }
    bool step() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_ROW; }
    bool run()
    {
        if (!m_stmt)
            return false;
        const int rc = sqlite3_step(m_stmt);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    QString text(int column) const
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        // A NULL column gives an empty string that is not null.
        return p ? QString::fromUtf8(p) : QString(QLatin1String(""));
    }
    int integer(int column) const { return sqlite3_column_int(m_stmt, column); }
    qint64 integer64(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_index = 0;
};
