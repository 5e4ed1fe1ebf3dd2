/*
 * Keeps what a job tells its delegate, so a test can wait for an end and check it afterwards.
 * Failed and finished requests share one path and differ in a flag, while progress goes into two
 * parallel lists. Both paths set the same off-thread mark, which stays set once it is true.
 */
#pragma once

// What the job-layer tests share: a receiver that records every report with the thread it came on.
#include <QStringList>

#include "core/HttpRequest.h"
#include "core/HttpUpLoadClassDelegate.h"
#include "platform/Dispatch.h"

struct RecordingReceiver : HttpUpLoadClassDelegate
{
    // The values are copied out during the callback, so a later check does not need the request to
    // be alive.
    struct End
    {
        bool finished = false;
        QVariantMap info;
        QString reply;
        HttpRequest::Error error = HttpRequest::Error::None;
        qint64 contentLength = 0;
        qint64 partialSize = 0;
    };

    void requestFailed(HttpRequest *request) override { record(request, false); }
    void requestFinished(HttpRequest *request) override { record(request, true); }
    void setProgress(double fraction, const QString &key) override
    {
        offMainThread |= !platform::isMainThread();
        fractions.append(fraction);
        keys.append(key);
        // Runs after the fraction is listed. Calling an empty std::function would throw, hence the
        // test.
        if (onProgress)
            onProgress(fraction, key);
    }

    void record(HttpRequest *request, bool finished)
    {
        offMainThread |= !platform::isMainThread();
        ends.append({ finished, request->userInfo(), request->responseString(), request->error(),
            request->contentLength(), request->partialDownloadSize() });
    }

    QList<End> ends;
    QList<double> fractions;
    QStringList keys;
    bool offMainThread = false;
    std::function<void(double, const QString &)> onProgress;
};
