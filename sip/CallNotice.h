#pragma once

// The in-call notice sounds by name ("ringback", "call_busy", "call_end", "no_answer", "no_connect",
// "no_online", "server_busy", …). Until the media layer's players exist the notices are only
// tracked, so the call-state mapping can be followed in logs and tests.
#include <string>
#include <vector>

void play_sound_in_call(const char *name);
void stop_sound_in_call(const char *name);
// The notice playing now (the ringback loops until stopped; the others count as playing until the
// next one starts); empty for none.
std::string sua_current_notice();
// Every notice started since the process began, in order.
std::vector<std::string> sua_notices_started();
