// A signed-in user's database on the test's clock, for the dialer's stores and rules.
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>

#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/UserInfoManager.h"
#include "platform/TimerSource.h"

class DialerFixture : public ::testing::Test
{
protected:
    // A fixed local noon, so day boundaries never fall inside a test.
    static constexpr qint64 kNow = 1717243200; // 2024-06-01 12:00 UTC

    void SetUp() override
    {
        clock.advance(kNow * 1000);
        platform::TimerSource::setInstance(&clock);
        UserInfoManager::sharedInstance()->saveName(
            QStringLiteral("13800000001"), QStringLiteral("demo1234"));
        UserInfoManager::sharedInstance()->saveCountryCode(QStringLiteral("0086"));
        DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
    }
    void TearDown() override
    {
        DBManager::resetForTesting();
        platform::TimerSource::setInstance(nullptr);
    }

    platform::ManualTimerSource clock;
};
