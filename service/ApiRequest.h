#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// One web API request as the service's routes see it: query and form values already decoded.
struct ApiRequest
{
    QString listener; // "main" or "fallback"
    QString method;
    QString path;
    QMap<QString, QString> params;
    QByteArray body;
    QString userAgent;
    QString apiToken;  // "X-API-TOKEN"
    QString apiUserId; // "X-API-USERID"
    QString rawQuery;
};

struct ApiReply
{
    int status = 200;
    QByteArray body;
};
