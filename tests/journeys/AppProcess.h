#pragma once

// The real programs of a journey: voxlin-service in a process of its own on free ports, and voxlin
// executables (offscreen, each with its own home) driven through their test control channel
// (tests/support/control/AppControl.h). Every wait is on an answer or an event, bounded.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <functional>
#include <memory>
#include <utility>

#include "platform/PropertyList.h"
#include "support/TestUtil.h"

#if !defined(VOXLIN_APP) || !defined(VOXLIN_SERVICE) || !defined(VOXLIN_SOURCE_DIR)
#error "define VOXLIN_APP and VOXLIN_SERVICE as the paths of the programs, VOXLIN_SOURCE_DIR as the sources'"
#endif

class ServiceProcess
{
public:
    explicit ServiceProcess(const QStringList &arguments = {})
        : m_arguments(arguments)
    {
        start(arguments);
    }
    ~ServiceProcess() { stop(); }
    // Terminate: as a service is stopped (SIGTERM); Kill: as one dies (SIGKILL), with no word to anyone.
    enum class Stop { Terminate, Kill };
    void stop(Stop how = Stop::Terminate)
    {
        if (how == Stop::Kill)
            m_process.kill();
        else
            m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Stopped as `how` says, then started again on the same ports with the same arguments and, for this
    // run only, `extra` (it keeps its state only with a --state-dir among them); true once it listens.
    bool restart(Stop how = Stop::Terminate, const std::function<void()> &whileDown = {}, const QStringList &extra = {})
    {
        stop(how);
        if (whileDown)
            whileDown();
        QStringList arguments = m_arguments + extra;
        arguments << QStringLiteral("--http-port") << QString::number(m_http)
                  << QStringLiteral("--fallback-port") << QString::number(m_fallback)
                  << QStringLiteral("--control-port") << QString::number(m_control)
                  << QStringLiteral("--sip-port") << QString::number(m_sip);
        const int http = m_http;
        m_http = 0;
        start(arguments);
        return m_http == http;
    }
    bool started() const { return m_http != 0; }
    qint64 processId() const { return m_process.processId(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_http); }
    QString fallbackUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_fallback); }
    // GET on the control listener (codes sent by SMS, recorded requests); empty on failure.
    QByteArray control(const QString &pathAndQuery)
    {
        QNetworkAccessManager net;
        std::unique_ptr<QNetworkReply> reply(
            net.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_control).arg(pathAndQuery)))));
        testutil::waitUntil([&] { return reply->isFinished(); }, 30000);
        return reply->isFinished() && reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    }
    // POST of a JSON body on the control listener: the answer's status and body (status 0: none).
    std::pair<int, QByteArray> controlPost(const QString &path, const QJsonObject &body)
    {
        QNetworkAccessManager net;
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_control).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(net.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
        testutil::waitUntil([&] { return reply->isFinished(); }, 30000);
        if (!reply->isFinished())
            return { 0, {} };
        return { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll() };
    }

private:
    void start(const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        // The service's own log (rooms, registrations, routing) for a failure that needs it.
        if (const QString log = qEnvironmentVariable("VOXLIN_TEST_SERVICE_LOG"); !log.isEmpty())
            m_process.setStandardErrorFile(log, QIODevice::Append);
        m_process.start(QStringLiteral(VOXLIN_SERVICE), arguments);
        const QRegularExpression ports(
            QStringLiteral("http=(\\d+) fallback=(\\d+) control=(\\d+) sip=(\\d+)"));
        QByteArray out;
        testutil::waitUntil(
            [&] {
                out += m_process.readAllStandardOutput();
                const auto m = ports.match(QString::fromUtf8(out));
                if (m.hasMatch()) {
                    m_http = m.captured(1).toInt();
                    m_fallback = m.captured(2).toInt();
                    m_control = m.captured(3).toInt();
                    m_sip = m.captured(4).toInt();
                }
                return m_http != 0 || m_process.state() == QProcess::NotRunning;
            },
            // A bound for a service that never says its ports, not a measure of its start: with two cores
            // shared by a build and other tests its start took over 15 s.
            60000);
    }

    QStringList m_arguments;
    QProcess m_process;
    int m_http = 0, m_fallback = 0, m_control = 0, m_sip = 0;
};

