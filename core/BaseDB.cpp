/*
 * Forwards each block to the queue DBManager holds at that moment; the shared pointer keeps that
 * queue alive until the block has finished.
 */
#include "core/BaseDB.h"

#include "core/DBManager.h"

std::shared_ptr<DatabaseQueue> BaseDB::dbQueue() const
{
    return DBManager::dbManagerDefault()->dbQueue();
}

bool BaseDB::inDatabase(const DatabaseQueue::Block &block) const
{
    const auto queue = dbQueue();
    return queue && queue->inDatabase(block);
}

bool BaseDB::inTransaction(const DatabaseQueue::TransactionBlock &block) const
{
    const auto queue = dbQueue();
    return queue && queue->inTransaction(block);
}
