#pragma once

#include <QString>

#include "core/BaseDB.h"

// The red-dot tips of missed group calls (GroupChatInfoExtra); read back through GroupChatDB.
class GroupChatExtraDB : public BaseDB
{
public:
    void saveOrUpdateGroupRedDot(const QString &groupId, const QString &content) const;
    void deleteGroupRedDot(const QString &groupId) const;
};
