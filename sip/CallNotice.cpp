/*
 * Plays short notice sounds by connecting file players to the sound device. Players are created
 * once at set-up; each start rewinds its player, connects it and raises its generation. For a
 * one-shot, a detached thread then waits for the end-of-file callback or a time-out and
 * disconnects the player, unless a newer start has taken it over. A player's own lock covers
 * connecting and disconnecting, while g_waitMutex covers the finished flag and generation the
 * threads wait on. The record of started names has a separate lock.
 */
#include "sip/CallNotice.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/SoundPlayer.h"
#include "sip/CPjsua.h"
#include "sip/CPjsuaInternal.h"
#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjmedia/conference.h"

namespace {

constexpr const char *kCallNoticeSender = "CPjsua";
constexpr int kNoticeTimeoutMs = 60000;

struct NoticePlayer
{
    NoticePlayer(const char *n, const char *l, bool o)
        : name(n)
        , lockName(l)
        , oneShot(o)
    {
    }
    const char *name;
    const char *lockName;
    bool oneShot;
    int playerId = -1;
    bool playing = false;
    bool finished = false;
    unsigned generation = 0; // the start a waiting thread belongs to
    // Recursive because play_sound_in_call and sound_in_call_thread call stopPlayer, which locks
    // it again, while already holding it.
    std::recursive_mutex lock;
};

// A fixed array, so the entry addresses handed to callbacks and detached threads stay valid.
NoticePlayer g_players[] = {
    { "ringback", "ringback_player", false },
    { "call_busy", "call_busy_notice_player", true },
    { "call_end", "call_end_notice_player", true },
    { "no_answer", "no_answer_notice_player", true },
    { "no_connect", "no_connect_notice_player", true },
    { "no_online", "no_online_notice_player", true },
    { "server_busy", "server_busy_notice_player", true },
    { "wwan_network", "wwan_network_notice_player", true },
    { "wwan_charge", "wwan_charge_notice_player", true },
};

std::mutex g_trackMutex;
std::string g_current;
std::vector<std::string> g_started;
// Once this many names are kept, further starts only change g_current.
constexpr std::size_t kMaxKept = 1000;

std::mutex g_waitMutex;
std::condition_variable g_waitWake;
std::atomic<int> g_timeoutMs { kNoticeTimeoutMs };

NoticePlayer *find(const char *name)
{
    if (!name)
        return nullptr;
    for (NoticePlayer &p : g_players) {
        if (std::strcmp(p.name, name) == 0)
            return &p;
    }
    return nullptr;
}

// Only sets the flag and wakes the waiters; disconnecting is left to sound_in_call_thread.
pj_status_t notice_eof_cb(pjsua_player_id, void *user)
{
    auto *p = static_cast<NoticePlayer *>(user);
    {
        std::lock_guard guard(g_waitMutex);
        if (!p->finished)
            p->finished = true;
    }
    g_waitWake.notify_all();
    return PJ_SUCCESS;
}

void stopPlayer(NoticePlayer &p)
{
    if (p.playerId < 0)
        return;
    std::lock_guard guard(p.lock);
    // If the disconnect fails, playing stays true, so a later stop tries again.
    if (p.playing
        && pjsua_conf_disconnect(pjsua_player_get_conf_port(p.playerId), kSoundDeviceSlot) == PJ_SUCCESS)
        p.playing = false;
}

// Runs once per one-shot start. A time-out is handled like the end of the file: the player is
// stopped either way.
void sound_in_call_thread(NoticePlayer *p, unsigned generation)
{
    CPjsua::threadCheck();
    {
        std::unique_lock lock(g_waitMutex);
        g_waitWake.wait_for(lock, std::chrono::milliseconds(g_timeoutMs.load()),
            [&] { return p->finished || p->generation != generation; });
        if (p->generation != generation)
            return; // restarted meanwhile: the newer start owns the player
    }
    pj_log(5, kCallNoticeSender, "stop_sound_in_call, player_id=%d", p->playerId);
    std::lock_guard guard(p->lock);
    // Checked again because a restart can slip in between releasing g_waitMutex and getting the
    // player's lock. Under that lock the generation can no longer change.
    if (p->generation == generation) {
        stopPlayer(*p);
        // Taken after the player's lock, the same order as in play_sound_in_call and
        // sua_destroy_notice_players; the reverse order could deadlock.
        std::lock_guard waitGuard(g_waitMutex);
        p->finished = false;
    }
}

void track(const char *name)
{
    std::lock_guard guard(g_trackMutex);
    g_current = name;
    if (g_started.size() < kMaxKept)
        g_started.push_back(name);
}

} // namespace

