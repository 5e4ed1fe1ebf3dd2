#pragma once

#include "core/CallGroupingSource.h"

// Reads the call history ("CALLREC") through the database queue and knows no friends.
class CallRecordGroupingSource : public CallGroupingSource
{
public:
    // The call type of a free call; a missed one was never connected (no seconds).
    static constexpr int kFreeCallType = 6204;

    qint64 getLastTick(int groupId) override;
    bool getLastCallSec() override;
    QStringList friendNumbersFor(const QString &number) override;
};
