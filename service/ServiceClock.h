// The clock the group records are written in.
#pragma once

#include <QDateTime>
#include <QString>

#include "core/ServiceTime.h"

namespace serviceclock {

// The service's servers run in Beijing, and the app reads the group times ("lastmodefied", call
// and entry times) as UTC+8 whatever the zone of the machine this stand-in runs on.
inline QString beijingNowText()
{
    return service_time_string(QDateTime::currentDateTimeUtc());
}

} // namespace serviceclock
