// In-call controls: loudspeaker, microphone mute, record volume, voice change, notice sounds by
// name, and the quality level reported once a second.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/AudioSession.h"
#include "sip/CPjsua.h"
#include "sip/CPjsuaInternal.h"
#include "sip/CallNotice.h"
#include "sip/stack/pjmedia/sound_port.h"
#include "sip/stack/pjmedia/stream.h"
#include "sip/stack/pjsua-lib/pjsua.h"

using platform::AudioSession;

namespace {

constexpr const char *kCPjsuaInCallSender = "CPjsua";

// Quality state, written by the media thread and read by the report thread and the main queue.
std::atomic<int> g_level { 0 };
// Kept with g_lastBurst only for the report loop's log line; the level is worked out from the
// arguments, never from these.
std::atomic<int> g_lastSize { 0 };
std::atomic<int> g_lastBurst { 0 };
// How many reports in a row had no data; any size above 0 sets it back to 0.
std::atomic<int> g_emptyReports { 0 };

// Module-wide, so a report thread never reaches into a wrapper that has gone.
std::atomic<bool> g_reportRunning { false };
// Raised by every start and every stop. A report loop remembers the number it was started with and
// ends once the two differ.
std::atomic<unsigned> g_reportGeneration { 0 };
std::function<void()> g_reportWait;
std::mutex g_reportMutex;
std::condition_variable g_reportWake;
bool g_reportQuit = false;

// The report thread; g_reportQuit (under g_reportMutex) ends it. One still running when the process
// exits (a wrapper let go without ending it) is ended and joined then, rather than ending the process
// with std::terminate.
struct ReportThread : std::thread
{
    using std::thread::operator=;
    ~ReportThread()
    {
        if (!joinable())
            return;
        {
            std::lock_guard lock(g_reportMutex);
            g_reportQuit = true;
        }
        g_reportWake.notify_all();
        join();
    }
};
// Declared after the mutex and condition variable its destructor uses, so at exit it is destroyed,
// and the thread joined, before they are.
ReportThread g_reportThread;

} // namespace

// The looping "ringback", unknown names and null are all refused by the one-shot test, so this
// call cannot start a sound that never ends.
void CPjsua::playCallNoticeSound(const char *name)
{
    threadCheck();
    if (sua_is_one_shot_notice(name))
        play_sound_in_call(name);
}

void CPjsua::onWIFIToWWanDuringCall()
{
    threadCheck();
    PjsuaLockGuard guard;
    const int type = m_networkType;
    if (accState.busy == 1 && accState.processingCallId >= 0
        && (type == NetworkFlagWwanFreeCalls || type == NetworkFlagWwanNoFreeCalls || type == NetworkFlag2G)) {
        play_sound_in_call("wwan_network");
        pj_log(5, kCPjsuaInCallSender, "<<notify app level wwan_network warning during call>>");
    }
}

void CPjsua::setSpeakerOn(bool on)
{
    // Stored before the route is tried, so it holds what was asked for even when the override
    // fails. play_sound_in_call passes the stored choice back in here after each one-shot.
    m_speakerOn = on;
    AudioSession *session = AudioSession::sharedInstance();
    if (!session->setCategory(AudioSession::Category::PlayAndRecord, AudioSession::kOptionAllowBluetooth))
        pj_log(4, kCPjsuaInCallSender, "Warning: cannot set the audio session category (%li)", -1L);
    const bool ok = session->overrideOutputAudioPort(
        on ? AudioSession::PortOverride::Speaker : AudioSession::PortOverride::None);
    pj_log(5, kCPjsuaInCallSender, "AudioSession set audio route %s: %s", ok ? "OK" : "failed", on ? "speaker on" : "speaker off");
}

void CPjsua::setMicMute(bool mute)
{
    threadCheck();
    pj_log(5, kCPjsuaInCallSender, "setMicMute is called : on = %s", mute ? "true" : "false");
    m_micMuted = mute;
    pjmedia_snd_port_set_mic_mute(mute ? 1 : 0);
}

float CPjsua::getCurrentCallRecordVolume()
{
    threadCheck();
    return pjmedia_snd_port_get_record_volume();
}

void CPjsua::changeVoice(int type)
{
    threadCheck();
    pjmedia_stream_set_voice_change(type);
}

int CPjsua::getCurrentVoiceChangeType()
{
    threadCheck();
    return pjmedia_stream_get_voice_change();
}

int CPjsua::netStateLevel()
{
    return g_level;
}

