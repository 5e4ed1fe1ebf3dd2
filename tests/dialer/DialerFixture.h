// A signed-in user's database on the test's clock, for the dialer's stores and rules.
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>

#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/UserInfoManager.h"
#include "friends/FriendList.h"
#include "models/FriendInfo.h"
#include "models/UserBaseInfo.h"
#include "platform/TimerSource.h"

// A roster friend known by one number and nothing else (no nickname, no remark).
inline void addRosterFriend(const QString &userId, const QString &number)
{
    auto profile = std::make_shared<UserBaseInfo>();
    profile->setVoxlinId(userId);
    profile->setPhoneNum(number);
    auto info = std::make_shared<FriendInfo>();
    info->setUserBaseInfo(profile);
    info->setVoxlinId(userId);
    info->setPhoneNumFormat1(number);
    FriendList::sharedInstance()->addOrUpdatePartFriendInfo(info);
}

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
