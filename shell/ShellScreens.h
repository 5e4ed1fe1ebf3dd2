#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "platform/Hooks.h"
#include "ui/ViewController.h"

// What the shell needs of the dial tab's root screen; the dialer's screen implements it.
class DialScreen
{
public:
    virtual ~DialScreen() = default;
    virtual bool keypadVisibleStatus() const = 0;
    // The typed-number guard: set for one second after the typed number became empty.
    virtual bool getPhoneNumberLengthFlag() const = 0;
    virtual void setPhoneNumberLangthFlag(bool flag) = 0;
};

// Makers of the screens the shell hosts but other parts of the app own. Each feature installs its maker
// at start-up (app/). Every member is called on the GUI thread.
struct ShellScreens : HookTable<ShellScreens>
{
    // The app calls every member on the GUI thread.
    Hook<ViewController *()> dialController { this, "dialController" };
    Hook<ViewController *()> contactsView { this, "contactsView" };
    Hook<ViewController *()> groupTalkController { this, "groupTalkController" };
    Hook<ViewController *()> moreViewController { this, "moreViewController" };
    Hook<ViewController *()> loginEntryViewController { this, "loginEntryViewController" };

    // Calls into features the shell triggers.
    Hook<void()> compareContactsChange { this, "compareContactsChange" };
    Hook<void()> moreGetUserinfo { this, "moreGetUserinfo" };

    // Screens the link router opens in other features.
    Hook<ViewController *()> friendListViewController { this, "friendListViewController" };
    // The single call entry of the keypad (free call or the desktop's phone).
    Hook<void(const QString &number)> startCall { this, "startCall" };
    // Marks the address-book person with this number as a friend and opens its detail; false when the
    // number is in nobody's card.
    Hook<bool(const QString &number)> openFriendContactByNumber { this, "openFriendContactByNumber" };
    // Opens one page of the More screen by the name of its operation ("goAboutViewController", …).
    Hook<void(const QString &operation)> openMorePage { this, "openMorePage" };

    // The screen the maker builds. A maker left unset is a wiring fault that the start-up check reports;
    // the slot then gets an empty screen under the nib name, so the app stays usable rather than crash.
    static ViewController *build(const Hook<ViewController *()> &maker, const QString &nibName);
};
