#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <utility>

// One file part of a multipart form.
struct ApiFile
{
    QString name;
    QString fileName;
    QString contentType;
    QByteArray data;
};

// One web API request as the service's routes see it: query and form values already decoded (the text
// parts of a multipart form among them; its file parts in files).
struct ApiRequest
{
    QString listener; // "main" or "fallback"
    QString method;
    QString path;
    QMap<QString, QString> params;
    QByteArray body;
    QString userAgent;
    QString apiToken; // "X-API-TOKEN"
    QString apiUserId; // "X-API-USERID"
    QString rawQuery;
    QList<ApiFile> files;
    QString range; // the "Range" header of a resource download
    QString cookie; // the "Cookie" header of a web page
    QString host; // the "Host" header
};

struct ApiReply
{
    ApiReply() = default;
    ApiReply(int status, QByteArray body, QByteArray contentType = QByteArray())
        : status(status)
        , body(std::move(body))
        , contentType(std::move(contentType))
    {
    }

    int status = 200;
    QByteArray body;
    // Empty for the JSON of the web API.
    QByteArray contentType;
    // Extra headers of a web page ("Location", "Set-Cookie").
    QList<std::pair<QByteArray, QByteArray>> headers;
};
