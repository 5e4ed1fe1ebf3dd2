#pragma once

#include <QString>

#include <functional>

class QWidget;
class ViewController;

// The operations of the later features that start-up and the lifecycle call. Each feature installs its
// operations at start-up (main); an empty one is skipped, so the shell runs before every feature exists.
struct AppServices
{
    // SIP layer (call-control functions).
    std::function<void()> sipInit;
    std::function<void()> sipLogin;
    std::function<void()> sipBecomeActive;
    std::function<void()> sipEnterBackground;
    std::function<void()> sipEnterForeground;
    std::function<void()> sipLogout;
    std::function<void()> sipUninit;
    // The server-configuration and upgrade check of the call-event hub.
    std::function<void()> upgrade;

    // Long-lived lists made once after the first hand-over.
    std::function<void()> createHomeLocationLookup;
    std::function<void()> createSystemCallLog;
    std::function<void()> createAddressBook;
    std::function<void()> createFriendRoster;
    std::function<void()> markUserAsVip;
    std::function<void()> loadRosterWhenInit;
    std::function<void()> getAllRostersAgainFromServer;
    std::function<void()> addEventLogin;
    std::function<void()> uploadContact;

    // Signed-out screens.
    std::function<bool()> getPasswordErrorReLoginFlag;
    std::function<void(bool)> setPasswordErrorReLoginFlag;
    std::function<ViewController *()> makeFeatureTour;
    // The live feature tour's music: stopped in the background, restarted when it shows its page 2.
    std::function<void()> previewStopMusic;
    std::function<void()> previewPlayMusicOnPage2;

    // Call engine: the kept incoming-call local notification, answering from it, the ringing.
    std::function<void()> cancelTheInComingNotification;
    std::function<void()> onAutoAccept;
    std::function<void()> acceptGroupChat;
    std::function<bool()> hasLiveCallScreen;
    std::function<void()> stopP2pCallSound;

    // Contacts and friends.
    std::function<void()> refreshContactInfo;
    std::function<void()> showFriendBirthdayTips;
    // How many friends of the live roster have their birthday today.
    std::function<int()> todayBirthdayFriendCount;

    // After a web login: the view that checks the theme pack in use for a newer file, over the given
    // window. The application delegate makes one per process and keeps it.
    std::function<QWidget *(QWidget *window)> makeLoginThemeUpdateView;

    // The More screen's log-out, which presents a fresh login entry and sets the re-login flag.
    std::function<void()> logoutCurrentCount;

    static AppServices &instance();
};

inline void callIfSet(const std::function<void()> &f)
{
    if (f)
        f();
}
