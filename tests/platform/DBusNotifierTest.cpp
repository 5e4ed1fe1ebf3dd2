/*
 * Runs the desktop notifier against a real dbus-daemon with a small notification server on it, and
 * checks which notifier is chosen, what reaches the server and how its reports come back. The
 * fixture starts the daemon and opens the client connection; a test then starts the server, if it
 * wants one, before it calls makeDesktopNotifier, because the choice depends on whether the
 * service is there. Server and notifier share the test's thread, so calls and signals travel only
 * while waitUntil lets events run. The last test needs no bus and checks the start-up decision to
 * disable it.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QWidget>

#include <memory>

#include "platform/gui/Application.h"
#include "platform/gui/BannerNotifier.h"
#include "platform/gui/DBusNotifier.h"
#include "support/TestUtil.h"

namespace {

// The desktop's notification server, as small as the notifier needs: it keeps what it was asked to
// show and can report a click on an action.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One Notify call as received, with the id that was returned for it. The actions are a flat
    // list of pairs, a key followed by its label.
    struct Shown
    {
        uint id;
        QString summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Shown> shown;
    // Ids the notifier asked to close, in order of arrival; the entries in shown stay as they are.
    QList<uint> closed;

public slots:
    // The parameter types and their order form the D-Bus signature of the call, so they must stay
    // as the notification interface defines them. The unnamed ones are the application name, the
    // id to replace, the icon and the timeout.
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
        const QStringList &actions, const QVariantMap &hints, int)
    {
        // Ids count from 1, as the protocol does not allow 0 for a notification: the first call
        // finds an empty list and gets 0 + 1.
        shown.append({ uint(shown.size() + 1), summary, body, actions, hints });
        return shown.last().id;
    }
    void CloseNotification(uint id) { closed.append(id); }
    QStringList GetCapabilities() { return { QStringLiteral("actions"), QStringLiteral("body") }; }

signals:
    // The object is registered with its signals exported, so emitting this in a test sends a real
    // signal over the bus to the notifier.
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
};

// A session bus of the test's own: a dbus-daemon child process on a private address.
class PrivateBus : public ::testing::Test
{
protected:
    // Without the daemon program the test is skipped, not failed. GoogleTest still calls TearDown
    // after a skip or a failed assertion here, so TearDown has to cope with a client and a daemon
    // that were never set up.
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs it)";
        m_daemon.start(daemon, { "--session", "--nofork", "--print-address" });
        ASSERT_TRUE(m_daemon.waitForStarted(5000));
        // The daemon prints its address once it is ready to be reached, so a complete line also
        // means that connecting can begin.
        ASSERT_TRUE(testutil::waitUntil([&] { return m_daemon.canReadLine(); }));
        // The line break has to go, or it would become part of the address.
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        // Qt keeps connections in a table by name. The client and the server use different names
        // to get two separate connections, so their calls really pass through the daemon.
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_address, QStringLiteral("notifier-client")));
        ASSERT_TRUE(client->isConnected());
    }
    void TearDown() override
    {
        // The handle is dropped first, then both names are closed, so the next test can open the
        // same names on its own daemon. A name that was never opened does no harm here.
        client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("notifier-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notifier-server"));
        // After a skip the process never ran, and there is nothing to stop.
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(5000);
        }
    }
    // Puts the server on the bus over its own connection. The object is registered before the
    // service name, so whoever sees the name also finds the object. The server stays the caller's
    // and must live as long as the test uses it.
    void startServer(FakeNotificationServer *server)
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("notifier-server"));
        ASSERT_TRUE(bus.registerObject(QLatin1String(platform::DBusNotifier::kPath), server,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(bus.registerService(QLatin1String(platform::DBusNotifier::kService)));
    }

    std::unique_ptr<QDBusConnection> client;

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace

TEST_F(PrivateBus, TheDesktopServerGetsTheCallNoticeAndReportsItsAction)
{
    FakeNotificationServer server;
    startServer(&server);
    std::unique_ptr<platform::Notifier> notifier = platform::makeDesktopNotifier(*client);
    // With the service name taken on this bus, the choice must fall on the D-Bus notifier and not
    // on the banner.
    ASSERT_NE(dynamic_cast<platform::DBusNotifier *>(notifier.get()), nullptr);
    QList<platform::LocalNotification> opened;
    notifier->setOpenedHandler([&](const platform::LocalNotification &n, const QString &) { opened.append(n); });

    notifier->presentLocalNotificationNow({ QStringLiteral("incoming"), QStringLiteral("张三 正在呼叫您"),
        QStringLiteral("接听"), QStringLiteral("ringing.wav"), { { "cmd", "call" } } });
    // The notice counts as pending until the server's reply with the id has come in, which cannot
    // happen before events run.
    EXPECT_TRUE(notifier->hasPendingNotifications());
    ASSERT_TRUE(testutil::waitUntil([&] { return !notifier->hasPendingNotifications(); }));
    ASSERT_EQ(server.shown.size(), 1);
    EXPECT_EQ(server.shown[0].body, QStringLiteral("张三 正在呼叫您"));
    // With no further answers there is a single pair: the key "default", which stands for a click
    // on the notice itself, and the main action's label.
    EXPECT_EQ(server.shown[0].actions, (QStringList { "default", "接听" }));
    // Urgency 2 is the critical level of the notification protocol.
    EXPECT_EQ(server.shown[0].hints.value("urgency").toInt(), 2);
    EXPECT_TRUE(server.shown[0].hints.value("sound-file").toString().endsWith("/ringing.wav"));

    // The report names the main answer by its text instead of "default", and that too must open
    // the notice.
    emit server.ActionInvoked(server.shown[0].id, QStringLiteral("接听"));
    ASSERT_TRUE(testutil::waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0].userInfo.value("cmd").toString(), QStringLiteral("call"));

    notifier->cancelLocalNotification(QStringLiteral("incoming"));
    ASSERT_TRUE(testutil::waitUntil([&] { return server.closed.size() == 1; }));
    // The notifier knows the notice by its own text id and must translate that into the number the
    // server gave it.
    EXPECT_EQ(server.closed[0], server.shown[0].id);
}

// A notice with further answers shows each as a button of its own; the server's report of one names
// it, the notice itself stands for the main answer, and a key the notice never offered is dropped.
TEST_F(PrivateBus, ACallNoticeOffersAnswerAndRefuseAsButtonsAndReportsTheOneChosen)
{
    FakeNotificationServer server;
    startServer(&server);
    std::unique_ptr<platform::Notifier> notifier = platform::makeDesktopNotifier(*client);
    QStringList chosen;
    notifier->setOpenedHandler([&](const platform::LocalNotification &, const QString &action) { chosen.append(action); });
    // The last field lists the further answers, here one to refuse the call.
    notifier->presentLocalNotificationNow({ QStringLiteral("incoming"), QStringLiteral("张三 正在呼叫您"),
        QStringLiteral("接听"), QStringLiteral("ringing.wav"), {}, { QStringLiteral("拒绝") } });
    ASSERT_TRUE(testutil::waitUntil([&] { return !notifier->hasPendingNotifications(); }));
    ASSERT_EQ(server.shown.size(), 1);
    // Three pairs of key and label: the notice itself, the main answer as a button, and the
    // refusal. The buttons use their label as the key, which is why those texts appear twice.
    EXPECT_EQ(server.shown[0].actions, (QStringList { "default", "接听", "接听", "接听", "拒绝", "拒绝" }));
    // What the server reports beside what the handler must receive: "default" turns into the main
    // answer's text, the other two pass through unchanged.
    const struct
    {
        const char *key;
        const char *reported;
    } cases[] = { { "拒绝", "拒绝" }, { "接听", "接听" }, { "default", "接听" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // Emptied each round, or the wait below would end at once on the previous answer.
        chosen.clear();
        emit server.ActionInvoked(server.shown[0].id, QString::fromUtf8(c.key));
        ASSERT_TRUE(testutil::waitUntil([&] { return !chosen.isEmpty(); }));
        EXPECT_EQ(chosen, QStringList { QString::fromUtf8(c.reported) });
    }
    // A key it never offered, then one it did: the bus delivers in order, and only the second counts.
    chosen.clear();
    emit server.ActionInvoked(server.shown[0].id, QStringLiteral("显示"));
    emit server.ActionInvoked(server.shown[0].id, QStringLiteral("拒绝"));
    ASSERT_TRUE(testutil::waitUntil([&] { return !chosen.isEmpty(); }));
    EXPECT_EQ(chosen, QStringList { QStringLiteral("拒绝") });
}

TEST_F(PrivateBus, ANoticeCancelledBeforeTheServerAnsweredIsClosedWhenItDoes)
{
    FakeNotificationServer server;
    startServer(&server);
    std::unique_ptr<platform::Notifier> notifier = platform::makeDesktopNotifier(*client);
    notifier->presentLocalNotificationNow({ QStringLiteral("incoming"), QStringLiteral("来电"),
        QStringLiteral("接听"), QStringLiteral("ringing.wav"), {} });
    // No events have run since the notice was sent, so its server id is still unknown. The
    // notifier has to remember the cancellation and send the close once the reply brings the id.
    notifier->cancelLocalNotification(QStringLiteral("incoming"));
    ASSERT_TRUE(testutil::waitUntil([&] { return server.closed.size() == 1; }));
    EXPECT_EQ(server.closed[0], server.shown.at(0).id);
}

TEST_F(PrivateBus, WithoutAServerTheNoticeIsABannerInTheWindow)
{
    // No server was started here, so nobody owns the service name and the notifier falls back to
    // banners.
    std::unique_ptr<platform::Notifier> notifier = platform::makeDesktopNotifier(*client);
    ASSERT_NE(dynamic_cast<platform::BannerNotifier *>(notifier.get()), nullptr);
    QWidget window;
    window.resize(320, 568);
    window.show();
    notifier->presentLocalNotificationNow(
        { QStringLiteral("incoming"), QStringLiteral("李四 正在呼叫您"), QStringLiteral("接听"), {}, {} });
    // A banner is pending too until it is on show, so this check comes before the wait and its
    // opposite after it.
    EXPECT_TRUE(notifier->hasPendingNotifications());
    ASSERT_TRUE(testutil::waitUntil([&] {
        for (QLabel *label : window.findChildren<QLabel *>()) {
            if (label->isVisible() && label->text() == QStringLiteral("李四 正在呼叫您"))
                return true;
        }
        return false;
    }));
    EXPECT_FALSE(notifier->hasPendingNotifications());
}

// The app's start disables the session bus only where the D-Bus library could reach none: an address
// given, a user bus socket or a dbus-launch to start one each leave the environment as it is.
TEST(SessionBus, IsDisabledOnlyWhereNoneCanBeReached)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString withBus = dir.filePath(QStringLiteral("runtime")),
                  empty = dir.filePath(QStringLiteral("empty"));
    for (const QString &folder : { withBus, empty })
        ASSERT_TRUE(QDir().mkpath(folder));
    const QString launcher = dir.filePath(QStringLiteral("dbus-launch")),
                  notAProgram = dir.filePath(QStringLiteral("plain"));
    // Creates an empty file with just the given permissions. The assertions work inside the lambda
    // because it returns nothing.
    auto touch = [](const QString &file, QFileDevice::Permissions permissions) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.setPermissions(permissions));
    };
    touch(withBus + QStringLiteral("/bus"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The owner's execute permission is what sets this file apart from the plain one below;
    // neither has any content.
    touch(launcher, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    touch(notAProgram, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // This path is never created, so a case using it has no launcher.
    const QString missing = dir.filePath(QStringLiteral("missing"));

    // An empty expected value means the environment is left as it is; otherwise it is the bus
    // address to set in its place.
    struct Case
    {
        const char *what;
        QList<QPair<QString, QString>> variables;
        QString launcher;
        QByteArray expected;
    };
    // The first address leads nowhere, yet being given is enough. The second case needs the "bus"
    // file in the runtime folder, as the same variable with the empty folder ends in "disabled:".
    const QList<Case> cases = {
        { "an address given", { { "DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere" } }, missing, {} },
        { "a user bus socket", { { "XDG_RUNTIME_DIR", withBus } }, missing, {} },
        { "a launcher to start one", { { "XDG_RUNTIME_DIR", empty } }, launcher, {} },
        { "a launcher that is no program", {}, notAProgram, "disabled:" },
        { "a runtime folder without a bus", { { "XDG_RUNTIME_DIR", empty } }, missing, "disabled:" },
        { "nothing at all", {}, missing, "disabled:" },
    };
    for (const Case &c : cases) {
        // Starts empty instead of from the system's variables, so a session bus on the machine
        // running the test cannot change the result.
        QProcessEnvironment environment;
        for (const auto &[name, value] : c.variables)
            environment.insert(name, value);
        EXPECT_EQ(platform::sessionBusOverride(environment, c.launcher), c.expected) << c.what;
    }
}

#include "DBusNotifierTest.moc"
