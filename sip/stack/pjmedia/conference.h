#pragma once

// The conference bridge as the user agent sees it: slot 0 is the sound device, each call's stream
// and each WAV player has a slot, and connections say who hears whom. Underneath, a call's stream
// runs with the sound card at both ends, and a player connected to the sound device sounds through
// the local player of the call that has the device (only the local side hears it) or, with no such
// call, straight on the sound card.
#include <string>

#include "sip/stack/pjlib/pj_types.h"

class CallStream;

using pjsua_conf_port_id = int;
using pjsua_player_id = int;
inline constexpr pjsua_conf_port_id kSoundDeviceSlot = 0;
// pjsua_player_create option: stop at the end of the file instead of looping.
inline constexpr unsigned PJMEDIA_FILE_NO_LOOP = 1;
inline constexpr int kConfMaxSlots = 64;
inline constexpr int kMaxPlayers = 16;

// The bridge's own mixing thread stays off in this system; the switch is kept for the set-up.
void pjmedia_conf_set_mix_mode(void *on);
bool pjmedia_conf_get_mix_mode();

pj_status_t pjsua_conf_connect(pjsua_conf_port_id source, pjsua_conf_port_id sink);
pj_status_t pjsua_conf_disconnect(pjsua_conf_port_id source, pjsua_conf_port_id sink);
bool pjsua_conf_is_connected(pjsua_conf_port_id source, pjsua_conf_port_id sink);

using pjsua_player_eof_cb = pj_status_t (*)(pjsua_player_id id, void *user_data);
// A WAV player; file must exist. Looping unless options has PJMEDIA_FILE_NO_LOOP.
pj_status_t pjsua_player_create(const std::string &file, unsigned options, pjsua_player_id *id);
pjsua_conf_port_id pjsua_player_get_conf_port(pjsua_player_id id);
// Back to the start (the next connection plays from there anyway).
pj_status_t pjsua_player_set_pos(pjsua_player_id id, unsigned samples);
// Called once when a non-looping player reaches its end (from the media thread).
pj_status_t pjsua_player_set_eof_cb(pjsua_player_id id, void *user_data, pjsua_player_eof_cb cb);
pj_status_t pjsua_player_destroy(pjsua_player_id id);
// Where the player sounds now: "" (nowhere), "call" (a call's local player) or "device".
std::string pjsua_player_output(pjsua_player_id id);

// For the call streams.
pjsua_conf_port_id pjmedia_conf_add_call_port(CallStream *stream);
void pjmedia_conf_remove_call_port(pjsua_conf_port_id slot);
void pjmedia_conf_stream_stopping(pjsua_conf_port_id slot);
// Stops every player and forgets every port (stack shutdown).
void pjmedia_conf_reset();
