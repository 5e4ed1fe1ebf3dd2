#include "core/ServiceTime.h"

#include <QTimeZone>

namespace {

const QString kPattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");

const QTimeZone &serviceZone()
{
    static const QTimeZone zone(8 * 3600);
    return zone;
}

} // namespace

QDateTime parse_service_time(const QString &text)
{
    // Read straight into UTC+8: a text read as device time first would be lost where it falls into
    // the hour the device's clock skips in spring.
    if (text.size() != kPattern.size() || text.at(10) != u' ')
        return QDateTime();
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, serviceZone());
}

QString service_time_string(const QDateTime &when)
{
    return when.toTimeZone(serviceZone()).toString(kPattern);
}
