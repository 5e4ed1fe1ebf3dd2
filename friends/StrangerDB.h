#pragma once

#include <QString>

#include "core/BaseDB.h"

// The stranger table STRANGERCALLNUMLIST: which user id belongs to a number that is not a friend's.
class StrangerDB : public BaseDB
{
public:
    // Keeps one id per number, the latest: earlier rows of the number are replaced. Empty values are
    // ignored.
    bool addSrangerInfoWithID(const QString &voxlinId, const QString &callNum) const;
    // The stored id for the number exactly as given, "" when none.
    QString getVoxlinIDByCallNum(const QString &callNum) const;
};
