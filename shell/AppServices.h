#pragma once

#include <QString>

#include <functional>

#include "platform/Hooks.h"

class QWidget;
class ViewController;

// The operations of the later features that start-up and the lifecycle call. Each feature installs its
// operations at start-up (main); an empty one is skipped, so the shell runs before every feature exists.
struct AppServices : HookTable<AppServices>
{
    // The app calls every member on the GUI thread, except those marked "any thread".
    // SIP layer (call-control functions).
    Hook<void()> sipInit { this, "sipInit" };
    Hook<void()> sipLogin { this, "sipLogin" };
    Hook<void()> sipBecomeActive { this, "sipBecomeActive" };
    Hook<void()> sipEnterBackground { this, "sipEnterBackground" };
    Hook<void()> sipEnterForeground { this, "sipEnterForeground" };
    Hook<void()> sipUninit { this, "sipUninit" };
    // The server-configuration and upgrade check of the call-event hub.
    Hook<void()> upgrade { this, "upgrade" };

    // Long-lived lists made once after the first hand-over. The roster's and the upload's any thread:
    // the automatic sign-in does its after-login work on its own queue.
    Hook<void()> createHomeLocationLookup { this, "createHomeLocationLookup" };
    Hook<void()> createSystemCallLog { this, "createSystemCallLog" };
    Hook<void()> createAddressBook { this, "createAddressBook" };
    Hook<void()> createFriendRoster { this, "createFriendRoster" }; // any thread
    Hook<void()> markUserAsVip { this, "markUserAsVip" };
    Hook<void()> loadRosterWhenInit { this, "loadRosterWhenInit" }; // any thread
    Hook<void()> getAllRostersAgainFromServer { this, "getAllRostersAgainFromServer" }; // any thread
    Hook<void()> addEventLogin { this, "addEventLogin" };
    Hook<void()> uploadContact { this, "uploadContact" }; // any thread

    // Signed-out screens.
    Hook<bool()> getPasswordErrorReLoginFlag { this, "getPasswordErrorReLoginFlag" };
    Hook<ViewController *()> makeFeatureTour { this, "makeFeatureTour" };
    // The live feature tour's music: stopped in the background, restarted when it shows its page 2.
    Hook<void()> previewStopMusic { this, "previewStopMusic" };
    Hook<void()> previewPlayMusicOnPage2 { this, "previewPlayMusicOnPage2" };

    // Call engine: the kept incoming-call local notification, answering or refusing from it, the
    // ringing.
    Hook<void()> cancelTheInComingNotification { this, "cancelTheInComingNotification" };
    Hook<void()> onAutoAccept { this, "onAutoAccept" };
    Hook<void()> acceptGroupChat { this, "acceptGroupChat" };
    Hook<void()> onAutoRefuse { this, "onAutoRefuse" };
    Hook<void()> refuseGroupChat { this, "refuseGroupChat" };
    Hook<bool()> hasLiveCallScreen { this, "hasLiveCallScreen" };
    Hook<void()> stopP2pCallSound { this, "stopP2pCallSound" };

    // Contacts and friends.
    Hook<void()> refreshContactInfo { this, "refreshContactInfo" };
    // How many friends of the live roster have their birthday today.
    Hook<int()> todayBirthdayFriendCount { this, "todayBirthdayFriendCount" };

    // After a web login: the view that checks the theme pack in use for a newer file, over the given
    // window. The application delegate makes one per process and keeps it.
    Hook<QWidget *(QWidget *window)> makeLoginThemeUpdateView { this, "makeLoginThemeUpdateView" };

    // The More screen's log-out, which presents a fresh login entry and sets the re-login flag.
    Hook<void()> logoutCurrentCount { this, "logoutCurrentCount" };
};
