/*
 * Keeps the bridge's tables of slots, players and directed links, and turns a player's link to the
 * sound device into actual playback. Creating a player only reserves a slot; connecting it runs
 * startPlayer, which uses a call's local player, a ring stream, or a wait for the media endpoint.
 * Other links are only recorded, and callWithDevice reads them to find the call that is heard. The
 * public functions and the endpoint worker work under g_confMutex, while end-of-file events arrive
 * without it and rely on the atomic fields.
 */
#include "sip/stack/pjmedia/conference.h"

#include <mediastreamer2/msfileplayer.h>

#include <atomic>
#include <mutex>
#include <set>
#include <cerrno>
#include <sys/stat.h>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjmedia/CallStream.h"
#include "sip/stack/pjmedia/media_endpt.h"
#include "sip/stack/pjmedia/media_library.h"

namespace {

constexpr const char *kConferenceSender = "conference.c";

enum class SlotKind { Free, Device, Call, Player };

struct Player
{
    bool used = false;
    std::string file;
    bool loop = true;
    int slot = -1;
    // Atomic because the end-of-file handlers read the callback and its user data without
    // g_confMutex.
    std::atomic<pjsua_player_eof_cb> eofCb { nullptr };
    std::atomic<void *> eofUser { nullptr };
    // Where it sounds: a call slot's local player, or its own ring stream on the card.
    int onCall = -1;
    RingStream *ring = nullptr;
    // Connected while the media endpoint was not ready: it sounds once the endpoint is.
    bool waitingForMedia = false;
    std::atomic<bool> ended { false };
};

struct Slot
{
    SlotKind kind = SlotKind::Free;
    // Borrowed from the caller: the bridge clears this pointer when the port is removed but never
    // deletes the stream.
    CallStream *stream = nullptr;
    int player = -1;
    // The player now sounding through this call's local player, and the filter we listen to.
    std::atomic<int> localPlaying { -1 };
    MSFilter *listened = nullptr;
};

// Recursive because some public functions call others with the lock held: pjmedia_conf_reset
// destroys players and removes call ports, and removing a port runs pjmedia_conf_stream_stopping.
std::recursive_mutex g_confMutex;
Slot g_confSlots[kConfMaxSlots];
Player g_confPlayers[kMaxPlayers];
// Directed pairs of source and sink: { 3, 0 } lets the device hear slot 3, while { 0, 3 } is a
// separate link for the other direction. Inserting a pair twice leaves one entry.
std::set<std::pair<int, int>> g_links;
std::atomic<bool> g_mixMode { false };

// Slot 0 is accepted without looking at its kind, since the device's entry is never allocated like
// the others.
bool validConfSlot(int slot)
{
    return slot >= 0 && slot < kConfMaxSlots && (slot == kSoundDeviceSlot || g_confSlots[slot].kind != SlotKind::Free);
}

Player *playerOf(pjsua_player_id id)
{
    return id >= 0 && id < kMaxPlayers && g_confPlayers[id].used ? &g_confPlayers[id] : nullptr;
}

// The exchange on ended lets the callback run at most once per start: the first end event finds
// false and calls it, a second finds true and returns. startPlayer arms it again.
void reachedEnd(Player &p, pjsua_player_id id)
{
    if (p.loop || p.ended.exchange(true))
        return;
    if (auto cb = p.eofCb.load())
        cb(id, p.eofUser.load());
}

// Runs on the media thread; takes no bridge lock, so stopping a player never waits on it.
void onLocalPlayerEvent(void *userData, MSFilter *, unsigned int id, void *)
{
    if (id != MS_PLAYER_EOF)
        return;
    // The user data is the slot, not the player, because the callback stays on the filter while
    // players come and go; localPlaying tells whose file ended, and -1 means nobody is to be told.
    const int slot = int(reinterpret_cast<std::intptr_t>(userData));
    const int playing = g_confSlots[slot].localPlaying.load();
    if (playing >= 0)
        reachedEnd(g_confPlayers[playing], playing);
}

void onRingEvent(void *userData, MSFilter *, unsigned int id, void *)
{
    if (id != MS_PLAYER_EOF)
        return;
    // A ring stream belongs to one player for its whole life, so here the user data can be the
    // player id itself.
    const auto playerId = pjsua_player_id(reinterpret_cast<std::intptr_t>(userData));
    reachedEnd(g_confPlayers[playerId], playerId);
}

// Picks the lowest slot whose call is running, is linked towards the device and has a local
// player. A call linked only from the device, such as { 0, 3 } alone, does not qualify.
int callWithDevice()
{
    for (int slot = 1; slot < kConfMaxSlots; ++slot) {
        const Slot &s = g_confSlots[slot];
        if (s.kind == SlotKind::Call && s.stream && s.stream->isRunning()
            && g_links.count({ slot, kSoundDeviceSlot }) && s.stream->localPlayer())
            return slot;
    }
    return -1;
}

bool startPlayer(Player &p, pjsua_player_id id);

// From the media endpoint's preparation worker, with no stack lock held.
void startPlayersWaitingForMedia()
{
    std::lock_guard guard(g_confMutex);
    for (pjsua_player_id id = 0; id < kMaxPlayers; ++id) {
        Player &p = g_confPlayers[id];
        // The worker reports back even when the preparation failed. Without the ready check,
        // startPlayer would ask for another preparation from here, and the worker would go round
        // without end. A player skipped here keeps its flag.
        if (p.used && p.waitingForMedia && pjmedia_endpt_ready())
            startPlayer(p, id);
    }
}

void stopConfPlayer(Player &p, pjsua_player_id id)
{
    p.waitingForMedia = false;
    if (p.onCall >= 0) {
        Slot &call = g_confSlots[p.onCall];
        // Closes the file only if this player still owns the local player; otherwise it would cut
        // off the one that took over. localPlaying is cleared before the close, so an end event
        // from then on finds no player.
        if (call.localPlaying == id) {
            call.localPlaying = -1;
            if (MSFilter *lp = call.stream ? call.stream->localPlayer() : nullptr)
                media().ms_filter_call_method_noarg(lp, MS_PLAYER_CLOSE);
        }
        p.onCall = -1;
    }
    if (p.ring) {
        media().ring_stop(p.ring);
        p.ring = nullptr;
    }
}

bool startPlayer(Player &p, pjsua_player_id id)
{
    // A player sounds in one place at a time, so connecting it again restarts it. ended is reset
    // only after the old playback has been stopped.
    stopConfPlayer(p, id);
    p.ended = false;
    const int call = callWithDevice();
    if (call >= 0) {
        Slot &s = g_confSlots[call];
        MSFilter *lp = s.stream->localPlayer();
        // Registers once per filter, since a second registration would deliver each event twice.
        // TRUE asks for synchronous delivery, on the thread that raises the event.
        if (s.listened != lp) {
            media().ms_filter_add_notify_callback(
                lp, onLocalPlayerEvent, reinterpret_cast<void *>(std::intptr_t(call)), TRUE);
            s.listened = lp;
        }
        // The newest player wins the call's single local player. The one it replaces loses its
        // output but keeps its link, and is not resumed afterwards.
        if (const int playing = s.localPlaying.exchange(id); playing >= 0 && playing != id)
            g_confPlayers[playing].onCall = -1;
        media().ms_filter_call_method_noarg(lp, MS_PLAYER_CLOSE);
        int loop = p.loop ? 0 : -1;
        // Evaluation stops at the first step that fails. onCall is set only after all three
        // succeed, so a failed start leaves the player with no output.
        if (media().ms_filter_call_method(lp, MS_PLAYER_OPEN, const_cast<char *>(p.file.c_str())) != 0
            || media().ms_filter_call_method(lp, MS_PLAYER_SET_LOOP, &loop) != 0
            || media().ms_filter_call_method_noarg(lp, MS_PLAYER_START) != 0) {
            s.localPlaying = -1;
            return false;
        }
        p.onCall = call;
        return true;
    }
    // A notice wanted before the media library is loaded (a first call's ringback) must not load it
    // on the thread that asked, which may hold the stack's lock: the endpoint's worker loads it.
    if (!pjmedia_endpt_ready() && !pjmedia_endpt_prepare_async(startPlayersWaitingForMedia)) {
        // Counts as success, so the connection is recorded. Disconnecting or destroying the player
        // clears the flag through stopConfPlayer, and a notice cancelled before the load ends
        // never sounds.
        p.waitingForMedia = true;
        return true;
    }
    MSFactory *factory = pjmedia_endpt_factory();
    if (!factory)
        return false;
    // Interval 0 repeats the file without a pause; -1 plays it once.
    p.ring = media().ring_start_with_cb(factory, p.file.c_str(), p.loop ? 0 : -1, pjmedia_endpt_snd_card(),
        onRingEvent, reinterpret_cast<void *>(std::intptr_t(id)));
    return p.ring != nullptr;
}

} // namespace

