// An 8-member group call of real app processes (voxlin-groupcall-peer: the app offscreen, its own
// sound card on a looping tone file and no device) through the service's web API and conference room
// run in this process. Once everyone is in, it measures for a while how much CPU each app process and
// this process (the service, essentially the room's mix) spend per second of call audio.
//
//   GroupCall_bench [--seconds N] [--members M]      (default 20 s, 8 members)
//
// Not a test: run by hand or by scripts/bench (which also passes Google Benchmark's flags; they are
// ignored here).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "service/GroupCallRecords.h"
#include "service/WebApiServer.h"
#include "service/sip/SipService.h"
#include "sip/stack/pjmedia/wav_file.h"
#include "support/PeerProcessLines.h"

#ifndef VOXLIN_GROUPCALL_PEER
#error "define VOXLIN_GROUPCALL_PEER as the path of voxlin-groupcall-peer"
#endif

namespace {

// The tone files are both computed and written at this rate, so changing it leaves their pitch and
// length as they are.
constexpr int kRate = 16000;

// The condition is tested before the clock, so one that already holds returns true without running
// any events. Events of this thread run only between tests, at most about 30 ms apart plus the
// time their handlers take; the predicate is called again each turn and may do work of its own.
bool waitFor(const std::function<bool()> &pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Not a spin: this process's CPU is the service's measurement.
        QThread::msleep(20);
    }
    return true;
}

// CPU seconds (user + system) of a process so far.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name (which may hold spaces) start after the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The sum below reads index 12, so at least 13 fields are needed.
    if (fields.size() < 13)
        return -1;
    // Index 0 here is the third field of the stat line, the process state, so 11 and 12 are utime
    // and stime, counted in clock ticks. At 100 ticks a second, 250 + 50 ticks make 3.0 s.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// RUSAGE_SELF sums all threads of this process but not its children, so the app processes' time
