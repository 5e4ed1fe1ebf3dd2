#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "grouptalk/GroupMember.h"

// One running group call (meet call). Everything stays absent until a reply fills it.
struct MeetCallObject
{
    QString meetCallId; // the conference session id
    QString createTime;
    QString creatorId;
    std::optional<QList<GroupMemberPtr>> memberList;
};

using MeetCallObjectPtr = std::shared_ptr<MeetCallObject>;