void pjmedia_conf_set_mix_mode(void *on)
{
    g_mixMode = on != nullptr;
}

bool pjmedia_conf_get_mix_mode()
{
    return g_mixMode;
}

pj_status_t pjsua_conf_connect(pjsua_conf_port_id source, pjsua_conf_port_id sink)
{
    std::lock_guard guard(g_confMutex);
    if (!validConfSlot(source) || !validConfSlot(sink) || source == sink)
        return PJ_EINVAL;
    const Slot &src = g_confSlots[source];
    if (src.kind == SlotKind::Player) {
        // Notices are for the local user only.
        if (sink != kSoundDeviceSlot)
            return PJ_EINVAL;
        // Playback starts before the link is inserted, so a failed start adds no link.
        Player &p = g_confPlayers[src.player];
        if (!startPlayer(p, src.player))
            return PJ_EUNKNOWN;
    }
    g_links.insert({ source, sink });
    return PJ_SUCCESS;
}

pj_status_t pjsua_conf_disconnect(pjsua_conf_port_id source, pjsua_conf_port_id sink)
{
    std::lock_guard guard(g_confMutex);
    // Only checked slots ever enter g_links, so a successful erase also proves that source is a
    // valid index below.
    if (!g_links.erase({ source, sink }))
        return PJ_EINVAL;
    if (g_confSlots[source].kind == SlotKind::Player)
        stopConfPlayer(g_confPlayers[g_confSlots[source].player], g_confSlots[source].player);
    return PJ_SUCCESS;
}

