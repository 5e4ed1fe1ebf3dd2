/*
 * Holds the one hook table, built on the first call.
 */
#include "contacts/ContactInfoHooks.h"

ContactInfoHooks &ContactInfoHooks::instance()
{
    static ContactInfoHooks hooks;
    return hooks;
}
