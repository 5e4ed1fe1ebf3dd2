#pragma once

#include <QString>

#include <functional>
#include <vector>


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
struct ShellScreens
{
    std::function<ViewController *()> dialController;
    std::function<ViewController *()> contactsView;
    std::function<ViewController *()> groupTalkController;
    std::function<ViewController *()> moreViewController;
    std::function<ViewController *()> loginEntryViewController;

    // Calls into features the shell triggers.
    std::function<void()> compareContactsChange;
    std::function<void()> moreGetUserinfo;

    // Screens the link router opens in other features.
    std::function<ViewController *()> friendListViewController;
    // The single call entry of the keypad (free call or the desktop's phone).
    std::function<void(const QString &number)> startCall;
    // Marks the address-book person with this number as a friend and opens its detail; false when the
    // number is in nobody's card.
    std::function<bool(const QString &number)> openFriendContactByNumber;
    // Opens one page of the More screen by the name of its operation ("goAboutViewController", …).
    std::function<void(const QString &operation)> openMorePage;

    static ShellScreens &instance();

    // The screen the maker builds. A maker left unset is a wiring fault that the start-up check reports;
    // the slot then gets an empty screen under the nib name, so the app stays usable rather than crash.
    static ViewController *build(const std::function<ViewController *()> &maker, const QString &nibName);
};
