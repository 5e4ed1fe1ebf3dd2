#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

#include "core/Database.h"
#include "platform/Dispatch.h"

// One SQLite connection behind a serial queue of its own: every block runs on the queue's thread,
// one at a time, while its caller waits. Table-access classes hand their SQL to it in blocks.
//
// Each block first asks the connection to open; when it cannot, the connection is closed and the
// block does not run. After close() the queue runs no further blocks, so a holder of a replaced
// queue can never reopen (and recreate) a file that has since been moved away.
class DatabaseQueue
{
public:
    using Block = std::function<void(Database &)>;
    // Answer true to commit, false to roll back.
    using TransactionBlock = std::function<bool(Database &)>;

    // Opens (creating when missing) the database file on the queue's thread.
    explicit DatabaseQueue(const QString &path);
    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue &) = delete;
    DatabaseQueue &operator=(const DatabaseQueue &) = delete;

    const QString &path() const { return m_path; }

    // True when the block ran.
    bool inDatabase(const Block &block);
    // Runs the block inside one transaction; true when it ran and was committed. Called from inside
    // another transaction's block, it joins that transaction.
    bool inTransaction(const TransactionBlock &block);

    // Closes the connection for good (waits for the block running now).
    void close();
    bool isClosed() const { return m_closed; }

private:
    bool openOnQueue();

    QString m_path;
    Database m_db;
    std::atomic<bool> m_closed { false };
    platform::SerialQueue m_queue;
};
