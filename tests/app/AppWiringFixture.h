#pragma once

// The executable's start-up wiring run in-process against the local service: the app's own hooks, the
// SIP stack's only counted, and the app delegate and call engine shut down after each test.
#include <QPointer>

#include <atomic>

#include "account/LoginEntryViewController.h"
#include "app/AppWiring.h"
#include "calls/CallingObject.h"
#include "calls/CallingUIView.h"
#include "core/SessionHooks.h"
#include "platform/Dispatch.h"
#include "shell/AppServices.h"
#include "shell/TabBarController.h"
#include "shell/VoxlAppDelegate.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "ui/NavigationStack.h"

class AppWiring : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        installAppHooks();
        // The SIP stack has its own tests; here its hooks only count, so no stack starts.
        auto &services = AppServices::instance();
        for (auto *hook : { &services.sipInit, &services.sipLogin, &services.sipBecomeActive,
                 &services.sipEnterBackground, &services.sipEnterForeground, &services.sipUninit })
            *hook = [] {};
        SessionHooks::instance().sipLogout = [this] { ++sipLogouts; };
    }
    void TearDown() override
    {
        // Retired login workers may still hand work to the GUI thread and reach the app delegate: they
        // end, with the GUI thread turning, before the delegate they would otherwise recreate goes.
        testutil::waitUntil([] { return platform::SerialQueue::joinRetired(0); }, 60000);
        VoxlAppDelegate::shutDown();
        CallingObject::shutDown();
        if (CallingUIView *screen = CallingUIView::sharedInstance())
            screen->hideCallingUIView();
        WebServiceFixture::TearDown();
    }

    static VoxlAppDelegate *launch()
    {
        auto *app = VoxlAppDelegate::sharedInstance();
        app->didFinishLaunching();
        return app;
    }

    // The login entry presented over the dial tab by a log-out, or none.
    static LoginEntryViewController *presentedLoginEntry()
    {
        NavigationStack *dialTab = VoxlAppDelegate::sharedInstance()->getTabBarCurrentController();
        auto *presented = dialTab ? qobject_cast<NavigationStack *>(dialTab->presentedViewController()) : nullptr;
        return presented ? qobject_cast<LoginEntryViewController *>(presented->topViewController()) : nullptr;
    }

    static bool shellShown()
    {
        TabBarController *shell = VoxlAppDelegate::sharedInstance()->tabBarController();
        return shell && shell->isVisible();
    }

    std::atomic<int> sipLogouts { 0 };
};