bool pjsua_conf_is_connected(pjsua_conf_port_id source, pjsua_conf_port_id sink)
{
    std::lock_guard guard(g_confMutex);
    return g_links.count({ source, sink }) != 0;
}

pj_status_t pjsua_player_create(const std::string &file, unsigned options, pjsua_player_id *id)
{
    struct stat st {};
    // An empty name, a missing file and anything but a regular file, such as a folder, all give
    // the same ENOENT status.
    if (file.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return PJ_STATUS_FROM_OS(ENOENT);
    std::lock_guard guard(g_confMutex);
    // Needs both a free player entry and a free slot from 1 up; nothing is changed until both are
    // found, so running out of either leaves the tables as they were.
    for (int pid = 0; pid < kMaxPlayers; ++pid) {
        Player &p = g_confPlayers[pid];
        if (p.used)
            continue;
        for (int slot = 1; slot < kConfMaxSlots; ++slot) {
            if (g_confSlots[slot].kind != SlotKind::Free)
                continue;
            g_confSlots[slot].kind = SlotKind::Player;
            g_confSlots[slot].player = pid;
            p.used = true;
            p.file = file;
            p.loop = !(options & PJMEDIA_FILE_NO_LOOP);
            p.slot = slot;
            p.eofCb = nullptr;
            p.eofUser = nullptr;
            p.ended = false;
            p.waitingForMedia = false;
            if (id)
                *id = pid;
            return PJ_SUCCESS;
        }
        return PJ_ETOOMANY;
    }
    return PJ_ETOOMANY;
}

pjsua_conf_port_id pjsua_player_get_conf_port(pjsua_player_id id)
{
    std::lock_guard guard(g_confMutex);
    const Player *p = playerOf(id);
    return p ? p->slot : -1;
}

pj_status_t pjsua_player_set_pos(pjsua_player_id id, unsigned samples)
{
    std::lock_guard guard(g_confMutex);
    Player *p = playerOf(id);
    if (!p)
        return PJ_EINVAL;
    // onCall is cleared before a call's stream pointer is, so the stream can be used here
    // unchecked. The position counts 16 samples to the millisecond: 8000 samples seek to 500 ms. A
    // player that is not on a call gets PJ_SUCCESS without a seek.
    if (p->onCall >= 0) {
        if (MSFilter *lp = g_confSlots[p->onCall].stream->localPlayer()) {
            int ms = int(samples / 16);
            media().ms_filter_call_method(lp, MS_PLAYER_SEEK_MS, &ms);
        }
    }
    return PJ_SUCCESS;
}

pj_status_t pjsua_player_set_eof_cb(pjsua_player_id id, void *user_data, pjsua_player_eof_cb cb)
{
    std::lock_guard guard(g_confMutex);
    Player *p = playerOf(id);
    if (!p)
        return PJ_EINVAL;
    // The user data goes in before the callback, and reachedEnd loads them in the opposite order,
    // so a handler that sees the new callback also sees its data.
    p->eofUser = user_data;
    p->eofCb = cb;
    return PJ_SUCCESS;
}

pj_status_t pjsua_player_destroy(pjsua_player_id id)
{
    std::lock_guard guard(g_confMutex);
    Player *p = playerOf(id);
    if (!p)
        return PJ_EINVAL;
    stopConfPlayer(*p, id);
    // Links must go with the slot, or the next owner of the same number would inherit them.
    for (auto it = g_links.begin(); it != g_links.end();)
        it = (it->first == p->slot || it->second == p->slot) ? g_links.erase(it) : std::next(it);
    g_confSlots[p->slot].kind = SlotKind::Free;
    g_confSlots[p->slot].player = -1;
    p->used = false;
    p->eofCb = nullptr;
    return PJ_SUCCESS;
}

std::string pjsua_player_output(pjsua_player_id id)
{
    std::lock_guard guard(g_confMutex);
    const Player *p = playerOf(id);
    if (!p)
        return {};
    return p->onCall >= 0 ? "call" : (p->ring ? "device" : "");
}

pjsua_conf_port_id pjmedia_conf_add_call_port(CallStream *stream)
{
    std::lock_guard guard(g_confMutex);
    for (int slot = 1; slot < kConfMaxSlots; ++slot) {
        if (g_confSlots[slot].kind == SlotKind::Free) {
            g_confSlots[slot].kind = SlotKind::Call;
            g_confSlots[slot].stream = stream;
            g_confSlots[slot].localPlaying = -1;
            g_confSlots[slot].listened = nullptr;
            return slot;
        }
    }
    pj_log(2, kConferenceSender, "No free bridge slot for a call");
    return -1;
}

void pjmedia_conf_stream_stopping(pjsua_conf_port_id slot)
{
    std::lock_guard guard(g_confMutex);
    if (slot <= 0 || slot >= kConfMaxSlots || g_confSlots[slot].kind != SlotKind::Call)
        return;
    Slot &s = g_confSlots[slot];
    // Detaches the player without touching the filter; its link stays, but its output becomes
    // empty. Forgetting listened makes the next start register again, even if a new local player
    // has the same address.
    if (const int playing = s.localPlaying.exchange(-1); playing >= 0)
        g_confPlayers[playing].onCall = -1;
    s.listened = nullptr;
}

void pjmedia_conf_remove_call_port(pjsua_conf_port_id slot)
{
    std::lock_guard guard(g_confMutex);
    if (slot <= 0 || slot >= kConfMaxSlots || g_confSlots[slot].kind != SlotKind::Call)
        return;
    // Must run while the slot is still a Call, because it returns early for other kinds and the
    // player would keep an onCall pointing at a freed slot.
    pjmedia_conf_stream_stopping(slot);
    for (auto it = g_links.begin(); it != g_links.end();)
        it = (it->first == slot || it->second == slot) ? g_links.erase(it) : std::next(it);
    g_confSlots[slot].kind = SlotKind::Free;
    g_confSlots[slot].stream = nullptr;
}

void pjmedia_conf_reset()
{
    std::lock_guard guard(g_confMutex);
    for (int id = 0; id < kMaxPlayers; ++id) {
        if (g_confPlayers[id].used)
            pjsua_player_destroy(id);
    }
    for (int slot = 1; slot < kConfMaxSlots; ++slot) {
        if (g_confSlots[slot].kind == SlotKind::Call)
            pjmedia_conf_remove_call_port(slot);
    }
    g_links.clear();
}
