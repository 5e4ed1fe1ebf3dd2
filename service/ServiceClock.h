// The clock the group records are written in.
#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace serviceclock {

// The service's servers run in Beijing, and the app reads the group times ("lastmodefied", call
// and entry times) as UTC+8 whatever the zone of the machine this stand-in runs on.
inline QString beijingNowText()
{
    return QDateTime::currentDateTimeUtc()
        .toTimeZone(QTimeZone(8 * 3600))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace serviceclock