std::string sua_sound_resource_path(const std::string &name, const std::string &type)
{
    return platform::soundResourcePath(QString::fromStdString(name), QString::fromStdString(type))
        .toStdString();
}

void sua_create_notice_players()
{
    for (NoticePlayer &p : g_players) {
        std::lock_guard guard(p.lock);
        // Stays -1 when the file is missing or the player cannot be created; play_sound_in_call
        // then returns before touching the stack.
        p.playerId = -1;
        p.playing = p.finished = false;
        const std::string path = sua_sound_resource_path(p.name, "wav");
        pjsua_player_id id = -1;
        if (path.empty()
            || pjsua_player_create(path, p.oneShot ? PJMEDIA_FILE_NO_LOOP : 0, &id) != PJ_SUCCESS) {
            pj_log(4, kCallNoticeSender, "No notice sound %s", p.name);
            continue;
        }
        p.playerId = id;
        pj_log(5, kCallNoticeSender, "pjsua_player_create OK, sound name %s, player_id = %d", p.name, id);
        // The looping ringback gets no callback and no waiting thread, so it plays until
        // stop_sound_in_call.
        if (p.oneShot)
            pjsua_player_set_eof_cb(id, &p, notice_eof_cb);
    }
}

void sua_destroy_notice_players()
{
    for (NoticePlayer &p : g_players) {
        std::lock_guard guard(p.lock);
        if (p.playerId >= 0)
            pjsua_player_destroy(p.playerId);
        p.playerId = -1;
        p.playing = false;
        std::lock_guard waitGuard(g_waitMutex);
        // Makes threads still waiting see a foreign generation and leave without using the
        // destroyed player.
        ++p.generation;
    }
    g_waitWake.notify_all();
}

bool sua_is_one_shot_notice(const char *name)
{
    const NoticePlayer *p = find(name);
    return p && p->oneShot;
}

bool sua_notice_is_playing(const char *name)
{
    NoticePlayer *p = find(name);
    if (!p)
        return false;
    std::lock_guard guard(p->lock);
    return p->playing;
}

int sua_notice_player_id(const char *name)
{
    const NoticePlayer *p = find(name);
    return p ? p->playerId : -1;
}

void play_sound_in_call(const char *name)
{
    NoticePlayer *p = find(name);
    if (!p)
        return;
    // Recorded before the player is checked, so a notice without a sound file still becomes the
    // current one and joins the started list.
    track(name);
    if (p->playerId < 0)
        return;
    {
        std::lock_guard guard(p->lock);
        // A playing notice is disconnected before it is rewound and connected again.
        if (p->playing)
            stopPlayer(*p);
        pjsua_player_set_pos(p->playerId, 0);
        if (pjsua_conf_connect(pjsua_player_get_conf_port(p->playerId), kSoundDeviceSlot) == PJ_SUCCESS) {
            unsigned generation;
            {
                std::lock_guard waitGuard(g_waitMutex);
                p->playing = true;
                p->finished = false;
                // Tells this start's thread from older ones: after a restart raises 1 to 2, the
                // first thread wakes, finds 2 and leaves the sound alone.
                generation = ++p->generation;
            }
            pj_log(5, kCallNoticeSender, "play_sound_in_call, player_id=%d", p->playerId);
            if (p->oneShot) {
                try {
                    std::thread(sound_in_call_thread, p, generation).detach();
                } catch (const std::system_error &) {
                    pj_log(5, kCallNoticeSender, "play_sound_in_call failed, player_id=%d", p->playerId);
                    // Without a waiting thread nothing would disconnect the one-shot at its end,
                    // so it is stopped at once.
                    stopPlayer(*p);
                }
            }
        }
    }
    if (p->oneShot) {
        // Applies the stored speaker choice again after a one-shot, with the player's lock already
        // released.
        if (CPjsua *sua = sua_existing_instance())
            sua->setSpeakerOn(sua->speakerOn());
    }
}

void stop_sound_in_call(const char *name)
{
    if (NoticePlayer *p = find(name)) {
        stopPlayer(*p);
        std::lock_guard guard(g_trackMutex);
        // Another notice may have started since; its name is then left in place.
        if (g_current == name)
            g_current.clear();
    }
}

std::string sua_current_notice()
{
    std::lock_guard guard(g_trackMutex);
    return g_current;
}

std::vector<std::string> sua_notices_started()
{
    std::lock_guard guard(g_trackMutex);
    return g_started;
}

void sua_set_notice_timeout_for_testing(int ms)
{
    // Read when a wait begins, so threads already waiting keep their old limit.
    g_timeoutMs = ms;
}
