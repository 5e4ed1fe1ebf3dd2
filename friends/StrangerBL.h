#pragma once

#include <QString>

// Which user id a number outside the friend list belongs to. Answers from the local table at once and,
// when it knows nothing, asks the service in the background so that the next lookup finds the id.
class StrangerBL
{
public:
    // The stored id for the number, "" when none (then a service lookup is started).
    QString checkVoxlinIDExist(const QString &phoneNum) const;
    // Stores the pair in the background; empty values are ignored.
    void saveOrUpdateStrangerWithId(const QString &voxlinId, const QString &phoneNum) const;
};
