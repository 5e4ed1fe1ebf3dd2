#pragma once

// What the benchmarks that drive the real app (its process, its window, the test channel) share: the way
// through the first sign-in's tour, a quiet wait, the call screen's foot buttons and a text to wait for.
#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>

#include <string>

#include "journeys/AppFixture.h"

namespace realapp {

// The app's account in the call benchmarks, and the scripted peer's.
inline const QString kMe = QStringLiteral("13800000001");
inline const std::string kMyUserId = "100001";
inline const QString kPeerMobile = QStringLiteral("13800000002");

// The journeys' way through the first sign-in's feature tour.
struct Tour : AppFixture
{
    using AppFixture::passTour;
};

// Lets the app finish what a step set going (the media library's load while it rings, results from
// workers, repaints) before the next measure.
inline void quiet(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The call screen's foot buttons: the end button while calling or talking; refuse and accept while
// ringing.
inline QJsonObject footButton(int index)
{
    return { { QStringLiteral("class"), QStringLiteral("ImageButton") },
        { QStringLiteral("in"), QStringLiteral("CallingFootView") }, { QStringLiteral("index"), index } };
}

inline bool waitForText(AppProcess &app, const QString &text)
{
    return app.waitFor({ { QStringLiteral("has"), QJsonObject { { QStringLiteral("contains"), text } } } }, 30000);
}

} // namespace realapp
