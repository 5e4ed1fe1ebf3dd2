// voxlin-sip-peer: one CPjsua in its own process, driven line by line on stdin, reporting every
// event as a line on stdout, so that tests can put two real user agents on a call through the
// service (one process holds one wrapper).
//
//   voxlin-sip-peer <server host:port> <user> <password> [display name]
//
// Commands: call <user> [header-list JSON] | answer <status> | hangup | hold | resume |
//           msg <to> <body> [header-list JSON] | quit
//           mic <wav> (the microphone, from the next stream start) | record <wav> (what is heard) |
//           mute <0|1> | speaker <0|1> | voice <type> | notice <name> | stats | timing
// Events:   ready | reg <code> | incoming <user> <display name> <Call-ID> | state <number> <thread> |
//           message <body> | status <status> <tag> <body> | result <command> <code> | quality <level> |
//           stats <stream running> <rtp sent> <rtp received> <scrambled rtp sent> <scrambled rtp received>
//           <scrambled rtcp sent> <scrambled rtcp received> |
//           timing <file microphone start ns> <recording start ns> (monotonic clock, 0: not yet)
#include <QCoreApplication>
#include <QThread>

#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/Dispatch.h"
#include "sip/CPjsua.h"
#include "sip/stack/pjmedia/VoxlinSndCard.h"
#include "sip/stack/pjmedia/rtp_scramble.h"
#include "sip/stack/pjsua-lib/pjsua.h"

namespace {

std::mutex g_out;

void say(const std::string &line)
{
    std::lock_guard guard(g_out);
    std::cout << line << std::endl;
}

const char *threadName()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread() ? "main" : "stack";
}

class PrintingDelegate : public PjsuaCallback
{
public:
    int onIncomingCallNotify(
        const std::string &user, const std::string &name, const std::string &callId) override
    {
        say("incoming " + user + " " + (name.empty() ? "-" : name) + " " + callId);
        return 0;
    }
    int onCallStateNotify(int state) override
    {
        say("state " + std::to_string(state) + " " + threadName());
        return 0;
    }
    int onRegisterStateNotify(int code) override
    {
        say("reg " + std::to_string(code));
        return 0;
    }
    int onMessageRecieved(const std::string &body) override
    {
        say("message " + body);
        return 0;
    }
    int onMessageStatus(
        const std::string &, const std::string &, const std::string &body, int status, int tag) override
    {
        say("status " + std::to_string(status) + " " + std::to_string(tag) + " " + body);
        return 0;
    }
    int onNetStateReportDuringCall(int level) override
    {
        say("quality " + std::to_string(level));
        return 0;
    }
    int onLog(int, const std::string &) override { return 0; }
};

void run(CPjsua &sua, const std::string &line)
{
    std::istringstream in(line);
    std::string command, a, b, c;
    in >> command >> a >> b;
    std::getline(in >> std::ws, c);
    int result = 0;
    if (command == "call")
        result = b.empty() ? sua.makeCall(a.c_str()) : sua.makeCall2(a.c_str(), b.c_str());
    else if (command == "answer")
        result = sua.answerCall(std::atoi(a.c_str()));
    else if (command == "hangup")
        result = sua.endCall();
    else if (command == "hold")
        result = sua.pauseCall();
    else if (command == "resume")
        result = sua.resumeCall();
    else if (command == "msg")
        result = c.empty() ? sua.sendMessage(b.c_str(), a.c_str())
                           : sua.sendMessageEx(b.c_str(), a.c_str(), c.c_str());
    else if (command == "mic")
        voxlin_snd_card_set_capture_file(a);
    else if (command == "record")
        result = voxlin_snd_card_set_playback_file(a) ? 0 : -1;
    else if (command == "mute")
        sua.setMicMute(a == "1");
    else if (command == "speaker")
        sua.setSpeakerOn(a == "1");
    else if (command == "voice")
        sua.changeVoice(std::atoi(a.c_str()));
    else if (command == "notice")
        sua.playCallNoticeSound(a.c_str());
    else if (command == "timing") {
        const VoxlinSndCardTiming t = voxlin_snd_card_timing();
        say("timing " + std::to_string(t.captureStartNs) + " " + std::to_string(t.recordStartNs));
        return;
    } else if (command == "stats") {
        pjsua_stream_stat stat;
        const int callId = sua.accountState().processingCallId;
        const bool known = callId >= 0 && pjsua_call_get_stream_stat(callId, &stat) == PJ_SUCCESS;
        const RtpScrambleCounters counters = rtp_scramble_counters();
        say("stats " + std::to_string(known && stat.running) + " " + std::to_string(known ? stat.rtp_sent : 0)
            + " " + std::to_string(known ? stat.rtp_received : 0) + " " + std::to_string(counters.rtpSent)
            + " " + std::to_string(counters.rtpReceived) + " " + std::to_string(counters.rtcpSent) + " "
            + std::to_string(counters.rtcpReceived));
        return;
    } else if (command == "quit") {
        QCoreApplication::quit();
        return;
    } else {
        say("error unknown command " + command);
        return;
    }
    say("result " + command + " " + std::to_string(result));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::cerr << "usage: voxlin-sip-peer <server host:port> <user> <password> [display name]\n";
        return 2;
    }
    CPjsua::setApplicationActiveQuery([] { return true; });
    CPjsua::setTransportPortChooserForTesting([](int) { return 0u; });
    if (!CPjsua::configure("voxlin-sip-peer/1", argv[2], 0, false))
        return 1;
    CPjsua *sua = CPjsua::shareInstance();
    if (!sua)
        return 1;
    PrintingDelegate delegate;
    sua->setDelegate(&delegate);
    sua->setNetworkType(NetworkFlagWifi);
    if (sua->userLogin(argv[2], argv[3], argv[1], argc > 4 ? argv[4] : "") != SUA_SUCCESS)
        return 1;

    std::thread reader([sua] {
        std::string line;
        while (std::getline(std::cin, line)) {
            platform::dispatch_main_async([sua, line] { run(*sua, line); });
            if (line == "quit")
                return;
        }
        platform::dispatch_main_async([] { QCoreApplication::quit(); });
    });
    reader.detach();
    say("ready");
    const int rc = app.exec();
    sua->setDelegate(nullptr);
    CPjsua::releaseSharedInstance();
    return rc;
}
