#pragma once

// One voxlin-service and the voxlin processes of a test, each app in a home of its own, signed in as a
// demo user with an address book of generated persons and the other demo users.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "AppProcess.h"
#include "support/GroupCallPeer.h"

class AppFixture : public ::testing::Test
{
protected:
    // The service's own options (its holding time, say) for the whole test.
    explicit AppFixture(const QStringList &serviceArguments = {})
        : service(serviceArguments)
    {
    }

    void SetUp() override { ASSERT_TRUE(service.started()) << "voxlin-service did not start"; }
    // The apps go before the service they talk to.
    void TearDown() override
    {
        peers.clear();
        apps.clear();
    }

    static QString demoMobile(int n) { return QStringLiteral("1380000000%1").arg(n); }
    static QString demoUserId(int n) { return QStringLiteral("10000%1").arg(n); }

    // Demo user n signed in, its book holding `persons` generated persons and demo users 1…lastDemo but
    // itself (its friends); ready once its tab shell shows.
    AppProcess &signedIn(int n, int persons = 20, bool dialGuide = false, int lastDemo = 4)
    {
        AppProcess::Options options;
        options.dialGuide = dialGuide;
        options.persons = persons;
        for (int other = 1; other <= lastDemo; ++other) {
            if (other != n)
                options.people << QStringLiteral("演示 用户%1:%2").arg(other).arg(demoMobile(other));
        }
        return signedIn(n, options);
    }

    // Demo user n signed in with a book and start of one's own.
    AppProcess &signedIn(int n, AppProcess::Options options)
    {
        options.mobile = demoMobile(n);
        const bool dialGuide = options.dialGuide;
        AppProcess &app = start(QStringLiteral("home-%1").arg(n), options);
        EXPECT_TRUE(app.waitForScreen(QStringLiteral("PreviewController"), 30000)) << app.last().toStdString();
        passTour(app);
        // The dial tab's first-run guide covers the tab strip until it is tapped away.
        if (!dialGuide) {
            EXPECT_TRUE(app.waitFor({ { QStringLiteral("tabBar"), true } })) << app.last().toStdString();
        }
        return app;
    }

    // The feature tour of the first sign-in is paged through with swipes; a swipe past its last page
    // closes it. No swipe follows its closing: one would land on whatever shows under it (the dial
    // tab's guide goes at a tap).
    static void passTour(AppProcess &app)
    {
        const QJsonObject tour { { QStringLiteral("class"), QStringLiteral("PreviewController") } };
        for (int page = 0; page < 8; ++page) {
            app.ask(QStringLiteral("drag"),
                { { QStringLiteral("x1"), 280 }, { QStringLiteral("y1"), 300 }, { QStringLiteral("x2"), 40 },
                    { QStringLiteral("y2"), 300 } });
            if (app.waitFor({ { QStringLiteral("lacks"), tour } }, 1000))
                return;
        }
        ADD_FAILURE() << "the tour did not close: " << app.last().toStdString();
    }

