#pragma once

#include <QString>

#include <functional>

#include "friends/UserBaseInfo.h"

// What group talk asks of the profile layer, which stands beside it: the cached profile of a user from
// the local profile table (nothing when none is cached). Installed at start-up; unset answers nothing.
struct GroupTalkHooks
{
    std::function<UserBaseInfoPtr(const QString &userId)> localProfileById;

    static GroupTalkHooks &instance();
    static UserBaseInfoPtr localProfile(const QString &userId);
};
