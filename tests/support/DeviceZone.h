#pragma once

// The device's time zone for the length of a scope, as a user abroad has it: TZ and the C library's
// own copy of it, put back as they were at the end.
#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>

#include <ctime>

class DeviceZone
{
public:
    explicit DeviceZone(const char *zone)
        : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~DeviceZone()
    {
        if (m_old.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_old);
        tzset();
    }
    DeviceZone(const DeviceZone &) = delete;
    DeviceZone &operator=(const DeviceZone &) = delete;

    // The device's offset from UTC in seconds at this moment (a zone the machine lacks reads as UTC).
    static int offsetAt(const QDateTime &utc) { return utc.toLocalTime().offsetFromUtc(); }

private:
    QByteArray m_old;
};
