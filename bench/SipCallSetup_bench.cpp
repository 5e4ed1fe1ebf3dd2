// Call set-up through the service's framed SIP front on loopback: a scripted caller INVITEs the app's
// user agent, which rings at once (180) and answers (200) from its delegate on the main thread, as
// the app does. Reported: INVITE to 180 and INVITE to 200 as the caller sees them (the goal for
// the 200 is 8 ms). The callee's card works on WAV files, as the tests' peers do.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <vector>

#include "sip/CPjsua.h"
#include "sip/stack/pjmedia/VoxlinSndCard.h"
#include "sip/stack/pjmedia/wav_file.h"
#include "tests/sip/RawSipPeer.h"
#include "tests/sip/RegistrarFixture.h"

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
        ++calls;
        caller.hangup(index);
        testutil::waitUntil([&] { return setup->sua->accountState().processingCallId == -1; });
    }
    if (calls) {
        state.counters["invite_to_180_ms"] = to180Ms / calls;
        state.counters["invite_to_200_ms"] = to200Ms / calls;
        state.counters["inside_answer_call_ms"] = setup->delegate.answerCallMs / calls;
    }
    CPjsua::releaseSharedInstance();
}
BENCHMARK(BM_InviteTo180And200ThroughTheService)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

} // namespace
