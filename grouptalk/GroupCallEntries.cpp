/*
 * Creates the one shared table on first use.
 */
#include "grouptalk/GroupCallEntries.h"

GroupCallEntries &GroupCallEntries::instance()
{
    static GroupCallEntries entries;
    return entries;
}