// stays out of the service's figure.
double ownCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string toneFile(const QString &dir, int n)
{
    const std::string path = (dir + QStringLiteral("/tone-%1.wav").arg(n)).toStdString();
    WavWriter w;
    w.open(path, kRate);
    // Two seconds hold a whole number of cycles of every tone, 800 at 400 Hz for instance, so the
    // looped file joins without a click.
    std::vector<std::int16_t> tone(std::size_t(kRate) * 2);
    // Each member gets its own pitch: 400 Hz for member 1, 1100 Hz for member 8.
    const double hz = 300.0 + 100.0 * n;
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t(std::lround(6000 * std::sin(2 * M_PI * hz * double(i) / kRate)));
    w.write(tone.data(), tone.size());
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application object is made, so this must come first.
    // The app processes inherit it through the environment copied below.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int seconds = 20;
    int members = 8;
    // Stepping by one argument passes over foreign flags whether or not they carry a value; a flag
    // given last, without its value, is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--seconds")
            seconds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::string(argv[i]) == "--members")
            members = std::clamp(std::atoi(argv[i + 1]), 2, 8);
    }
    QTemporaryDir dir;
    WebApiServer server;
    SipService sip(server.database());
    GroupCallRecords records(server.groups(), server.database(),
        [&sip](const QString &user, const QJsonObject &command) { return sip.pushCommand(user, command); });
    records.install(sip.rooms());
    // Port 0 asks for any free port. The web service's options carry the port actually taken, so
    // SIP has to start first; a result of 0 counts as failure below.
    const std::uint16_t sipPort = sip.start(0);
    WebApiServer::Options options;
    options.sipServers = { { QStringLiteral("127.0.0.1"), sipPort } };
    server.setSipSide({ [&sip](const QString &user) { return sip.groupCapable(user); },
        [&sip](const QString &user, const QJsonObject &command) { return sip.pushCommand(user, command); }, {} });
    if (sipPort == 0 || !server.start(options)) {
        std::fprintf(stderr, "cannot start the service\n");
        return 1;
    }
    QStringList ids;
    for (int n = 1; n <= members; ++n)
        ids << QStringLiteral("10000%1").arg(n);
    const QString group = server.groups().createGroup(ids.first(), ids.mid(1), QStringLiteral("bench"));

    std::vector<std::unique_ptr<PeerProcessLines>> peers;
    // Handed to each peer object, so that its waits for output keep this process's events running
    // too.
    const auto wait = [](const std::function<bool()> &pred, int ms) { return waitFor(pred, ms); };
    for (int n = 1; n <= members; ++n) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = dir.filePath(QStringLiteral("home-%1").arg(n));
        QDir().mkpath(home);
        env.insert(QStringLiteral("VOXLIN_HOME"), home);
        env.insert(QStringLiteral("VOXLIN_PASSWORD"), QStringLiteral("demo1234"));
        env.insert(QStringLiteral("VOXLIN_SOUND_DEVICE"), QStringLiteral("none"));
        env.remove(QStringLiteral("VOXLIN_DEPLOYMENT_FILE"));
        // All processes are launched before the first wait, so their start-up overlaps. Member 3
        // logs in as 13800000003.
        peers.push_back(std::make_unique<PeerProcessLines>(QStringLiteral(VOXLIN_GROUPCALL_PEER),
            QStringList { server.baseUrl(), QStringLiteral("1380000000%1").arg(n) }, wait, env));
    }
    for (auto &peer : peers) {
        if (peer->next("reg ok", 30000).empty()) {
            std::fprintf(stderr, "a member did not register\n");
            return 1;
        }
    }
    for (int n = 1; n <= members; ++n)
        peers[std::size_t(n - 1)]->send("mic " + toneFile(dir.path(), n));
    // Sent only after every member has registered and been given its tone. Member 1 calls, and the
    // ids of the others follow the group, joined by commas.
    peers.front()->send("start " + group.toStdString() + " " + ids.mid(1).join(u',').toStdString());
    for (std::size_t i = 1; i < peers.size(); ++i) {
        if (peers[i]->next("call 2 ", 20000).empty()) {
            std::fprintf(stderr, "member %zu was not invited\n", i + 1);
            return 1;
        }
        peers[i]->send("accept");
    }
    // Asks the room itself who has joined, not the app processes. An accepted invitation alone
    // does not count.
    const bool allIn = waitFor(
        [&] {
            const auto room = sip.rooms().rooms();
            if (room.empty())
                return false;
            int joined = 0;
            for (const auto &m : room.front().members)
                joined += m.joined;
            return joined == members;
        },
        30000);
    if (!allIn) {
        std::fprintf(stderr, "not every member joined\n");
        return 1;
    }

    // The baselines are taken once all are in, so start-up, login and call set-up are left out of
    // the figures.
    std::vector<double> before;
    for (auto &peer : peers)
        before.push_back(cpuSeconds(peer->processId()));
    const double serviceBefore = ownCpuSeconds();
    QElapsedTimer window;
    window.start();
    // The predicate ends the wait at the wanted length; the timeout, 5 s longer, is only a
    // backstop. Each turn also drains what the peers have printed.
    waitFor([&] {
        for (auto &peer : peers)
            peer->drain(0);
        return window.elapsed() >= seconds * 1000;
    },
        seconds * 1000 + 5000);
    // The wait overshoots a little, so the figures are divided by the time that really passed.
    const double audioSeconds = double(window.elapsed()) / 1000.0;
    std::printf("group call of %d app processes, %.1f s of call audio\n", members, audioSeconds);
    for (std::size_t i = 0; i < peers.size(); ++i) {
        // For example, 1.2 s of CPU over a 20 s window prints as 60.0 ms per second of audio.
        const double used = cpuSeconds(peers[i]->processId()) - before[i];
        std::printf("app %zu (100%03zu): %.1f ms CPU per s of audio\n", i + 1, i + 1, 1000.0 * used / audioSeconds);
    }
    std::printf("service (room mix, SIP and web, and this program's polling): %.1f ms CPU per s of audio\n",
        1000.0 * (ownCpuSeconds() - serviceBefore) / audioSeconds);
    for (auto &peer : peers)
        peer->send("leave");
    // The peer objects go before the SIP and web services they talk to are stopped.
    peers.clear();
    sip.stop();
    server.stop();
    return 0;
}
