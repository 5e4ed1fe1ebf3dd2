// voxlin-service: the local service the app talks to (web API and framed SIP).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "service/GroupCallRecords.h"
#include "service/WebApiServer.h"
#include "service/sip/SipService.h"

namespace {

// Ends of the pipe that carries a signal into the event loop: onSignal writes to [1], the notifier
// in main watches [0]. Both stay -1 until main has made the pipe, and the handlers are installed
// only after that worked, so onSignal does not run with an unset end.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // A signal handler may call just the few functions that are async-signal-safe; write() is one
    // of them, while Qt's calls are not. So one byte goes out here and the quitting happens later
    // in the event loop.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// Gives -1 for text that is no number and for a number outside the range, so that main can check
// all ports in one place. "0" gives 0, a valid wish for any free port, while "70000" and "abc"
// both give -1.
int portOption(const QCommandLineParser &parser, const QString &name)
{
    bool ok = false;
    const int port = parser.value(name).toInt(&ok);
    return ok && port >= 0 && port <= 65535 ? port : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("voxlin-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The local Voxlin service (web API, SIP) on loopback."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("http-port"), QStringLiteral("Web API port (0: any free port)."),
                      QStringLiteral("port"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("fallback-port"), QStringLiteral("Fallback web API port (0: any)."),
                      QStringLiteral("port"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("control-port"), QStringLiteral("Test control port (0: any)."),
                      QStringLiteral("port"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("sip-port"), QStringLiteral("Framed SIP port (0: any)."),
                      QStringLiteral("port"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("state-dir"), QStringLiteral("Folder of the service's database, resource files and avatars "
                                                       "(default: in memory and a temporary folder)."),
                      QStringLiteral("dir")});
    parser.addOption({QStringLiteral("conf-min-version"),
                      QStringLiteral("Lowest client version called into conference rooms (default: any)."),
                      QStringLiteral("version")});
    parser.addOption({QStringLiteral("holding-time"),
                      QStringLiteral("Seconds a free call lasts before the app shows the money it saved (default: 60)."),
                      QStringLiteral("seconds"), QString::number(WebApiRoutes::kDefaultHoldingTime)});
    parser.addOption({QStringLiteral("no-answer-time"),
                      QStringLiteral("Seconds a group call's invitation rings before it counts as not answered "
                                     "(default: %1).").arg(SipConfRooms::kRingTimeoutMs / 1000),
                      QStringLiteral("seconds"), QString::number(SipConfRooms::kRingTimeoutMs / 1000)});
    parser.addOption({QStringLiteral("lose-register-answer"),
                      QStringLiteral("The first REGISTER answer to this user is lost on the way (tests)."),
                      QStringLiteral("userid")});
    parser.addOption({QStringLiteral("slow-start"),
                      QStringLiteral("Milliseconds the stores take longer to open, as on a loaded machine (tests)."),
                      QStringLiteral("ms"), QStringLiteral("0")});
    // Ends the process itself on --help or on an unknown option, so the code below runs only with
    // a command line that could be parsed.
    parser.process(app);

    WebApiServer::Options options;
    options.httpPort = portOption(parser, QStringLiteral("http-port"));
    options.fallbackPort = portOption(parser, QStringLiteral("fallback-port"));
    options.controlPort = portOption(parser, QStringLiteral("control-port"));
    const int sipPort = portOption(parser, QStringLiteral("sip-port"));
    options.stateDir = parser.value(QStringLiteral("state-dir"));
    bool holdingOk = false;
    // toInt gives 0 for unreadable text as well, and 0 is an accepted holding time; only the flag
    // tells "0" from "abc".
    options.holdingTime = parser.value(QStringLiteral("holding-time")).toInt(&holdingOk);
    if (!holdingOk || options.holdingTime < 0) {
        std::fprintf(stderr, "voxlin-service: the holding time is a number of seconds\n");
        return 2;
    }
    bool noAnswerOk = false;
    const int noAnswerSeconds = parser.value(QStringLiteral("no-answer-time")).toInt(&noAnswerOk);
    // Zero is refused here, unlike for the holding time: an invitation has to ring for at least a
    // second.
    if (!noAnswerOk || noAnswerSeconds < 1) {
        std::fprintf(stderr, "voxlin-service: the no-answer time is a number of seconds, at least 1\n");
        return 2;
    }
    bool slowStartOk = false;
    const int slowStartMs = parser.value(QStringLiteral("slow-start")).toInt(&slowStartOk);
    if (!slowStartOk || slowStartMs < 0) {
        std::fprintf(stderr, "voxlin-service: the slow start is a number of milliseconds\n");
        return 2;
    }
    // A -1 from portOption ends up here. The exit code 2 stands for a wrong command line, 1
    // further down for ports that could not be opened.
    if (options.httpPort < 0 || options.fallbackPort < 0 || options.controlPort < 0 || sipPort < 0) {
        std::fprintf(stderr, "voxlin-service: ports are numbers from 0 to 65535\n");
        return 2;
    }

    // The web API's server lists announce the SIP listener, so it starts first; its registrar reads
    // the web API's accounts.
    WebApiServer web;
    SipService sip(web.database());
    // The rooms keep their groups' running calls; nothing reaches them before the web side is up.
    GroupCallRecords groupCalls(web.groups(), web.database(),
                                [&sip](const QString &user, const QJsonObject &command) { return sip.pushCommand(user, command); });
    groupCalls.install(sip.rooms());
    // The port is held from here, but nothing on it is served until the web side is up too: an app
    // registered again asks the web API at once (its group's running calls, its friends), and one
    // that reached the SIP side first would find the web port still refusing. Its requests wait unread.
    const int sipBoundPort = sip.listen(static_cast<std::uint16_t>(sipPort));
    // The bound port is announced, not the requested one: with --sip-port 0 the number is known
    // only after listen(). It has to be in the options before web.start() gets them.
    options.sipServers = {{QStringLiteral("127.0.0.1"), sipBoundPort}};
    // This and the functions below hold references to sip, a local of main that is destroyed
    // before web. Both sides are therefore stopped before main returns.
    web.setOnlineLookup([&sip](const QString &userId) { return sip.hasLiveBinding(userId); });
    options.extraControlRoutes = [&sip](httplib::Server &server) { sip.installControlRoutes(server); };
    options.smsLog = [](const QString &line) {
        std::printf("%s\n", line.toUtf8().constData());
        // Output into a pipe is buffered in blocks, so without the flush a script waiting for the
        // line would not see it in time.
        std::fflush(stdout);
    };
    // The functions are matched by position, not by name: group capability, command push,
    // cancelled invitation, call lookup, room membership. Swapping the two that take a user and a
    // second string would still compile.
    web.setSipSide({[&sip](const QString &user) { return sip.groupCapable(user); },
                    [&sip](const QString &user, const QJsonObject &command) { return sip.pushCommand(user, command); },
                    [&sip](const QString &meetCallId, const QString &user) {
                        sip.rooms().cancelInvitation(meetCallId.toStdString(), user.toStdString());
                    },
                    [&sip](const QString &user, const QString &callId) {
                        return sip.router().routes(callId.toStdString(), user.toStdString());
                    },
                    [&sip](const QString &user, const QString &roomId) { return sip.roomHolds(user, roomId); }});
    sip.rooms().setMinClientVersion(parser.value(QStringLiteral("conf-min-version")).toStdString());
    // The option is in seconds and the rooms count in milliseconds: 45 becomes 45000.
    sip.rooms().setRingTimeout(noAnswerSeconds * 1000);
    sip.registrar().setLoseNextAnswerOf(parser.value(QStringLiteral("lose-register-answer")).toStdString());
    // Calls whose rooms went with an earlier run of the service are over, before anyone can read them:
    // an app registered again asks for its group's running calls to learn whether its room is gone.
    options.storesOpen = [&sip, &groupCalls, slowStartMs] {
        if (slowStartMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(slowStartMs));
        // The rooms alive right now are the measure: a recorded call whose room is not in this
        // list is ended.
        std::vector<std::string> liveRooms;
        for (const SipConfRooms::RoomInfo &room : sip.rooms().rooms())
            liveRooms.push_back(room.id);
        groupCalls.endCallsWithoutRoom(liveRooms);
    };
    // A bound port of 0 means that listen() failed, and the web side is then not started at all.
    if (sipBoundPort == 0 || !web.start(options)) {
        std::fprintf(stderr, "voxlin-service: cannot listen on the requested ports\n");
        return 1;
    }
    sip.serve();
    // One parseable line for scripts and tests.
    std::printf("voxlin-service ports http=%d fallback=%d control=%d sip=%d\n", web.httpPort(), web.fallbackPort(),
                web.controlPort(), sipBoundPort);
    std::printf("demo accounts:");
    for (const auto &demo : ServiceDatabase::kDemoAccounts)
        std::printf(" %s/%s", demo.mobile, demo.password);
    std::printf("\n");
    std::fflush(stdout);

    // If no pipe can be made, the signals keep their default action and end the process at once,
    // without the two stop() calls below.
    if (::pipe(g_signalPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        // The byte is never read back from the pipe; the first activation already ends the event
        // loop.
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    }
    const int rc = app.exec();
    // SIP stops first because its registrar and its rooms use the database and groups that belong
    // to the web side.
    sip.stop();
    web.stop();
    return rc;
}