    // The group tab's "+" with these friends chosen in its picker; `start` is the picker's start button,
    // ready for its tap.
    static void pickFriendsFromPlus(AppProcess &app, const QStringList &names, QJsonObject &start)
    {
        ASSERT_TRUE(app.tab(2));
        ASSERT_TRUE(app.waitForScreen(QStringLiteral("GroupTalkController"))) << app.last().toStdString();
        ASSERT_TRUE(app.clickName(QStringLiteral("createGroupButton")));
        ASSERT_TRUE(app.waitForScreen(QStringLiteral("SelectContactsView"))) << app.last().toStdString();
        // The friends come with the matched address book, a moment after the sign-in.
        for (const QString &name : names) {
            ASSERT_TRUE(app.waitFor({ { QStringLiteral("row"), name } }, 30000)) << app.last().toStdString();
            ASSERT_TRUE(app.clickRow(name)) << app.last().toStdString();
        }
        start = { { QStringLiteral("contains"), QStringLiteral("发起群聊( %1 )").arg(names.size()) } };
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), start } })) << app.last().toStdString();
    }

    // Demo user n as a scripted app (no window to look at), signed in and registered.
    GroupCallPeer &scriptedApp(int n)
    {
        const QString home = dir.filePath(QStringLiteral("peer-%1").arg(n));
        QDir().mkpath(home);
        peers.push_back(std::make_unique<GroupCallPeer>(service.baseUrl(), home, demoMobile(n)));
        EXPECT_FALSE(peers.back()->next("reg ok").empty());
        return *peers.back();
    }

    // From the login form: the number and the password typed in as a user types them, then "登录"; ready
    // when the tab shell shows.
    static void signInAs(AppProcess &app, const QString &mobile)
    {
        ASSERT_TRUE(app.waitForScreen(QStringLiteral("LoginEntryViewController"))) << app.last().toStdString();
        int index = 0;
        for (const QString &text : { mobile, QStringLiteral("demo1234") }) {
            ASSERT_TRUE(app.click({ { QStringLiteral("class"), QStringLiteral("LoginTextField") },
                { QStringLiteral("in"), QStringLiteral("LoginEntryViewController") }, { QStringLiteral("index"), index++ } }))
                << app.last().toStdString();
            app.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Ctrl+A") } });
            app.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Backspace") } });
            ASSERT_TRUE(app.type(text));
        }
        ASSERT_TRUE(app.click({ { QStringLiteral("class"), QStringLiteral("ImageButton") }, { QStringLiteral("text"), QStringLiteral("登录") },
            { QStringLiteral("in"), QStringLiteral("LoginEntryViewController") } }))
            << app.last().toStdString();
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("tabBar"), true } }, 30000)) << app.last().toStdString();
    }

    // The tab with its root screen on show. A card the sign-in put up (the friends online) may take the
    // first tap on the strip: it goes as the user puts it away.
    static bool showTab(AppProcess &app, int index, const QString &screen)
    {
        return testutil::waitUntil(
            [&] {
                app.ask(QStringLiteral("reset"));
                app.tab(index);
                return app.waitForScreen(screen, 2000);
            },
            30000);
    }

    // 更多 → 通用设置 → 退出登录 → 确定; ready when the login form shows.
    static void signOut(AppProcess &app)
    {
        ASSERT_TRUE(app.tapTab(3)) << app.last().toStdString();
        const std::string tapped = app.last().toStdString();
        ASSERT_TRUE(app.waitForText(QStringLiteral("通用设置"))) << "tap: " << tapped << " now: " << app.last().toStdString();
        ASSERT_TRUE(app.clickText(QStringLiteral("通用设置")));
        ASSERT_TRUE(app.waitForText(QStringLiteral("退出登录")));
        ASSERT_TRUE(app.clickText(QStringLiteral("退出登录")));
        ASSERT_TRUE(app.waitForText(QStringLiteral("确定要退出吗"))) << app.last().toStdString();
        ASSERT_TRUE(app.clickText(QStringLiteral("确定")));
        ASSERT_TRUE(app.waitForScreen(QStringLiteral("LoginEntryViewController"))) << app.last().toStdString();
    }

    // The service's kick-off of demo user n, as when his account signs in on another device.
    void kickOff(int n)
    {
        service.controlPost(QStringLiteral("/control/push"),
            { { QStringLiteral("user"), demoUserId(n) },
                { QStringLiteral("command"),
                    QJsonObject { { QStringLiteral("errno"), 0 }, { QStringLiteral("cmd"), QStringLiteral("kickoff") },
                        { QStringLiteral("content"), QString() },
                        { QStringLiteral("data"), QJsonObject { { QStringLiteral("time"), QStringLiteral("12:00") } } } } } });
    }

    // A first start: an empty home, no account.
    AppProcess &firstStart(const QString &homeName)
    {
        AppProcess &app = start(homeName, {});
        return app;
    }

    AppProcess &start(const QString &homeName, const AppProcess::Options &options)
    {
        apps.push_back(std::make_unique<AppProcess>(service, dir.filePath(homeName), options));
        EXPECT_TRUE(apps.back()->connected()) << "no control channel in " << homeName.toStdString();
        return *apps.back();
    }

    // The home signedIn(n) starts demo user n in, to seed before the start.
    QString homeOf(int n) const { return dir.filePath(QStringLiteral("home-%1").arg(n)); }

    // Where screenshots go when VOXLIN_SHOTS_DIR names a folder; nothing is saved otherwise.
    static void shot(AppProcess &app, const QString &name)
    {
        const QString folder = QString::fromLocal8Bit(qgetenv("VOXLIN_SHOTS_DIR"));
        if (!folder.isEmpty())
            app.shot(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    QTemporaryDir dir;
    ServiceProcess service;
    std::vector<std::unique_ptr<AppProcess>> apps;
    std::vector<std::unique_ptr<GroupCallPeer>> peers;
};
