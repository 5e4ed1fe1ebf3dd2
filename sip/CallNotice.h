#pragma once

// The nine in-call notice sounds, each a WAV player connected to the sound device only (the peer
// never hears them): the looping ringback and eight one-shots ("call_busy", "call_end",
// "no_answer", "no_connect", "no_online", "server_busy", "wwan_network", "wwan_charge"). A
// one-shot is stopped when its file ends, or after 60 s if the end is never signalled.
#include <string>
#include <vector>

// At set-up: one player per sound found among the resources; a missing one stays silent.
void sua_create_notice_players();
void sua_destroy_notice_players();

// By name; unknown names do nothing. Starting a playing notice restarts it from the beginning.
void play_sound_in_call(const char *name);
void stop_sound_in_call(const char *name);
bool sua_is_one_shot_notice(const char *name);
bool sua_notice_is_playing(const char *name);
// The stack's player id of a notice, -1 when it has none.
int sua_notice_player_id(const char *name);

// The notice playing now (the ringback loops until stopped; the others count as playing until the
// next one starts); empty for none.
std::string sua_current_notice();
// Every notice started since the process began, in order.
std::vector<std::string> sua_notices_started();

// Where a sound resource lives: $VOXLIN_SOUNDS_DIR, the "sounds" folder beside the program, or
// the build's generated sounds; empty when none has the file.
std::string sua_sound_resource_path(const std::string &name, const std::string &type);
// Tests: a one-shot's longest wait for its end.
void sua_set_notice_timeout_for_testing(int ms);
