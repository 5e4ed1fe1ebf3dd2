#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

#include "app/AppWiring.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "core/shell/VoxlAppDelegate.h"
#ifdef VOXLIN_TEST_CONTROL
#include "tests/support/control/AppControl.h"
#endif

namespace {

// The password of --sign-in: from VOXLIN_PASSWORD (removed from the environment at once, so that no
// child process inherits it), else the first line of standard input. Never from the command line,
// where every user of the machine could read it.
QString signInPassword()
{
    const QByteArray fromEnvironment = qgetenv("VOXLIN_PASSWORD");
    qunsetenv("VOXLIN_PASSWORD");
    if (!fromEnvironment.isEmpty())
        return QString::fromUtf8(fromEnvironment);
    QTextStream input(stdin);
    return input.readLine().trimmed();
}

// Stores the account as if it had been typed on the login screen; false with a message when it cannot.
bool storeSignIn(const QString &mobile)
{
    if (mobile.isEmpty() || mobile.contains(u':')) {
        std::fprintf(stderr,
            "--sign-in takes the mobile number only; the password comes from VOXLIN_PASSWORD "
            "or standard input\n");
        return false;
    }
    const QString password = signInPassword();
    if (password.isEmpty()) {
        std::fprintf(stderr, "--sign-in: no password in VOXLIN_PASSWORD or on standard input\n");
        return false;
    }
    storeSignInAccount(mobile, password);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Voxlin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Voxlin, free calls between its users."));
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("sign-in"),
        QStringLiteral("Store this account (a mobile number) before starting, as if it had been "
                       "typed on the login screen; the password is read from VOXLIN_PASSWORD "
                       "or from the first line of standard input."),
        QStringLiteral("mobile") });
    parser.process(app);

    if (parser.isSet(QStringLiteral("sign-in")) && !storeSignIn(parser.value(QStringLiteral("sign-in"))))
        return 2;

    // Kept replies whose keys carry passwords or codes were written by earlier versions.
    purgeSecretReplyCache();
    installAppHooks();
#ifdef VOXLIN_TEST_CONTROL
    appcontrol::startIfAsked();
#endif
    // Before anything else hears of the quit.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { stopWaitersAndTransfers(); });
    VoxlAppDelegate::sharedInstance()->didFinishLaunching();
    logUnsetHooks();
    const int rc = app.exec();
    if (!shutDownApp()) {
        // A worker still runs: static objects it may use must not be destroyed under it.
        std::fflush(nullptr);
        std::quick_exit(rc);
    }
    return rc;
}
