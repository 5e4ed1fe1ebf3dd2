// Call set-up through the service's framed SIP front on loopback: a scripted caller INVITEs the app's
// user agent, which rings at once (180) and answers (200) from its delegate on the main thread, as
// the app does. Reported: INVITE to 180 and INVITE to 200 as the caller sees them (the goal for
// the 200 is 8 ms). The callee's card works on WAV files, as the tests' peers do.
//
// Two figures: a warm one (one user agent in this process, forty calls), and the first call of a
// process (a fresh voxlin-sip-peer per call, registered and then called, or told to
// call), where the media library has not been loaded yet.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "sip/CPjsua.h"
#include "sip/stack/pjlib/sock_io.h"
#include "sip/stack/pjmedia/CallStream.h"
#include "sip/stack/pjmedia/VoxlinSndCard.h"
#include "sip/stack/pjmedia/wav_file.h"
#include "tests/sip/RawSipPeer.h"
#include "tests/sip/RegistrarFixture.h"
#include "tests/support/PeerProcessLines.h"
#include "bench/Median.h"

namespace {

class AutoAnswer : public PjsuaCallback
{
public:
    int onIncomingCallNotify(const std::string &, const std::string &, const std::string &) override
    {
        const auto start = std::chrono::steady_clock::now();
        if (CPjsua *sua = CPjsua::shareInstance())
            sua->answerCall(200);
        answerCallMs
            += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return 0;
    }
    // Time spent inside answerCall, summed over the calls.
    double answerCallMs = 0;
    int onCallStateNotify(int) override { return 0; }
    int onRegisterStateNotify(int) override { return 0; }
    int onMessageRecieved(const std::string &) override { return 0; }
    int onMessageStatus(const std::string &, const std::string &, const std::string &, int, int) override
    {
        return 0;
    }
    int onNetStateReportDuringCall(int) override { return 0; }
    int onLog(int, const std::string &) override { return 0; }
};

// One service, one registered app user agent (1001) and one caller (1002) for the whole run.
struct CallSetup
{
    CallSetup()
    {
        qputenv("VOXLIN_HOME", home.path().toLocal8Bit());
        qputenv("VOXLIN_SOUND_DEVICE", "none");
        // The card reads its microphone from a WAV file and records what it plays, so starting a
        // call's audio opens files as a device would be opened.
        const std::string mic = (home.path() + QStringLiteral("/mic.wav")).toStdString();
        {
            WavWriter writer;
            writer.open(mic, kSndClockRate);
            const std::vector<std::int16_t> tone(kSndClockRate, 1000);
            writer.write(tone.data(), tone.size());
        }
        voxlin_snd_card_set_capture_file(mic);
        voxlin_snd_card_set_playback_file((home.path() + QStringLiteral("/heard.wav")).toStdString());
        CPjsua::AppHooks::instance().isApplicationActive = [] { return true; };
        CPjsua::configure("Voxlin-bench/1", "bench", 0, false);
        sua = CPjsua::shareInstance();
        if (!sua)
            return;
        sua->setDelegate(&delegate);
        sua->setNetworkType(NetworkFlagWifi);
        sua->userLogin("1001", "tok-1001", service.address().c_str(), "Alice");
        ready = testutil::waitUntil([&] { return sua->isUserRegistered(); }) && caller.registerNow();
    }

