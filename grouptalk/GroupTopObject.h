#pragma once

#include <QString>

#include <memory>

// One pinned group: a row of the pin table.
struct GroupTopObject
{
    QString groupID;
    QString operateTime; // "yyyy-MM-dd HH:mm:ss"
    bool isTop = false;
};

using GroupTopObjectPtr = std::shared_ptr<GroupTopObject>;
