#pragma once

#include <memory>

#include "core/DatabaseQueue.h"

// Base of every table-access class. The queue is fetched from DBManager at each call, so an object
// made before an account switch works on the new account's file afterwards.
class BaseDB
{
public:
    virtual ~BaseDB() = default;
    // Null before the first database switch.
    std::shared_ptr<DatabaseQueue> dbQueue() const;
    // Runs the block on the current queue; false when there is no queue or it cannot open.
    bool inDatabase(const DatabaseQueue::Block &block) const;
    bool inTransaction(const DatabaseQueue::TransactionBlock &block) const;
};
