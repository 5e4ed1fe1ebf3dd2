/*
 * Keeps one process-wide hook table behind a mutex and hands out whole copies, so readers never
 * see a half-replaced set.
 */
#include "sip/stack/pjmedia-audiodev/audiodev_hooks.h"

#include <mutex>

namespace {
std::mutex g_mutex;
pjmedia_aud_session_hooks g_hooks;
} // namespace

void pjmedia_aud_set_session_hooks(const pjmedia_aud_session_hooks &hooks)
{
    std::lock_guard guard(g_mutex);
    g_hooks = hooks;
}

pjmedia_aud_session_hooks pjmedia_aud_get_session_hooks()
{
    std::lock_guard guard(g_mutex);
    return g_hooks;
}
