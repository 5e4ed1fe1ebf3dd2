#pragma once

// The service restarted under running apps as a real one is: on the same ports, with the same
// accounts, tokens and groups (its state lives in a folder of its own), and nothing of its memory.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <initializer_list>

#include "AppProcess.h"

namespace serviceRestart {

// The state folder of this test program's service.
inline QString stateDir()
{
    static const QString path
        = QDir::temp().filePath(QStringLiteral("voxlin-restart-%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(path);
    return path;
}

// The service's arguments that keep its state across a restart.
inline QStringList arguments()
{
    return { QStringLiteral("--state-dir"), stateDir() };
}

inline void removeState()
{
    QDir(stateDir()).removeRecursively();
}

inline bool registered(AppProcess &app)
{
    return app.ask(QStringLiteral("reachability")).value(QStringLiteral("registered")).toBool();
}

// Until the app is registered with the service; the bound only ends a wait that will not end.
inline bool waitRegistered(AppProcess &app)
{
    return testutil::waitUntil([&] { return registered(app); }, 60000);
}

// Restarts the service, stopped as `how` says, and waits until every app is registered again; the time
// each took from the stop goes to the log. sinceStop, when given, starts at the stop.
inline void restart(ServiceProcess &service, std::initializer_list<AppProcess *> apps, const char *what,
    ServiceProcess::Stop how = ServiceProcess::Stop::Terminate, QElapsedTimer *sinceStop = nullptr)
{
    for (AppProcess *app : apps)
        ASSERT_TRUE(waitRegistered(*app)) << "not registered before the restart";
    QElapsedTimer own;
    QElapsedTimer &clock = sinceStop ? *sinceStop : own;
    clock.start();
    ASSERT_TRUE(service.restart(how)) << "the service did not come back on its ports";
    const qint64 down = clock.elapsed();
    int n = 0;
    for (AppProcess *app : apps) {
        ++n;
        ASSERT_TRUE(waitRegistered(*app)) << "app " << n << " not registered again (" << what << ")";
        std::printf("[ measured ] %s: app %d registered again %lld ms after the service stopped (it was "
                    "back after %lld ms)\n",
            what, n, static_cast<long long>(clock.elapsed()), static_cast<long long>(down));
    }
}

} // namespace serviceRestart
