// voxlin-sip-peer: one CPjsua in its own process, driven line by line on stdin, reporting every
// event as a line on stdout, so that tests can put two real user agents on a call through the
// service (one process holds one wrapper).
//
//   voxlin-sip-peer <server host:port> <user> <password> [display name]
//
// Commands: call <user> [header-list JSON] | answer <status> | autoanswer <status> (each incoming
//           call is answered as it is announced, from the delegate; 0: no longer) | hangup | hold |
//           resume |
//           msg <to> <body> [header-list JSON] | quit
//           conf attach (the conference engine takes the wrapper's events from here on) |
//           conf enter|p2penter <group|-> <room> [user,user…] | conf invitedenter <group|-> <room> |
//           conf refuse <code> | conf invite|kick <user,user…> | conf grabmic | conf releasemic | conf leave
//           mic <wav> (the microphone, from the next stream start) | record <wav> (what is heard) |
//           mute <0|1> | speaker <0|1> | voice <type> | notice <name> | stats | timing |
//           vad <0|1> (silence suppression of the running call; rooms turn it on) |
//           wire on|off|dump (when each SIP message crossed the connection: recorded afresh, stopped, listed)
// Events:   ready | reg <code> | incoming <user> <display name> <Call-ID> | answered <result> |
//           state <number> <thread> | message <body> | status <status> <tag> <body> |
//           result <command> <code> | quality <level> |
//           stats <stream running> <rtp sent> <rtp received> <scrambled rtp sent> <scrambled rtp received>
//           <scrambled rtcp sent> <scrambled rtcp received> |
//           timing <file microphone start ns> <recording start ns> (monotonic clock, 0: not yet) |
//           wire <ns> <in|out> <Call-ID or -> <start line> … wire end (monotonic clock) |
//           result conf-<verb> <code> | conf inviting <inviter> <group> <room> <Call-ID> |
//           conf entered <group> <room> | conf p2p <user> <group> <room> <status> |
//           conf ending <group> <room> <code> | conf error <user> <group> <room> <code> <detail> |
//           conf status <user> <group> <room> <member>:<join>/<quit>/<kicked>/<mic>/<online>,…
//           (empty texts print as "-")
#include <QCoreApplication>
#include <QJsonDocument>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "calls/conference/ZQConference.h"
#include "platform/Dispatch.h"
#include "sip/CPjsua.h"
#include "sip/stack/pjmedia-codec/silk.h"
#include "sip/stack/pjmedia/VoxlinSndCard.h"
#include "sip/stack/pjmedia/rtp_scramble.h"
#include "sip/stack/pjsip/SipWireLog.h"
#include "sip/stack/pjsua-lib/pjsua.h"
#include "tests/support/HangWatchdog.h"
#include "tests/support/StdinCommands.h"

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
        if (const int code = autoAnswer.load()) {
            if (CPjsua *sua = CPjsua::shareInstance())
                say("answered " + std::to_string(sua->answerCall(code)));
        }
        return 0;
    }
    std::atomic<int> autoAnswer { 0 };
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

std::string text(const QString &value)
{
    return value.isEmpty() ? "-" : value.toStdString();
}

class PrintingConference : public ConfCallback
{
public:
    void On_Inviting(
        const QString &inviter, const QString &gid, const QString &sid, const QString &callId) override
    {
        say("conf inviting " + text(inviter) + " " + text(gid) + " " + text(sid) + " " + text(callId));
    }
    void On_Entered(const QString &gid, const QString &sid) override
    {
        say("conf entered " + text(gid) + " " + text(sid));
    }
    void On_P2P_To_Conf(const QString &user, const QString &gid, const QString &sid, int status) override
    {
        say("conf p2p " + text(user) + " " + text(gid) + " " + text(sid) + " " + std::to_string(status));
    }
    void On_Ending(const QString &gid, const QString &sid, int code) override
    {
        say("conf ending " + text(gid) + " " + text(sid) + " " + std::to_string(code));
    }
    void On_Error(
        const QString &user, const QString &gid, const QString &sid, int code, const QString &detail) override
    {
        const QByteArray compact = QJsonDocument::fromJson(detail.toUtf8()).toJson(QJsonDocument::Compact);
        say("conf error " + text(user) + " " + text(gid) + " " + text(sid) + " " + std::to_string(code) + " "
            + (compact.isEmpty() ? std::string("-") : compact.toStdString()));
    }
    void On_User_Status(const QString &user, const QString &gid, const QString &sid,
        const QMap<QString, UserStatus> &members) override
    {
        say("conf status " + text(user) + " " + text(gid) + " " + text(sid) + " "
            + text(UserStatus::describe(members)));
    }
};

