#pragma once

#include <QDateTime>
#include <QString>

// The service's servers keep their clock in Beijing: the times they write ("yyyy-MM-dd HH:mm:ss": a
// group's last call, a call's start, a member's entry) are UTC+8 wherever the device is. Every reader
// of such a text goes through here and shows the moment on the device's clock (toLocalTime()).

// The moment a service time names; invalid for an unreadable text.
QDateTime parse_service_time(const QString &text);
// A moment as the service writes it.
QString service_time_string(const QDateTime &when);
