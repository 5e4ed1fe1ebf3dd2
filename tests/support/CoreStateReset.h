// The process-wide state of the application core, reset before each test of the suites that use it
// (header-only: the support library itself does not link the core).
#pragma once

#include "core/DBManager.h"
#include "core/HttpUpLoadClass.h"
#include "core/MyLog.h"
#include "core/UserInfoManager.h"
#include "core/UserSession.h"
#include "platform/gui/AppLifecycle.h"

namespace testutil {

inline void resetCoreState()
{
    HttpUpLoadClass::resetForTesting();
    platform::AppLifecycle::resetForTesting();
    DBManager::resetForTesting();
    MyLog::resetForTesting();
    UserInfoManager::resetForTesting();
    UserSession::instance().resetForTesting();
}

} // namespace testutil
