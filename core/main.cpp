/*
 * Starts the program: it reads the command line, optionally stores an account, fills the function
 * tables the shell calls through, then launches the application delegate and runs the event loop.
 * The shell reaches the SIP calls and the login counter only through the AppServices entries set
 * here. An entry that is still empty when the shell wants it is skipped, so the tables are filled
 * before the launch.
 */
#include <QApplication>
#include <QCommandLineParser>

#include "account/AccountScreens.h"
#include "calls/CallControl.h"
#include "calls/CallEventLog.h"
#include "calls/SIPServerListManager.h"
#include "core/WebApiHooks.h"
#include "core/UserInfoManager.h"
#include "core/shell/AppServices.h"
#include "core/shell/VoxlAppDelegate.h"
#include "friends/RankInfoManager.h"

namespace {

// The SIP layer behind the application delegate's lifecycle; the call-event hub replaces the
// receiver of call events when it lands.
void installCallControl()
{
    auto &services = AppServices::instance();
    // The event receiver is fetched when sipInit is called, not while the table is being filled.
    services.sipInit = [] { sipInit(CallEventLog::sharedInstance()); };
    services.sipLogin = [] { sipLogin(); };
    services.sipBecomeActive = [] { sipBecomeActive(); };
    services.sipEnterBackground = [] { sipEnterBackground(); };
    services.sipEnterForeground = [] { sipEnterForeground(); };
    services.sipLogout = [] { sipLogout(); };
    services.sipUninit = [] { sipUninit(); };
    WebApiHooks::update([](WebApiHooks &hooks) { hooks.sipLogout = [] { sipLogout(); }; });
}

// The usage counters: one login counted per day when the background data is set up.
void installFriendServices()
{
    AppServices::instance().addEventLogin = [] {
        RankInfoManager::sharedInstance()->addEventLogin(RankInfoManager::kEventLogin);
    };
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Voxlin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Voxlin, free calls between its users."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("sign-in"),
                      QStringLiteral("Store this account (mobile number and password, \"mobile:password\") before "
                                     "starting, as if it had been typed on the login screen."),
                      QStringLiteral("account")});
    // Ends the process itself for --help or an unknown option, so nothing has been stored by then.
    parser.process(app);

    auto *settings = UserInfoManager::sharedInstance();
    const QString account = parser.value(QStringLiteral("sign-in"));
    if (!account.isEmpty()) {
        const QString mobile = account.section(u':', 0, 0);
        // Takes everything after the first colon, so a password may contain colons: "138:a:b"
        // gives mobile "138" and password "a:b". Without a colon the password is empty and nothing
        // is stored.
        const QString password = account.section(u':', 1);
        if (!mobile.isEmpty() && !password.isEmpty()) {
            settings->saveName(mobile, password);
            settings->savePwd(password);
            settings->saveCountryCode(QStringLiteral("0086"));
        }
    }

    SIPServerListManager::installWebLoginHook();
    installAccountServices();
    installCallControl();
    installFriendServices();
    VoxlAppDelegate::sharedInstance()->didFinishLaunching();
    const int rc = app.exec();
    // Runs while app still exists, as app is destroyed only when main returns.
    VoxlAppDelegate::resetForTesting();
    return rc;
}
