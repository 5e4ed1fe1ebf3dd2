#include "sip/CallNotice.h"

#include <mutex>

#include "sip/stack/pjlib/pj_log.h"

namespace {

std::mutex g_mutex;
std::string g_current;
std::vector<std::string> g_started;
constexpr std::size_t kMaxKept = 1000;

} // namespace

void play_sound_in_call(const char *name)
{
    if (!name)
        return;
    std::lock_guard guard(g_mutex);
    g_current = name;
    if (g_started.size() < kMaxKept)
        g_started.push_back(name);
    pj_log(5, "CPjsua", "play_sound_in_call, %s", name);
}

void stop_sound_in_call(const char *name)
{
    std::lock_guard guard(g_mutex);
    if (name && g_current == name)
        g_current.clear();
}

std::string sua_current_notice()
{
    std::lock_guard guard(g_mutex);
    return g_current;
}

std::vector<std::string> sua_notices_started()
{
    std::lock_guard guard(g_mutex);
    return g_started;
}
