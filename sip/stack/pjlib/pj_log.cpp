/*
 * Formats log lines into a fixed buffer for an installed function or stderr, and names status
 * codes. The level and the function are atomics, so they can change while other threads log.
 */
#include "sip/stack/pjlib/pj_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<int> g_pjLogLevel{4};
std::atomic<pj_log_func> g_func{nullptr};

} // namespace

void pj_log_set_level(int level)
{
    g_pjLogLevel = level;
}

int pj_log_get_level()
{
    return g_pjLogLevel;
}

void pj_log_set_log_func(pj_log_func func)
{
    g_func = func;
}

void pj_log(int level, const char *sender, const char *format, ...)
{
    // Higher levels are more detailed: at the initial 4, a level 5 message is dropped before any
    // formatting.
    if (level > g_pjLogLevel)
        return;
    char line[2048];
    int used = std::snprintf(line, sizeof line, "%-16s ", sender ? sender : "");
    if (used < 0)
        return;
    va_list args;
    va_start(args, format);
    const int body = std::vsnprintf(line + used, sizeof line - size_t(used), format, args);
    va_end(args);
    if (body < 0)
        return;
    int len = int(std::strlen(line));
    // A text cut at 2047 characters goes out without a newline, as only the terminator still fits.
    if (len < int(sizeof line) - 1)
        line[len++] = '\n';
    line[len] = '\0';
    // Loaded once, so the pointer tested is the one called even if another thread replaces it.
    if (pj_log_func func = g_func.load()) {
        func(level, line, len);
    } else {
        std::fwrite(line, 1, size_t(len), stderr);
    }
}

const char *pj_status_text(pj_status_t status)
{
    switch (status) {
    case PJ_SUCCESS:
        return "Success";
    case PJ_EPENDING:
        return "Pending operation (PJ_EPENDING)";
    case PJ_EINVAL:
        return "Invalid argument (PJ_EINVAL)";
    case PJ_ENOMEM:
        return "Not enough memory (PJ_ENOMEM)";
    case PJ_ETIMEDOUT:
        return "Operation timed out (PJ_ETIMEDOUT)";
    case PJ_EINVALIDOP:
        return "Invalid operation (PJ_EINVALIDOP)";
    case PJ_ECANCELLED:
        return "Operation cancelled (PJ_ECANCELLED)";
    case PJ_EEOF:
        return "End of file (PJ_EEOF)";
    case PJ_ETOOBIG:
        return "Size is too big (PJ_ETOOBIG)";
    default:
        break;
    }
    // System errors are stored as errno plus PJ_ERRNO_START_SYS: an offset of 2 gives strerror(2).
    if (status > PJ_ERRNO_START_SYS && status < PJ_ERRNO_START_SYS + 10000)
        return std::strerror(status - PJ_ERRNO_START_SYS);
    return "Unknown error";
}
