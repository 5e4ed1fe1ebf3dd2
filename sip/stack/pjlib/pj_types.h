#pragma once

// Status codes and basic types of the SIP stack, numbered as the stack has always numbered them so
// that log lines and results stay comparable.
#include <cerrno>

using pj_status_t = int;
using pj_sock_t = long;
using pj_ssize_t = long;

inline constexpr pj_status_t PJ_SUCCESS = 0;
inline constexpr pj_status_t PJ_ERRNO_START_STATUS = 70000;
inline constexpr pj_status_t PJ_ERRNO_START_SYS = 120000;

inline constexpr pj_status_t PJ_EUNKNOWN = PJ_ERRNO_START_STATUS + 1;
inline constexpr pj_status_t PJ_EPENDING = PJ_ERRNO_START_STATUS + 2;
inline constexpr pj_status_t PJ_EINVAL = PJ_ERRNO_START_STATUS + 4;
inline constexpr pj_status_t PJ_ENOMEM = PJ_ERRNO_START_STATUS + 7;
inline constexpr pj_status_t PJ_ETIMEDOUT = PJ_ERRNO_START_STATUS + 9;
inline constexpr pj_status_t PJ_ETOOMANY = PJ_ERRNO_START_STATUS + 10;
inline constexpr pj_status_t PJ_EINVALIDOP = PJ_ERRNO_START_STATUS + 13;
inline constexpr pj_status_t PJ_ECANCELLED = PJ_ERRNO_START_STATUS + 14;
inline constexpr pj_status_t PJ_EEOF = PJ_ERRNO_START_STATUS + 16;
// Over one of the size limits of sip_limits.h: refused before anything was written.
inline constexpr pj_status_t PJ_ETOOBIG = PJ_ERRNO_START_STATUS + 17;

constexpr pj_status_t PJ_STATUS_FROM_OS(int err)
{
    return err == 0 ? PJ_SUCCESS : PJ_ERRNO_START_SYS + err;
}

// The would-block status of a socket call.
inline constexpr pj_status_t PJ_EWOULDBLOCK = PJ_STATUS_FROM_OS(EAGAIN);

// A short text for a status, for log lines.
const char *pj_status_text(pj_status_t status);
