#include <QApplication>
#include <QCommandLineParser>
#include <QEvent>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

#include "account/LoginBaseViewController.h"
#include "app/AppWiring.h"
#include "calls/CallingView.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "dialer/DialController.h"
#include "dialer/KeypadView.h"
#include "shell/NavigationController.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/gui/Application.h"
#include "platform/Dispatch.h"
#include "platform/SoundPlayer.h"
#include "platform/StartHold.h"
#include "platform/StallMonitor.h"
#include "ui/Image.h"
#ifdef VOXLIN_TEST_CONTROL
#include "tests/support/control/AppControl.h"
#endif

namespace {

// A start whose window is not painted by then (a display that never shows it) goes on without it.
constexpr int kLongestStartHoldMs = 3000;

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

// A notification the app was started for, given as a JSON object on the command line (a desktop
// launcher or another program starts the app this way); anything else is refused with a message.
bool readLaunchNotification(const QCommandLineParser &parser, const QString &option, QVariantMap &into)
{
    if (!parser.isSet(option))
        return true;
    // A notification's payload is small; a larger text is no notification.
    constexpr qsizetype kMaxPayload = 16 * 1024;
    const QByteArray text = parser.value(option).toUtf8();
    QJsonParseError error;
    const QJsonDocument json
        = text.size() <= kMaxPayload ? QJsonDocument::fromJson(text, &error) : QJsonDocument();
    if (!json.isObject()) {
        std::fprintf(
            stderr, "--%s takes a JSON object of at most %d bytes\n", qPrintable(option), int(kMaxPayload));
        return false;
    }
    into = json.object().toVariantMap();
    return true;
}

// Runs `then` once, in the event-loop turn after the widget's first paint: work that must not delay the
// window's first frame.
void afterFirstPaint(QWidget *widget, std::function<void()> then)
{
    class Watch : public QObject
    {
    public:
        Watch(QWidget *widget, std::function<void()> then)
            : QObject(widget)
            , m_then(std::move(then))
        {
            widget->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && m_then) {
                watched->removeEventFilter(this);
                QTimer::singleShot(0, std::exchange(m_then, nullptr));
                deleteLater();
            }
            return false;
        }

    private:
        std::function<void()> m_then;
    };
    if (widget)
        new Watch(widget, std::move(then));
    else
        then();
}

} // namespace

int main(int argc, char **argv)
{
    // No Qt::AA_ShareOpenGLContexts: it would load OpenGL at every start for the web engine, which makes
    // the context it shares with its first page (platform/gui/webengine).
    platform::Application app(argc, argv);
    // Before the first event, so that every delivery of the start is timed.
    platform::StallMonitor::startIfAsked();
    QApplication::setApplicationName(QStringLiteral("Voxlin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Voxlin, free calls between its users."));
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("sign-in"),
        QStringLiteral("Store this account (a mobile number) before starting, as if it had been "
                       "typed on the login screen; the password is read from VOXLIN_PASSWORD "
                       "or from the first line of standard input."),
        QStringLiteral("mobile") });
    parser.addOption({ QStringLiteral("remote-notification"),
        QStringLiteral("Start as if the user opened this push, a JSON object such as "
                       "{\"my_push\": {\"href\": \"ui://gd_gywh\"}}."),
        QStringLiteral("json") });
    parser.addOption({ QStringLiteral("local-notification"),
        QStringLiteral(
            "Start as if the user opened one of the app's own notifications, given by its "
            "user-info JSON object such as {\"cmd\": \"friend_birthday\", \"url\": \"ui://friendlist\"}."),
        QStringLiteral("json") });
    parser.process(app);

    VoxlAppDelegate::LaunchOptions launch;
    if (!readLaunchNotification(parser, QStringLiteral("remote-notification"), launch.remoteNotification)
        || !readLaunchNotification(parser, QStringLiteral("local-notification"), launch.localNotification))
        return 2;

    if (parser.isSet(QStringLiteral("sign-in")) && !storeSignIn(parser.value(QStringLiteral("sign-in"))))
        return 2;

    // What the window's first frame needs is made on workers while the GUI thread builds it. After the
    // last refusal of the command line, whose early return would leave them running.
    // The font database's set-up (fontconfig's configuration, then every installed face) falls to the
    // first text laid out, the sign-in screen's: a GUI thread that gets there first waits for the worker
    // rather than doing it again.
    platform::dispatch_global_async([] { QFontDatabase::families(); });
    // The pictures, in the order the GUI thread asks for them: the sign-in screen the window starts on,
    // its navigation bar, then the phone tab a signed-in start hands over to before the first paint.
    Image::prefetchBuiltinImages(LoginBaseViewController::lookPictureNames()
        + NavigationController::barPictureNames() + DialController::firstPictureNames()
        + KeypadView::pictureNames());
    // The first call comes while the media library loads (on a worker, at the call's first ring): a
    // thread the GUI thread makes meanwhile waits for the load's end, and so does the GUI thread. The
    // sound player (whose thread the ring would start) is made now; the call screen's pictures are drawn
    // once the window has shown itself: drawn from the start they took a core from it (no call can come
    // before the sign-in that follows anyway).
    platform::SoundPlayer::instance();
    // What would compete with the window's first frame waits for it (platform/StartHold.h): the opening
    // of libcurl for the stored account's sign-in and the start's first requests, and the reading and
    // watching of the address book. Bounded, for a start whose window is never painted.
    platform::starthold::hold();
    QTimer::singleShot(kLongestStartHoldMs, &app, [] { platform::starthold::release(); });
    // Kept replies whose keys carry passwords or codes were written by earlier versions.
    purgeSecretReplyCache();
    installAppHooks();
#ifdef VOXLIN_TEST_CONTROL
    appcontrol::startIfAsked();
#endif
    // Before anything else hears of the quit.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        platform::starthold::drop();
        stopWaitersAndTransfers();
    });
    VoxlAppDelegate::sharedInstance()->didFinishLaunching(launch);
    afterFirstPaint(VoxlAppDelegate::sharedInstance()->window(), [] {
        platform::starthold::release();
        CallingView::prefetchPictures();
        KeypadView::prefetchPressedPictures();
    });
    logUnsetHooks();
    const int rc = app.exec();
    if (!shutDownApp()) {
        // A worker still runs: static objects it may use must not be destroyed under it.
        std::fflush(nullptr);
        std::quick_exit(rc);
    }
    return rc;
}
