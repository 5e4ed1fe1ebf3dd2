#pragma once

#include "platform/Hooks.h"

// What several layers ask of the signed-in session, whichever subsystem provides it: the web API
// after a rejected password, the shell's lifecycle, the call-event hub's kick-off and pushes, the
// More screen's log-out. One member per operation, whoever calls it.
struct SessionHooks : HookTable<SessionHooks>
{
    // The app calls every member on the GUI thread, except those marked "any thread".
    // Ends the SIP session (un-registers and releases the account). Any thread: the web login that
    // finds the password refused runs on a worker.
    Hook<void()> sipLogout { this, "sipLogout" };
    // The login screens' flag that asks for the password again.
    Hook<void(bool flag)> setPasswordErrorReLoginFlag { this, "setPasswordErrorReLoginFlag" };
    // The birthday greeting over the whole window.
    Hook<void()> showFriendBirthdayTips { this, "showFriendBirthdayTips" };
};