    QTemporaryDir home;
    TestRegistrar service;
    AutoAnswer delegate;
    CPjsua *sua = nullptr;
    RawSipPeer caller { "1002", service.port };
    bool ready = false;
};

QCoreApplication *application()
{
    static int argc = 1;
    static char name[] = "SipCallSetup_bench";
    static char *argv[] = { name, nullptr };
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    return app;
}

void BM_InviteTo180And200ThroughTheService(benchmark::State &state)
{
    application();
    // Torn down before the benchmark returns: nothing of the stack runs on into the process's exit.
    auto setup = std::make_unique<CallSetup>();
    if (!setup->ready) {
        state.SkipWithError("the user agent did not register with the service");
        return;
    }
    RawSipPeer &caller = setup->caller;
    double to180Ms = 0;
    double to200Ms = 0;
    // The first call of this process, which the average includes.
    double firstTo180Ms = 0;
    double firstTo200Ms = 0;
    int calls = 0;
    for (auto _ : state) {
        const std::size_t index = caller.sessionCount();
        caller.call("1001");
        // States of the caller's session: calling (INVITE sent), early (180), connecting (200), ...
        const bool answered = testutil::waitUntil([&] { return caller.stateTimesUs(index).size() >= 3; });
        const auto times = caller.stateTimesUs(index);
        const auto states = caller.states(index);
        if (!answered || states.at(1) != PJSIP_INV_STATE_EARLY
            || states.at(2) != PJSIP_INV_STATE_CONNECTING) {
            state.SkipWithError("the call was not rung and answered");
            break;
        }
        const double ringMs = double(times[1] - times[0]) / 1000.0;
        const double answerMs = double(times[2] - times[0]) / 1000.0;
        state.SetIterationTime(answerMs / 1000.0);
        to180Ms += ringMs;
        to200Ms += answerMs;
        if (calls == 0) {
            firstTo180Ms = ringMs;
            firstTo200Ms = answerMs;
        }
        ++calls;
        caller.hangup(index);
        testutil::waitUntil([&] { return setup->sua->accountState().processingCallId == -1; });
    }
    if (calls) {
        state.counters["invite_to_180_ms"] = to180Ms / calls;
        state.counters["invite_to_200_ms"] = to200Ms / calls;
        state.counters["inside_answer_call_ms"] = setup->delegate.answerCallMs / calls;
        state.counters["its_first_invite_to_180_ms"] = firstTo180Ms;
        state.counters["its_first_invite_to_200_ms"] = firstTo200Ms;
        if (calls > 1) {
            state.counters["later_invite_to_180_ms"] = (to180Ms - firstTo180Ms) / (calls - 1);
            state.counters["later_invite_to_200_ms"] = (to200Ms - firstTo200Ms) / (calls - 1);
        }
    }
    CPjsua::releaseSharedInstance();
}
BENCHMARK(BM_InviteTo180And200ThroughTheService)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

#ifdef VOXLIN_SIP_PEER

// A fresh voxlin-sip-peer, registered with the service; nullptr (after an error) when it did not.
std::unique_ptr<PeerProcessLines> freshPeer(
    benchmark::State &state, const TestRegistrar &service, const std::string &user)
{
    // VOXLIN_BENCH_SIP_PEER runs another build's peer, for a before-and-after on one machine.
    const QString program = qEnvironmentVariable("VOXLIN_BENCH_SIP_PEER", QStringLiteral(VOXLIN_SIP_PEER));
    auto peer = std::make_unique<PeerProcessLines>(program,
        QStringList { QString::fromStdString(service.address()), QString::fromStdString(user),
            QString::fromStdString("tok-" + user), QStringLiteral("Peer") });
    if (peer->next("ready", 10000).empty() || peer->next("reg 200", 10000).empty()) {
        state.SkipWithError("a fresh peer did not register");
        return nullptr;
    }
    return peer;
}

// Each iteration starts two fresh processes. The first is called by the scripted caller here and
// answers from its delegate as the call is announced: INVITE to 180 and to 200 as the caller sees
// them. The second is told to call the scripted peer, which rings at once: from the command written
// to the peer's input to the INVITE reaching the scripted peer. Medians over the iterations.
void BM_FirstCallOfAProcess(benchmark::State &state)
{
    application();
    QTemporaryDir home;
    qputenv("VOXLIN_HOME", home.path().toLocal8Bit());
    qputenv("VOXLIN_SOUND_DEVICE", "none");
    // The framing's compressor lock, which a user agent in this process would have made.
    sock_compress_lock_create();
    TestRegistrar service;
    RawSipPeer scripted { "1002", service.port };
    if (!scripted.registerNow()) {
        state.SkipWithError("the scripted peer did not register");
        return;
    }
    scripted.setAutoAnswer({ 180 });
    std::vector<double> to180, to200, dialToInvite;
    for (auto _ : state) {
        auto callee = freshPeer(state, service, "1001");
        if (!callee)
            break;
        callee->send("autoanswer 200");
        // A peer without the command (an older build's) is answered from here as its call is announced.
        const bool answersItself = !callee->next("result autoanswer", 5000).empty();
        const std::size_t index = scripted.sessionCount();
        scripted.call("1001");
        if (!answersItself && !callee->next("incoming", 10000).empty())
            callee->send("answer 200");
        const bool answered = testutil::waitUntil([&] { return scripted.stateTimesUs(index).size() >= 3; });
        const auto times = scripted.stateTimesUs(index);
        const auto states = scripted.states(index);
        if (!answered || states.at(1) != PJSIP_INV_STATE_EARLY
            || states.at(2) != PJSIP_INV_STATE_CONNECTING) {
            state.SkipWithError("the fresh callee did not ring and answer");
            break;
        }
        to180.push_back(double(times[1] - times[0]) / 1000.0);
        to200.push_back(double(times[2] - times[0]) / 1000.0);
        state.SetIterationTime(to200.back() / 1000.0);
        scripted.hangup(index);
        callee.reset();

        auto caller = freshPeer(state, service, "1003");
        if (!caller)
            break;
        const std::size_t incoming = scripted.sessionCount();
        const auto dialed = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
                                .count();
        caller->send("call 1002");
        // The scripted peer rings as the INVITE is read: its session's first state is the INVITE's arrival.
        if (!testutil::waitUntil([&] {
                return scripted.sessionCount() > incoming && !scripted.stateTimesUs(incoming).empty();
            })) {
            state.SkipWithError("the fresh caller's INVITE never came");
            break;
        }
        dialToInvite.push_back(double(scripted.stateTimesUs(incoming).front() - dialed) / 1000.0);
        scripted.hangup(incoming);
        caller.reset();
    }
    state.counters["first_invite_to_180_ms"] = median(to180);
    state.counters["first_invite_to_200_ms"] = median(to200);
    state.counters["first_dial_to_invite_ms"] = median(dialToInvite);
    state.counters["worst_invite_to_200_ms"]
        = to200.empty() ? 0 : *std::max_element(to200.begin(), to200.end());
}
BENCHMARK(BM_FirstCallOfAProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Each living thread's CPU time so far (the scheduler's nanosecond count), by thread id, with its name.
struct ThreadTimes
{
    std::map<QString, std::pair<QString, double>> seconds;
};

ThreadTimes threadTimes(qint64 pid)
{
    ThreadTimes times;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + u'/' + task + QStringLiteral("/schedstat"));
        QFile comm(tasks + u'/' + task + QStringLiteral("/comm"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const double ns = stat.readAll().split(' ').value(0).toDouble();
        const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
        times.seconds[task] = { name, ns / 1e9 };
    }
    return times;
}

// The CPU a process spent between two looks, all threads and the call's audio thread alone. Each
// thread counts from its first look (or its start): a thread that ended between the looks is left
// out, never subtracted, as a plain sum of the living threads at each end would.
struct CpuSpent
{
    double all = 0;
    double audio = 0;
};

CpuSpent cpuSpent(const ThreadTimes &before, const ThreadTimes &after)
{
    CpuSpent spent;
    for (const auto &[tid, entry] : after.seconds) {
        const auto was = before.seconds.find(tid);
        const double delta = entry.second - (was == before.seconds.end() ? 0.0 : was->second.second);
        spent.all += delta;
        if (entry.first == QLatin1String(kCallAudioThreadName))
            spent.audio += delta;
    }
    return spent;
}

// A call between two fresh peers through the service, each speaking a tone into its file microphone:
// the CPU each side spends per second of the connected call, from two seconds after the answer for
// VOXLIN_BENCH_CALL_SECONDS seconds (default 20).
void BM_CallCpuPerCallSecond(benchmark::State &state)
{
    application();
    QTemporaryDir home;
    qputenv("VOXLIN_HOME", home.path().toLocal8Bit());
    qputenv("VOXLIN_SOUND_DEVICE", "none");
    const std::string mic = (home.path() + QStringLiteral("/talk.wav")).toStdString();
    {
        WavWriter writer;
        writer.open(mic, kSndClockRate);
        std::vector<std::int16_t> talk(std::size_t(kSndClockRate) * 2);
        for (std::size_t i = 0; i < talk.size(); ++i) {
            // A tone that swells and fades twice a second, as syllables would.
            const double t = double(i) / kSndClockRate;
            talk[i]
                = std::int16_t(6000 * std::sin(2 * 3.14159265 * 4 * t) * std::sin(2 * 3.14159265 * 310 * t));
        }
        writer.write(talk.data(), talk.size());
    }
    const int seconds = qEnvironmentVariableIntValue("VOXLIN_BENCH_CALL_SECONDS") > 0
        ? qEnvironmentVariableIntValue("VOXLIN_BENCH_CALL_SECONDS")
        : 20;
    sock_compress_lock_create();
    TestRegistrar service;
    for (auto _ : state) {
        auto callee = freshPeer(state, service, "1001");
        auto caller = callee ? freshPeer(state, service, "1003") : nullptr;
        if (!caller)
            break;
        callee->send("mic " + mic);
        caller->send("mic " + mic);
        callee->send("autoanswer 200");
        const bool answersItself = !callee->next("result autoanswer", 5000).empty();
        caller->send("call 1001");
        if (!answersItself && !callee->next("incoming", 10000).empty())
            callee->send("answer 200");
        // The caller reports the built call once the 200 is in.
        if (caller->next("state " + std::to_string(CALL_STATE_BUILT), 10000).empty()) {
            state.SkipWithError("the call was not built");
            break;
        }
        caller->drain(2000);
        callee->drain(0);
        const ThreadTimes callerStart = threadTimes(caller->processId());
        const ThreadTimes calleeStart = threadTimes(callee->processId());
        const auto start = std::chrono::steady_clock::now();
        caller->drain(seconds * 1000);
        callee->drain(0);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const CpuSpent callerSpent = cpuSpent(callerStart, threadTimes(caller->processId()));
        const CpuSpent calleeSpent = cpuSpent(calleeStart, threadTimes(callee->processId()));
        state.counters["caller_cpu_s_per_s"] = callerSpent.all / wall;
        state.counters["callee_cpu_s_per_s"] = calleeSpent.all / wall;
        // The share of the call's audio thread (the ticker that captures, codes, sends, receives and plays).
        state.counters["caller_audio_thread_s_per_s"] = callerSpent.audio / wall;
        state.counters["callee_audio_thread_s_per_s"] = calleeSpent.audio / wall;
        state.SetIterationTime(wall);
        caller->send("hangup");
    }
}
BENCHMARK(BM_CallCpuPerCallSecond)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
#endif

} // namespace
