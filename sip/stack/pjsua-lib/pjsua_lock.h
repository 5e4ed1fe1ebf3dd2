#pragma once

#include "sip/stack/pjlib/StackLock.h"

// The stack's one global recursive lock: every account and call operation, every stack callback and
// the app's SIP endpoint (its worker included) run under it. Callers nest it freely.
StackLock &pjsua_global_lock();
void pjsua_lock();
void pjsua_unlock();

// Holds the global lock for a scope.
class PjsuaLockGuard
{
public:
    PjsuaLockGuard() { pjsua_lock(); }
    ~PjsuaLockGuard() { pjsua_unlock(); }
    PjsuaLockGuard(const PjsuaLockGuard &) = delete;
    PjsuaLockGuard &operator=(const PjsuaLockGuard &) = delete;
};
