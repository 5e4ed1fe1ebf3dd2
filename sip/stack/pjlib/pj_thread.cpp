/*
 * Keeps each thread's registration in thread-local storage: the stored descriptor pointer alone
 * decides whether the thread counts as registered, and the name is cut to 31 characters.
 */
#include "sip/stack/pjlib/pj_thread.h"

#include <cstring>

namespace {

thread_local long *t_desc = nullptr;
thread_local char t_name[32] = {};

} // namespace

pj_status_t pj_thread_register(const char *name, pj_thread_desc desc)
{
    if (!desc)
        return PJ_EINVAL;
    std::memset(desc, 0, sizeof(pj_thread_desc));
    t_desc = desc;
    std::strncpy(t_name, name ? name : "thread", sizeof t_name - 1);
    return PJ_SUCCESS;
}

bool pj_thread_is_registered()
{
    return t_desc != nullptr;
}

const char *pj_thread_this_name()
{
    return t_name;
}
