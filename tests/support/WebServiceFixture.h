#pragma once

// A fixture that runs the local service's web API in-process on ephemeral loopback ports and points the
// app's web API at it (web and configuration host on the main listener, fallback host on the other).
#include <gtest/gtest.h>

#include "core/DeploymentConfig.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "service/WebApiServer.h"

class WebServiceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WebApiServer::Options options;
        options.sipServers = {{QStringLiteral("127.0.0.1"), 5070}, {QStringLiteral("localhost"), 5071}};
        ASSERT_TRUE(server.start(options));
        DeploymentConfig::setValue(QStringLiteral("webBaseUrl"), server.baseUrl());
        DeploymentConfig::setValue(QStringLiteral("configBaseUrl"), server.baseUrl());
        UserInfoManager::sharedInstance()->saveIpWebUrl(server.fallbackUrl());
        // The app's own request time-outs apply: on a machine busy with other work a reply can take
        // seconds, and a shorter bound failed the exchange and with it the test. A hung test is ended
        // by the hang watchdog, not by a request time-out. The short one a time-out test set stays in
        // the process, so it is undone here for the tests that follow it in a whole run.
        setWebApiTimeoutForTesting(0);
    }

    void TearDown() override { server.stop(); }

    // Stores a demo account as the login screen would.
    static void storeAccount(const char *mobile = "13800000001", const char *password = "demo1234")
    {
        auto *store = UserInfoManager::sharedInstance();
        store->saveName(QString::fromLatin1(mobile), QString::fromLatin1(password));
        store->saveCountryCode(QStringLiteral("0086"));
    }

    // "listener path" of every request received, in order.
    QStringList trail() const
    {
        QStringList out;
        for (const ApiRequest &r : server.received())
            out.append(r.listener + u' ' + r.path);
        return out;
    }

    WebApiServer server;
};
