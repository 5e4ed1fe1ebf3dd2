/*
 * Holds the one hook table, built on the first call.
 */
#include "account/ProfileHooks.h"

ProfileHooks &ProfileHooks::instance()
{
    static ProfileHooks hooks;
    return hooks;
}
