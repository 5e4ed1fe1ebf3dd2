#include "platform/Curl.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "platform/StartHold.h"

namespace platform::curl {

namespace {

template<typename Entry>
void resolve(void *library, Entry &entry, const char *name)
{
    entry = reinterpret_cast<Entry>(dlsym(library, name));
    if (!entry) {
        std::fprintf(stderr, "%s lacks %s: %s\n", VOXLIN_CURL_SONAME, name, dlerror());
        std::abort();
    }
}

Api open()
{
    void *library = dlopen(VOXLIN_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "cannot open %s: %s\n", VOXLIN_CURL_SONAME, dlerror());
        std::abort();
    }
    Api api {};
    decltype(&curl_global_init) globalInit = nullptr;
    resolve(library, globalInit, "curl_global_init");
    resolve(library, api.easy_init, "curl_easy_init");
    resolve(library, api.easy_setopt, "curl_easy_setopt");
    resolve(library, api.easy_getinfo, "curl_easy_getinfo");
    resolve(library, api.easy_perform, "curl_easy_perform");
    resolve(library, api.easy_cleanup, "curl_easy_cleanup");
    resolve(library, api.slist_append, "curl_slist_append");
    resolve(library, api.slist_free_all, "curl_slist_free_all");
    resolve(library, api.multi_init, "curl_multi_init");
    resolve(library, api.multi_add_handle, "curl_multi_add_handle");
    resolve(library, api.multi_remove_handle, "curl_multi_remove_handle");
    resolve(library, api.multi_perform, "curl_multi_perform");
    resolve(library, api.multi_info_read, "curl_multi_info_read");
    resolve(library, api.multi_poll, "curl_multi_poll");
    resolve(library, api.multi_wakeup, "curl_multi_wakeup");
    resolve(library, api.multi_cleanup, "curl_multi_cleanup");
    globalInit(CURL_GLOBAL_DEFAULT);
    // Never closed: handles and the library's own threads may outlive any owner of the app.
    return api;
}

} // namespace

const Api &api()
{
    // Outside the opening's own once-only start: a caller that waits here holds nothing another needs, so
    // a use on the GUI thread meanwhile opens the library at once.
    starthold::waitWhileHeld();
    static const Api opened = open();
    return opened;
}

} // namespace platform::curl
