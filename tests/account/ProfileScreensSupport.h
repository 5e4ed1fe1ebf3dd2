// What the profile screen tests share: a signed-in account against the local service with its own
// cached profile row, a navigation stack to push on, and a delegate that records what it is told.
#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

#include "account/UserBL.h"
#include "account/UserDBDao.h"
#include "account/UserinfoPassValueDelegate.h"
#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "shell/NavigationController.h"
#include "platform/TimerSource.h"
#include "support/HostedScreen.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "ui/AlertView.h"
#include "ui/QvProgressHUD.h"

class RecordingProfileDelegate : public QObject, public UserinfoPassValueDelegate
{
public:
    void modifyNickname(const QString &v) override { calls << QStringLiteral("nickname:") + v; }
    void modifySex(int v) override { calls << QStringLiteral("sex:%1").arg(v); }
    void modifyBirthday(const QString &v) override { calls << QStringLiteral("birthday:") + v; }
    void modifyProvince(const QString &v) override { calls << QStringLiteral("province:") + v; }
    void modifyCity(const QString &v) override { calls << QStringLiteral("city:") + v; }
    void modifySignature(const QString &v) override { calls << QStringLiteral("signature:") + v; }
    QStringList calls;
};

// The first demo account signed in to the web API, with its own database.
class SignedInProfiles : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        storeAccount();
        ASSERT_TRUE(webLogin());
        DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
        server.clearReceived();
    }
};

class ProfileScreens : public SignedInProfiles
{
protected:
    void SetUp() override
    {
        SignedInProfiles::SetUp();
        if (HasFatalFailure())
            return;
        // The own row, as the page's first fetch leaves it.
        bool fetched = false;
        UserBL().getUserInfoById(QStringLiteral("100001"), QString(), QString(),
            [&](const UserBaseInfoPtr &, const ApiError &) { fetched = true; });
        ASSERT_TRUE(testutil::waitUntil([&] { return fetched; }));
        server.clearReceived();
        // The profile screens open from the More tab.
        root = new ViewController(QStringLiteral("MoreViewController"));
        host = std::make_unique<HostedScreen>(root, 3, HostedScreen::As::TabRoot);
        nav = host->stack();
    }
    void TearDown() override
    {
        for (AlertView *alert : AlertView::visibleAlerts())
            delete alert;
        host.reset();
        platform::TimerSource::setInstance(nullptr);
        SignedInProfiles::TearDown();
    }

    static QString alertMessage()
    {
        const auto alerts = AlertView::visibleAlerts();
        return alerts.isEmpty() ? QString() : alerts.last()->message();
    }
    // The decoded form bodies of the profile changes the service received, in order.
    QStringList changeBodies() const
    {
        QStringList bodies;
        for (const ApiRequest &r : server.received()) {
            if (r.path == QLatin1String("/user/mod_userinfo.php"))
                bodies << QUrl::fromPercentEncoding(r.body);
        }
        return bodies;
    }
    bool waitForChanges(int count) const
    {
        return testutil::waitUntil([&] { return changeBodies().size() >= count; });
    }
    static UserBaseInfoPtr ownRow()
    {
        return UserDBDao().getLocalUserInfofoByVoxLinId(QStringLiteral("100001"));
    }

    ViewController *root = nullptr;
    std::unique_ptr<HostedScreen> host;
    NavigationController *nav = nullptr;
    RecordingProfileDelegate delegate;
    // A test that needs the clock installs it; it outlives everything the screens left on it.
    platform::ManualTimerSource clock;
};