ZQConference g_conference;
PrintingConference g_conferenceEvents;

QString arg(const std::string &value)
{
    return value == "-" ? QString() : QString::fromStdString(value);
}

QStringList ids(const std::string &value)
{
    return arg(value).split(u',', Qt::SkipEmptyParts);
}

void runConference(CPjsua &sua, std::istringstream &in)
{
    std::string verb, a, b, c;
    in >> verb >> a >> b >> c;
    int result = 0;
    if (verb == "attach")
        result = g_conference.AttachSuaObj(confSuaPort(&sua), &g_conferenceEvents);
    else if (verb == "enter")
        result = g_conference.Enter2(arg(a), arg(b), ids(c));
    else if (verb == "p2penter")
        result = g_conference.P2PEnter2(arg(a), arg(b), ids(c));
    else if (verb == "invitedenter")
        result = g_conference.InvitedEnter(arg(a), arg(b));
    else if (verb == "refuse")
        result = g_conference.Refuse(std::atoi(a.c_str()));
    else if (verb == "invite")
        result = g_conference.Invite(ids(a));
    else if (verb == "kick")
        result = g_conference.Kick(ids(a));
    else if (verb == "grabmic")
        result = g_conference.GrabMic(1);
    else if (verb == "releasemic")
        result = g_conference.ReleaseMic();
    else if (verb == "leave")
        result = g_conference.Leave();
    else {
        say("error unknown command conf " + verb);
        return;
    }
    say("result conf-" + verb + " " + std::to_string(result));
}

PrintingDelegate g_delegate;

void run(CPjsua &sua, const std::string &line)
{
    if (line.rfind("conf ", 0) == 0) {
        std::istringstream conf(line.substr(5));
        runConference(sua, conf);
        return;
    }
    std::istringstream in(line);
    std::string command, a, b, c;
    in >> command >> a >> b;
    std::getline(in >> std::ws, c);
    int result = 0;
    if (command == "call")
        result = b.empty() ? sua.makeCall(a.c_str()) : sua.makeCall2(a.c_str(), b.c_str());
    else if (command == "answer")
        result = sua.answerCall(std::atoi(a.c_str()));
    else if (command == "autoanswer")
        g_delegate.autoAnswer = std::atoi(a.c_str());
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
    else if (command == "vad")
        result = pjmedia_codec_enable_vad(a == "1");
    else if (command == "voice")
        sua.changeVoice(std::atoi(a.c_str()));
    else if (command == "notice")
        sua.playCallNoticeSound(a.c_str());
    else if (command == "timing") {
        const VoxlinSndCardTiming t = voxlin_snd_card_timing();
        say("timing " + std::to_string(t.captureStartNs) + " " + std::to_string(t.recordStartNs));
        return;
    } else if (command == "wire") {
        if (a == "dump") {
            for (const sipwire::Record &r : sipwire::records())
                say("wire " + std::to_string(r.steadyNs) + (r.out ? " out " : " in ")
                    + (r.callId.empty() ? "-" : r.callId) + " " + r.startLine);
            say("wire end");
            return;
        }
        sipwire::record(a == "on");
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
    testutil::HangWatchdog::printStacksOnCrash();
    if (argc < 4) {
        std::cerr << "usage: voxlin-sip-peer <server host:port> <user> <password> [display name]\n";
        return 2;
    }
    CPjsua::AppHooks::instance().isApplicationActive = [] { return true; };
    CPjsua::setTransportPortChooserForTesting([](int) { return 0u; });
    if (!CPjsua::configure("voxlin-sip-peer/1", argv[2], 0, false))
        return 1;
    CPjsua *sua = CPjsua::shareInstance();
    if (!sua)
        return 1;
    sua->setDelegate(&g_delegate);
    sua->setNetworkType(NetworkFlagWifi);
    if (sua->userLogin(argv[2], argv[3], argv[1], argc > 4 ? argv[4] : "") != SUA_SUCCESS)
        return 1;

    runStdinCommandsOnMainThread([sua](const std::string &line) { run(*sua, line); });
    say("ready");
    const int rc = app.exec();
    g_conference.DetachSuaObj();
    sua->setDelegate(nullptr);
    CPjsua::releaseSharedInstance();
    return rc;
}
