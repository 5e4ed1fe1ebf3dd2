#pragma once

// The stack's log: numbered levels (1 errors … 6 most verbose), an optional writer installed by the
// user agent, else the console. Every stack part logs through pj_log so one setting governs all.
#include "sip/stack/pjlib/pj_types.h"

using pj_log_func = void (*)(int level, const char *data, int len);

void pj_log_set_level(int level);
int pj_log_get_level();
// nullptr restores the console writer.
void pj_log_set_log_func(pj_log_func func);

// Writes one line "sender  text" when level is within the current level.
void pj_log(int level, const char *sender, const char *format, ...) __attribute__((format(printf, 3, 4)));
