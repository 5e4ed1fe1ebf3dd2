// The service's CPU for one conference room of 8 members: the service's SIP side with its rooms runs
// in a process of its own; 8 scripted members register with it, one opens a room and invites the
// other 7, and every member then sends a tone of its own and receives the room's mix (real scrambled
// silk RTP on loopback). Over the measured window the program reads the service process's CPU time
// and prints it per second of audio: per room, per member, and as a share of one core.
//
//   ConfRoom_bench [--seconds N]      (default 10 s of audio)
//
// Not a test: run by hand or by scripts/bench (Google Benchmark's flags are ignored here).
#include <QCoreApplication>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sip/confcodec/ConfCodec.h"
#include "service/sip/SipConfRooms.h"
#include "sip/stack/pjlib/sock_io.h"
#include "sip/stack/pjmedia/media_endpt.h"
#include "tests/sip/RawSipPeer.h"
#include "tests/sip/RegistrarFixture.h"
#include "tests/sip/ToneMember.h"

namespace {

constexpr int kMembers = 8;

std::string userOf(int i)
{
    return std::to_string(1001 + i);
}

// The service side: registrar, router and rooms until the parent closes the pipe.
[[noreturn]] void runService(int portPipe, int stopPipe)
{
    sock_compress_lock_create();
    {
        TestRegistrar service;
        for (int i = 0; i < kMembers; ++i)
            service.setPassword(userOf(i), "tok-" + userOf(i));
        SipConfRooms rooms(service.server, service.registrar, service.router);
        rooms.install();
        const std::uint16_t port = service.port;
        [[maybe_unused]] const auto written = ::write(portPipe, &port, sizeof port);
        ::close(portPipe);
        char byte = 0;
        while (::read(stopPipe, &byte, 1) > 0) { }
    }
    std::fflush(stdout);
    ::_exit(0);
}

// User plus system CPU of a process, in seconds.
double cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // Fields after the command name (which may hold spaces) start after the last ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[i + 1]));

    // The service forks before this process starts any thread of its own.
    int portPipe[2], stopPipe[2];
    if (::pipe(portPipe) != 0 || ::pipe(stopPipe) != 0)
        return 1;
    const pid_t service = ::fork();
    if (service == 0) {
        ::close(portPipe[0]);
        ::close(stopPipe[1]);
        runService(portPipe[1], stopPipe[0]);
    }
    ::close(portPipe[1]);
    ::close(stopPipe[0]);
    std::uint16_t port = 0;
    if (::read(portPipe[0], &port, sizeof port) != sizeof port || port == 0) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }

    QCoreApplication app(argc, argv);
    sock_compress_lock_create();
    pjmedia_endpt_create();
    QTemporaryDir dir;
    std::vector<std::unique_ptr<RawSipPeer>> peers;
    std::vector<std::unique_ptr<ToneMember>> media;
    for (int i = 0; i < kMembers; ++i) {
        peers.push_back(std::make_unique<RawSipPeer>(userOf(i), port, "M" + userOf(i)));
        media.push_back(std::make_unique<ToneMember>(dir.path(), userOf(i), 400 + 150 * i, false));
        peers.back()->setMediaPort(media.back()->port());
        peers.back()->setAutoAnswer({ 200 });
        if (!peers.back()->registerNow()) {
            std::fprintf(stderr, "member %s did not register\n", userOf(i).c_str());
            return 1;
        }
    }
    QStringList invitees;
    for (int i = 1; i < kMembers; ++i)
        invitees.push_back(QString::fromStdString(userOf(i)));
    peers[0]->call("meet_1001_bench",
        { { "Message-Type", "Web" },
            { "Invite-Users", confcodec::encodeInviteUsers(invitees).toStdString() } });
    for (int i = 0; i < kMembers; ++i) {
        if (!peers[i]->waitForState(PJSIP_INV_STATE_CONFIRMED)
            || !media[i]->start(peers[i]->remoteSdpText())) {
            std::fprintf(stderr, "member %s did not join\n", userOf(i).c_str());
            return 1;
        }
    }

    // The measured window: every member talks and listens for the whole of it.
    std::uint64_t receivedBefore = 0;
    for (const auto &m : media)
        receivedBefore += m->packetsReceived();
    const double cpuBefore = cpuSeconds(service);
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu = cpuSeconds(service) - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    std::uint64_t received = 0;
    for (const auto &m : media)
        received += m->packetsReceived();
    received -= receivedBefore;
    for (auto &m : media)
        m->stop();
    for (auto &p : peers)
        p->hangup();

    std::printf("ConfRoom_bench: 1 room, %d members, %.1f s of audio\n", kMembers, wall);
    std::printf("  service CPU            %8.3f s (%.1f %% of one core)\n", cpu, 100 * cpu / wall);
    std::printf("  per audio second       %8.2f ms for the room, %.2f ms per member\n", 1000 * cpu / wall,
        1000 * cpu / wall / kMembers);
    std::printf("  mix packets received   %8.1f per member per second (50 expected)\n",
        double(received) / kMembers / wall);
    peers.clear();
    ::close(stopPipe[1]);
    int status = 0;
    ::waitpid(service, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
