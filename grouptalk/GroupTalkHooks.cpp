/*
 * Forwards profile lookups to one shared, replaceable function, answering null while it is unset.
 */
#include "grouptalk/GroupTalkHooks.h"

GroupTalkHooks &GroupTalkHooks::instance()
{
    static GroupTalkHooks hooks;
    return hooks;
}

UserBaseInfoPtr GroupTalkHooks::localProfile(const QString &userId)
{
    const auto &lookup = instance().localProfileById;
    return lookup && !userId.isEmpty() ? lookup(userId) : nullptr;
}
