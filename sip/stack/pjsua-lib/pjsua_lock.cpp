/*
 * Puts one function-local static lock, built on first use, behind free functions.
 */
#include "sip/stack/pjsua-lib/pjsua_lock.h"

StackLock &pjsua_global_lock()
{
    static StackLock lock;
    return lock;
}

void pjsua_lock()
{
    pjsua_global_lock().lock();
}

void pjsua_unlock()
{
    pjsua_global_lock().unlock();
}
