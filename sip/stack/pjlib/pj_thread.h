#pragma once

// Thread registration: the stack only accepts calls from threads it knows. The thread that creates the
// stack and the endpoint's worker register themselves; any other thread registers once before it
// calls in (the wrapper's threadCheck).
#include "sip/stack/pjlib/pj_types.h"

// A descriptor the caller keeps alive for the life of the thread, as the stack has always asked.
using pj_thread_desc = long[64];

pj_status_t pj_thread_register(const char *name, pj_thread_desc desc);
bool pj_thread_is_registered();
// The registered name of the calling thread, empty when it is not registered.
const char *pj_thread_this_name();