// One voxlin executable. With a mobile it starts signed in (--sign-in, the demo password through the
// environment); without, it starts as on a first run.
class AppProcess
{
public:
    struct Options
    {
        QString mobile;
        // Address book: the generated persons plus "NAME:NUMBER" entries (the other demo users).
        int persons = 0;
        QStringList people;
        // The dial tab's one-time guide covers the window on a first start; journeys about other
        // things start with it already seen, the audit asks for it.
        bool dialGuide = false;
        // More of the command line, after the sign-in (a notification the app is started for, say).
        QStringList arguments;
        // The GUI-thread stall monitor (platform/StallMonitor.h), its lines also in stallLog(): read
        // with stalls().
        bool stallMonitor = false;
        // The control channel's lag probe, which "ping" answers from (it wakes the app's GUI thread).
        bool lagProbe = false;
    };

    AppProcess(ServiceProcess &service, const QString &home, const Options &options)
        : m_home(home)
    {
        QDir().mkpath(home);
        QFile deployment(QDir(home).filePath(QStringLiteral("deployment.json")));
        if (deployment.open(QIODevice::WriteOnly)) {
            deployment.write(QJsonDocument(QJsonObject { { QStringLiteral("webBaseUrl"), service.baseUrl() },
                                               { QStringLiteral("configBaseUrl"), service.baseUrl() },
                                               { QStringLiteral("webUrl"), service.fallbackUrl() } })
                    .toJson());
            deployment.close();
        }
        if (options.persons > 0 || !options.people.isEmpty())
            writeAddressBook(options);
        if (!options.dialGuide)
            markDialGuideSeen(home);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VOXLIN_HOME"), home);
        env.insert(QStringLiteral("VOXLIN_TEST_CONTROL"), QStringLiteral("1"));
        env.insert(QStringLiteral("VOXLIN_SOUND_DEVICE"), QStringLiteral("none"));
        // Offscreen unless the run asks for another platform (xcb under Xvfb, for screenshots of
        // real windows).
        const QString platform = env.value(QStringLiteral("VOXLIN_JOURNEY_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QStringLiteral("VOXLIN_DEPLOYMENT_FILE"), deployment.fileName());
        if (options.stallMonitor)
            env.insert(QStringLiteral("VOXLIN_STALL_MONITOR"), stallLog());
        if (options.lagProbe)
            env.insert(QStringLiteral("VOXLIN_TEST_LAG_PROBE"), QStringLiteral("1"));
        QStringList arguments;
        if (!options.mobile.isEmpty()) {
            env.insert(QStringLiteral("VOXLIN_PASSWORD"), QStringLiteral("demo1234"));
            arguments << QStringLiteral("--sign-in") << options.mobile;
        }
        arguments << options.arguments;
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QDir(home).filePath(QStringLiteral("stdout.log")));
        m_startedEpochMs = QDateTime::currentMSecsSinceEpoch();
        // A benchmark may set another build's app beside this one (before and after a change).
        m_process.start(qEnvironmentVariable("VOXLIN_BENCH_APP", QStringLiteral(VOXLIN_APP)), arguments);
        const QString path = QDir(home).filePath(QStringLiteral("control.sock"));
        testutil::waitUntil(
            [&] {
                if (m_socket.state() == QLocalSocket::ConnectedState || m_process.state() == QProcess::NotRunning)
                    return true;
                if (m_socket.state() == QLocalSocket::UnconnectedState)
                    m_socket.connectToServer(path);
                return false;
            },
            60000);
    }
    ~AppProcess() { stop(); }

    void stop()
    {
        m_socket.abort();
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool connected() const { return m_socket.state() == QLocalSocket::ConnectedState; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }
    // Whether the process ended within the time (a lost control channel: it is going).
    bool ended(int timeoutMs) { return !running() || m_process.waitForFinished(timeoutMs); }
    // How the process ended ("exit code 0", "crashed with exit code 11").
    QString ending() const
    {
        return QStringLiteral("%1 with exit code %2")
            .arg(m_process.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("exited"))
            .arg(m_process.exitCode());
    }
    QString home() const { return m_home; }
    // When the process was started, in ms since the epoch (after its home and address book were written).
    qint64 startedEpochMs() const { return m_startedEpochMs; }

    // One request and its answer ({"ok":false,"error":…} when none came in time).
    QJsonObject ask(QJsonObject request, int timeoutMs = 30000)
    {
        if (!connected())
            return { { QStringLiteral("ok"), false }, { QStringLiteral("error"), QStringLiteral("not connected") } };
        m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        if (!testutil::waitUntil([&] { return m_socket.canReadLine() || !connected(); }, timeoutMs)
            || !m_socket.canReadLine())
            return { { QStringLiteral("ok"), false }, { QStringLiteral("error"), QStringLiteral("no answer") } };
        return QJsonDocument::fromJson(m_socket.readLine()).object();
    }
    QJsonObject ask(const QString &command, QJsonObject fields = {}, int timeoutMs = 30000)
    {
        fields.insert(QStringLiteral("cmd"), command);
        return ask(fields, timeoutMs);
    }

    // Waits in the app until the condition holds: {"screen":…}, {"has":selector}, {"lacks":selector},
    // {"row":text a painted row holds}, {"rowMatches":a regular expression for a painted row's whole text,
    // its texts joined by tabs}, {"tabBar":bool}, {"still":true}, {"tapsOpen":true} (every shown list behind
    // a tap gate takes taps); false after the time-out, with the state the app was in.
    bool waitFor(QJsonObject condition, int timeoutMs = 30000)
    {
        condition.insert(QStringLiteral("timeout"), timeoutMs);
        const QJsonObject reply = ask(QStringLiteral("wait"), condition, timeoutMs + 5000);
        m_lastState = reply;
        return reply.value(QStringLiteral("ok")).toBool();
    }
    // Until no shown row holds the text (the app's lists change a moment after the action).
    bool waitForRowGone(const QString &contains, int timeoutMs = 30000)
    {
        return testutil::waitUntil(
            [&] {
                return ask(QStringLiteral("rows"), { { QStringLiteral("contains"), contains } })
                    .value(QStringLiteral("rows"))
                    .toArray()
                    .isEmpty();
            },
            timeoutMs);
    }
    bool waitForScreen(const QString &screen, int timeoutMs = 30000)
    {
        return waitFor({ { QStringLiteral("screen"), screen } }, timeoutMs);
    }
    bool waitForText(const QString &contains, int timeoutMs = 30000)
    {
        return waitFor({ { QStringLiteral("has"), QJsonObject { { QStringLiteral("contains"), contains } } } }, timeoutMs);
    }
    bool click(QJsonObject selector)
    {
        const QJsonObject reply = ask(QStringLiteral("click"), selector);
        m_lastState = reply;
        return reply.value(QStringLiteral("ok")).toBool();
    }
    bool clickText(const QString &text, int index = 0)
    {
        return click({ { QStringLiteral("text"), text }, { QStringLiteral("index"), index } });
    }
    bool clickName(const QString &name) { return click({ { QStringLiteral("name"), name } }); }
    // A painted list row whose shown text holds this, scrolled into view first as a user would.
    bool clickRow(const QString &contains)
    {
        const QJsonObject reply = ask(QStringLiteral("clickrow"), { { QStringLiteral("contains"), contains } });
        m_lastState = reply;
        return reply.value(QStringLiteral("ok")).toBool();
    }
    // Where the first listed row whose shown text holds this stands in the window; empty when none does.
    QRect rowRect(const QString &contains)
    {
        for (const QJsonValue &v : ask(QStringLiteral("rows")).value(QStringLiteral("rows")).toArray()) {
            const QJsonObject r = v.toObject();
            if (r.value(QStringLiteral("text")).toString().contains(contains))
                return QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                    r.value(QStringLiteral("w")).toInt(), r.value(QStringLiteral("h")).toInt());
        }
        return {};
    }
    // Taps a slot of the tab strip as a user can, once nothing lies over it: the phone tab's number
    // bar, up while a number is typed and coming up a moment after the phone tab shows, is put away by
    // its hide button first. False when the slot stays covered.
    bool tapTab(int index, int timeoutMs = 30000)
    {
        return testutil::waitUntil(
            [&] {
                const QJsonObject reply = ask(QStringLiteral("tab"),
                    { { QStringLiteral("index"), index }, { QStringLiteral("uncovered"), true } });
                m_lastState = reply;
                if (reply.value(QStringLiteral("ok")).toBool())
                    return true;
                if (reply.value(QStringLiteral("error")).toString().startsWith(QStringLiteral("covered")))
                    ask(QStringLiteral("click"), { { QStringLiteral("name"), QStringLiteral("hideKeypad") } });
                return false;
            },
            timeoutMs);
    }
    // The reply (what the tap hit) is last() until the next question.
    bool tab(int index)
    {
        const QJsonObject reply = ask(QStringLiteral("tab"), { { QStringLiteral("index"), index } });
        m_lastState = reply;
        return reply.value(QStringLiteral("ok")).toBool();
    }
    bool type(const QString &text)
    {
        return ask(QStringLiteral("type"), { { QStringLiteral("text"), text } }).value(QStringLiteral("ok")).toBool();
    }
    QStringList texts()
    {
        QStringList out;
        for (const QJsonValue &v : ask(QStringLiteral("texts")).value(QStringLiteral("texts")).toArray())
            out << v.toString();
        return out;
    }
    QJsonObject state() { return ask(QStringLiteral("state")); }
    QString frontScreen()
    {
        const QJsonArray screens = state().value(QStringLiteral("screens")).toArray();
        return screens.isEmpty() ? QString() : screens.last().toString();
    }
    // What the last wait or click answered, for failure messages.
    QString last() const { return QString::fromUtf8(QJsonDocument(m_lastState).toJson(QJsonDocument::Compact)); }
    void shot(const QString &path) { ask(QStringLiteral("shot"), { { QStringLiteral("path"), path } }); }
    // The stalls over 50 ms the monitor recorded since the last call, each a JSON object (stall_ms, event,
    // receiver, name, outer, seen, action, at_ms); a label given names the stalls that follow. Empty
    // when the app runs without the monitor.
    QJsonArray stalls(const QString &nextAction = {})
    {
        QJsonObject request { { QStringLiteral("cmd"), QStringLiteral("stalls") } };
        if (!nextAction.isNull())
            request.insert(QStringLiteral("action"), nextAction);
        return ask(request).value(QStringLiteral("stalls")).toArray();
    }
    QString stallLog() const { return QDir(m_home).filePath(QStringLiteral("stalls.jsonl")); }

    // Values in the home's settings before the first start, as the app would have stored them; what is
    // there already stays.
    static void seedDefaults(const QString &home, const QVariantMap &values)
    {
        const QString path = QDir(home).filePath(QStringLiteral("Preferences/UserDefaults.json"));
        QVariantMap stored = platform::PropertyList::read(path).value_or(QVariantMap());
        stored.insert(values);
        platform::PropertyList::write(path, stored);
    }
    // The guide's key set before the first start, as after a tap on the guide.
    static void markDialGuideSeen(const QString &home)
    {
        seedDefaults(home, { { QStringLiteral("DIALCONTROLLER_NEEDSHOWUSERGUIDEVIEW"), 1 } });
    }

private:
    void writeAddressBook(const Options &options)
    {
        QStringList arguments { QStringLiteral(VOXLIN_SOURCE_DIR "/scripts/gen-vcards"),
            QString::number(options.persons), QDir(m_home).filePath(QStringLiteral("Documents/AddressBook")) };
        for (const QString &person : options.people)
            arguments << QStringLiteral("--person") << person;
        QProcess gen;
        gen.start(QStringLiteral("python3"), arguments);
        // The generator always ends, in a time the machine decides (10,000 cards: 2 s on a quiet machine,
        // over 30 s on one five times oversubscribed): it is waited for whole, and one that hangs is the
        // hang watchdog's to report.
        EXPECT_TRUE(gen.waitForFinished(-1) && gen.exitStatus() == QProcess::NormalExit && gen.exitCode() == 0)
            << gen.readAllStandardError().toStdString();
    }

    QString m_home;
    qint64 m_startedEpochMs = 0;
    QProcess m_process;
    QLocalSocket m_socket;
    QJsonObject m_lastState;
};
