/*
 * Runs blocks of database work on one serial queue that owns the connection and reports back
 * whether they ran or committed. The constructor opens the file there, and each later block goes
 * through openOnQueue(), which reopens when needed but refuses once close() has set m_closed.
 */
#include "core/DatabaseQueue.h"

#include <QFileInfo>

DatabaseQueue::DatabaseQueue(const QString &path)
    : m_path(path)
    , m_db(path)
    , m_queue(QStringLiteral("db:") + QFileInfo(path).fileName())
{
    m_queue.sync([this] { m_db.open(); });
}

DatabaseQueue::~DatabaseQueue()
{
    close();
}

bool DatabaseQueue::openOnQueue()
{
    if (m_closed)
        return false;
    if (m_db.open())
        return true;
    m_db.close();
    return false;
}

bool DatabaseQueue::inDatabase(const Block &block)
{
    bool ran = false;
    m_queue.sync([&] {
        if (!openOnQueue())
            return;
        block(m_db);
        ran = true;
    });
    return ran;
}

bool DatabaseQueue::inTransaction(const TransactionBlock &block)
{
    bool committed = false;
    m_queue.sync([&] {
        if (!openOnQueue())
            return;
        // A nested call starts no transaction of its own: the outer block decides the commit, so
        // it must pass on a false answer from here to get a rollback.
        if (m_db.inTransaction()) {
            committed = block(m_db);
            return;
        }
        if (!m_db.beginTransaction())
            return;
        if (block(m_db))
            committed = m_db.commit();
        if (!committed)
            m_db.rollback();
    });
    return committed;
}

void DatabaseQueue::close()
{
    m_queue.sync([this] {
        m_closed = true;
        m_db.close();
    });
}
