#pragma once

#include <QList>

#include "core/HttpRequest.h"

// A multipart/form-data POST: text values, data fields (with or without a file name) and file fields,
// in the order they were added. The body is built when the request runs, so a file field reads its
// file on the queue's worker, never on the caller's thread.
class FormDataRequest : public HttpRequest
{
public:
    // The largest file a file field sends; a larger one fails the request.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    explicit FormDataRequest(const QString &url);

    void addPostValue(const QString &value, const QString &key);
    // A data field sent with the file name "file".
    void addData(const QByteArray &data, const QString &key);
    // An empty content type is sent as "application/octet-stream".
    void addData(
        const QByteArray &data, const QString &fileName, const QString &contentType, const QString &key);
    void addFile(const QString &path, const QString &key);

    bool isFormRequest() const override { return true; }

    // A new request with the same URL, fields, user information, tag, time-out, User-Agent and
    // receivers, but none of the added headers (a resend carries fresh ones).
    std::shared_ptr<FormDataRequest> copyWithoutHeaders() const;

protected:
    bool prepareBody(QByteArray *body, QByteArray *contentType) override;

private:
    struct Part
    {
        QString key;
        QByteArray data;
        QString fileName;
        QString contentType;
        QString path; // a file field: read when the body is built
    };
    QList<QPair<QString, QString>> m_values;
    QList<Part> m_parts;
};