// All three figures must fit a level's limits, so the worst one decides. Size 16, burst 3,
// prefetch 12 misses level 0 on size and levels 1 and 2 on prefetch (12 > 10), and fits level 3.
int CPjsua::netStateLevelFor(int size, int burst, int prefetch, int emptyBefore)
{
    // Tested first because size 0 would pass every size limit below and could read as the best
    // level.
    if (size == 0 && emptyBefore >= 4)
        return 5;
    if (size <= 15 && burst <= 5 && prefetch <= 5)
        return 0;
    if (size <= 18 && burst <= 7 && prefetch <= 7)
        return 1;
    if (size <= 22 && burst <= 10 && prefetch <= 10)
        return 2;
    if (size <= 27 && burst <= 14 && prefetch <= 14)
        return 3;
    return 4;
}

void CPjsua::net_state_level(int size, int burst, int prefetch)
{
    // The level is taken before the counter moves, so the counter means empty reports before this
    // one. With size 0 each time, the fifth report in a row sees 4 and gives level 5.
    g_level = netStateLevelFor(size, burst, prefetch, g_emptyReports);
    g_lastSize = size;
    g_lastBurst = burst;
    g_emptyReports = size > 0 ? 0 : g_emptyReports + 1;
}

void CPjsua::setNetStateReportWaitForTesting(std::function<void()> wait)
{
    g_reportWait = std::move(wait);
}

void CPjsua::startNetStateReportToAppLevel()
{
    g_reportRunning = true;
    // Sends level 0 ahead of the loop, whose own first report comes only after a wait.
    notifyDelegate([](PjsuaCallback &delegate) { delegate.onNetStateReportDuringCall(0); });
    g_level = 0;
    g_emptyReports = 0;
    {
        // A new generation retires a report still sleeping from an earlier start and wakes the thread.
        std::lock_guard lock(g_reportMutex);
        ++g_reportGeneration;
    }
    g_reportWake.notify_all();
}

void CPjsua::startNetStateReportThread()
{
    if (g_reportThread.joinable())
        return;
    {
        std::lock_guard lock(g_reportMutex);
        // Left set by an earlier endNetStateReportThread, this would make the new thread return at
        // its first wait.
        g_reportQuit = false;
    }
    // The generation current at launch counts as already served, so the thread sleeps until a
    // later start.
    g_reportThread = std::thread([served = g_reportGeneration.load()]() mutable {
        threadCheck();
        for (;;) {
            unsigned generation = 0;
            {
                std::unique_lock lock(g_reportMutex);
                // The running flag is needed beside the generation, because a stop raises the
                // generation too.
                g_reportWake.wait(
                    lock, [&] { return g_reportQuit || (g_reportRunning && g_reportGeneration != served); });
                if (g_reportQuit)
                    return;
                generation = served = g_reportGeneration;
            }
            // Called with g_reportMutex released, since the report's own wait locks it again.
            ThreadNetStateReportToAppLevel(generation);
        }
    });
}

void CPjsua::endNetStateReportThread()
{
    {
        std::lock_guard lock(g_reportMutex);
        g_reportQuit = true;
    }
    g_reportWake.notify_all();
    if (g_reportThread.joinable())
        g_reportThread.join();
}

void CPjsua::stopNetStateReportToAppLevel()
{
    {
        std::lock_guard lock(g_reportMutex);
        g_reportRunning = false;
        // Keeps a quick stop and start from reviving the old loop: one serving generation 4 sees 5
        // after the stop and 6 after the start, so it ends although the running flag is true
        // again.
        ++g_reportGeneration;
    }
    g_reportWake.notify_all();
}

bool CPjsua::isNetStateReportRunning()
{
    return g_reportRunning;
}

void CPjsua::ThreadNetStateReportToAppLevel(unsigned generation)
{
    threadCheck();
    pj_log(5, kCPjsuaInCallSender, "ThreadNetStateReportToAppLevel running...");
    auto running = [generation] { return g_reportRunning && g_reportGeneration == generation; };
    auto waitOneSecond = [&] {
        if (g_reportWait) {
            g_reportWait();
            return;
        }
        std::unique_lock lock(g_reportMutex);
        // The predicate lets a stop or a newer start cut the second short.
        g_reportWake.wait_for(lock, std::chrono::seconds(1), [&] { return !running() || g_reportQuit; });
    };
    waitOneSecond();
    while (running()) {
        pj_log(5, kCPjsuaInCallSender, "onNetStateReportDuringCall called, state level = %d, buffer size = %d, max hist level = %d",
            int(g_level), int(g_lastSize), int(g_lastBurst));
        {
            // Under the stack's lock, which the wrapper's tear-down takes before it lets go.
            PjsuaLockGuard guard;
            // Looked up afresh each round instead of being kept, so a wrapper that has gone just
            // means no notification.
            if (CPjsua *self = sua_existing_instance())
                self->notifyDelegate(
                    [](PjsuaCallback &delegate) { delegate.onNetStateReportDuringCall(g_level); });
        }
        waitOneSecond();
    }
    pj_log(5, kCPjsuaInCallSender, "ThreadNetStateReportToAppLevel exiting...");
}
