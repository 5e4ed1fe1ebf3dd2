/*
 * Looks a number up in the local table on the caller's thread; on a miss, a background task asks
 * StrangerDAO and stores the id that comes back, while the caller already has its empty answer.
 */
#include "friends/StrangerBL.h"

#include "friends/StrangerDAO.h"
#include "friends/StrangerDB.h"
#include "platform/Dispatch.h"

QString StrangerBL::checkVoxlinIDExist(const QString &phoneNum) const
{
    const QString id = StrangerDB().getVoxlinIDByCallNum(phoneNum);
    if (id.isEmpty() && !phoneNum.isEmpty()) {
        platform::dispatch_global_async([phoneNum] {
            // The block may capture by reference because getStrangerIDByPhoneNum calls it before
            // returning.
            StrangerDAO().getStrangerIDByPhoneNum(phoneNum, [&](const QString &userId, const auto &) {
                if (!userId.isEmpty())
                    StrangerDB().addSrangerInfoWithID(userId, phoneNum);
            });
        });
    }
    return id;
}

void StrangerBL::saveOrUpdateStrangerWithId(const QString &voxlinId, const QString &phoneNum) const
{
    if (voxlinId.isEmpty() || phoneNum.isEmpty())
        return;
    platform::dispatch_global_async(
        [voxlinId, phoneNum] { StrangerDB().addSrangerInfoWithID(voxlinId, phoneNum); });
}
