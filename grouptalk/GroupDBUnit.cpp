/*
 * Reads the connection's error text inside the transaction, as soon as the body has failed, and
 * logs after the transaction is over, only when that text is not null.
 */
#include "grouptalk/GroupDBUnit.h"

#include "core/Database.h"
#include "core/MyLog.h"

void run_group_unit(const BaseDB &db, const char *what, const std::function<bool(Database &)> &body)
{
    QString error;
    db.inTransaction([&](Database &connection) {
        if (body(connection))
            return true;
        error = connection.lastErrorMessage();
        return false;
    });
    if (!error.isNull())
        MyLog::sharedInstance()->printLogMsg(
            QStringLiteral("group tables: %1 rolled back: %2").arg(QLatin1String(what), error));
}
