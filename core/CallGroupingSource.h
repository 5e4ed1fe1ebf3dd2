#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// What the call-record grouping needs to know about the call history and the friend list. The
// history lives in the per-user database, which the built-in source reads directly; the friend list
// belongs to a later subsystem, which installs a source of its own (usually derived from the
// built-in one) when it starts.
class CallGroupingSource
{
public:
    virtual ~CallGroupingSource() = default;

    // Unix seconds of the earliest stored record of the group; 0 when the group has none.
    virtual qint64 getLastTick(int groupId) = 0;
    // Whether the newest record of the whole history is a missed free call.
    virtual bool getLastCallSec() = 0;
    // The numbers of the friend whose numbers include `number` (both number forms and the number of
    // the friend's profile); empty when no friend has it.
    virtual QStringList friendNumbersFor(const QString &number) = 0;

    // The source in use: the installed one, else the built-in one.
    static std::shared_ptr<CallGroupingSource> instance();
    // Installs a source for the process; nullptr restores the built-in one.
    static void setInstance(std::shared_ptr<CallGroupingSource> source);
};
