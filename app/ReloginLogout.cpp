/*
 * Ends the session's data first and shows the login entry last, so the sign-out takes effect even
 * when no screen can be presented.
 */
#include "app/ReloginLogout.h"

#include "account/LoginBaseViewController.h"
#include "account/LoginEntryViewController.h"
#include "app/RosterWiring.h"
#include "core/UserInfoManager.h"
#include "core/shell/AppServices.h"
#include "core/shell/VoxlAppDelegate.h"
#include "ui/Image.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationStack.h"

void reloginLogout()
{
    callIfSet(AppServices::instance().sipLogout);
    // The next account must not see this one's friends.
    clearRosterAtLogout();
    auto *settings = UserInfoManager::sharedInstance();
    // The stored name is written back unchanged because saveName takes both values; only the
    // password becomes empty.
    settings->saveName(settings->getUserName(), QStringLiteral(""));
    LoginBaseViewController::setPasswordErrorReLoginFlag(true);
    NavigationStack *dialTab = VoxlAppDelegate::sharedInstance()->getTabBarCurrentController();
    // With a screen already presented, a repeated call stops here instead of stacking a second
    // login entry.
    if (!dialTab || dialTab->presentedViewController())
        return;
    auto *login = new NavigationStack(new LoginEntryViewController);
    login->navigationBar()->setBackgroundImage(Image::imageNamed(QStringLiteral("public_nav_bg_64.png")));
    login->setNavigationBarHidden(true);
    dialTab->presentViewController(login);
}
