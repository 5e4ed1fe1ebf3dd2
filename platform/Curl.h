#pragma once

#include <curl/curl.h>

namespace platform::curl {

// The libcurl entry points the app calls. The library is opened on first use instead of being linked:
// with the TLS, LDAP, SSH and HTTP/2 libraries it brings, linking it cost every start about 15 ms of
// the loader's work before main (two cores).
struct Api
{
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_wakeup) multi_wakeup;
    decltype(&curl_multi_cleanup) multi_cleanup;
};

// Any thread: the library's entry points, the library opened and initialised on the first call. A
// library that cannot be opened ends the app with a message, as a missing linked library did. A first
// call off the GUI thread waits while the app's start holds (platform/StartHold.h): the loader's lock,
// held while libcurl and its libraries load, would stall the GUI thread's own plugin loads.
const Api &api();

} // namespace platform::curl
