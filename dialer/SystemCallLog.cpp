/*
 * The constructor puts the object into its CurrentInstanceSlots slot, the destructor takes it out,
 * and current() reads the slot.
 */
#include "dialer/SystemCallLog.h"

#include "core/CurrentInstanceSlots.h"

using Slot = CurrentInstanceSlots::Slot;

SystemCallLog::SystemCallLog()
{
    CurrentInstanceSlots::set(Slot::SystemCallLog, this);
}

SystemCallLog::~SystemCallLog()
{
    CurrentInstanceSlots::clear(Slot::SystemCallLog, this);
}

SystemCallLog *SystemCallLog::current()
{
    return CurrentInstanceSlots::current<SystemCallLog>(Slot::SystemCallLog);
}
