#include "sip/stack/pjmedia/media_endpt.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjmedia-audiodev/SoundDevice.h"
#include "sip/stack/pjmedia-codec/silk.h"
#include "sip/stack/pjmedia-codec/silk_ms_filters.h"
#include "sip/stack/pjmedia/VoxlinSndCard.h"
#include "sip/stack/pjmedia/media_library.h"

namespace {

std::mutex g_endptMutex;
// The stack and the local service's conference rooms can share one process (tests do): each holds the
// endpoint, and the last one to let go destroys it, so neither pulls the factory from under the other's
// streams. Holding is cheap: the factory (and with it the media libraries) comes at the first media need,
// which may be a SIP worker's, so a session without calls and a service without rooms never load them.
int g_holders = 0;
MSFactory *g_factory = nullptr;
MSSndCard *g_card = nullptr;
RtpProfile *g_profile = nullptr;
std::atomic<bool> g_ready { false };
std::function<void()> g_loadObserver;

// The preparation worker's state. Never destroyed: the worker lives as long as the process, and must
// not find it gone while the process exits.
struct Preparation
{
    std::mutex mutex;
    std::condition_variable wake;
    bool requested = false;
    bool preparing = false;
    bool heldForTesting = false;
    std::vector<std::function<void()>> done;
};

Preparation &preparation()
{
    static auto *p = new Preparation;
    return *p;
}

// The worker is made once, with the first hold of the endpoint (at sign-in), not when a call asks for
// the media: a thread made while the libraries load waits for the dynamic loader's lock the load holds,
// and the one asking may hold the stack's lock.
void startPreparationWorker()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::thread([] {
            Preparation &p = preparation();
            for (;;) {
                {
                    std::unique_lock lock(p.mutex);
                    p.wake.wait(lock, [&] { return p.requested && !p.heldForTesting; });
                    p.requested = false;
                    p.preparing = true;
                }
                if (!pjmedia_endpt_prepare())
                    pj_log(2, "media_endpt", "The media endpoint could not be prepared");
                std::vector<std::function<void()>> done;
                {
                    std::lock_guard lock(p.mutex);
                    done.swap(p.done);
                    p.preparing = false;
                }
                p.wake.notify_all();
                for (auto &fn : done)
                    fn();
            }
        }).detach();
    });
}

RtpProfile *makeProfile()
{
    const MediaLibrary &ml = media();
    RtpProfile *profile = ml.rtp_profile_new("voxlin");
    ml.rtp_profile_set_payload(profile, 0, ml.payload_type_pcmu8000);
    ml.rtp_profile_set_payload(profile, 8, ml.payload_type_pcma8000);
    for (SilkModeId id : { kSilkNarrowband, kSilkWideband }) {
        const SilkMode mode = silk_mode(id);
        PayloadType *pt = ml.payload_type_clone(ml.payload_type_l16_mono);
        ml.ortp_free(pt->mime_type);
        pt->mime_type = ml.ortp_strdup(kSilkEncodingName);
        pt->clock_rate = int(mode.clockRate);
        pt->normal_bitrate = mode.bitRate;
        ml.rtp_profile_set_payload(profile, mode.payloadType, pt);
    }
    return profile;
}

// The factory of a held endpoint, made now if it is not yet; under g_endptMutex.
bool ensureFactory()
{
    if (g_factory)
        return true;
    if (g_holders == 0)
        return false;
    if (g_loadObserver)
        g_loadObserver();
    if (!media_library_load())
        return false;
    const MediaLibrary &ml = media();
    // The libraries log to standard output; only their errors are worth a line.
    ml.bctbx_set_log_level(nullptr, BCTBX_LOG_ERROR);
    // No ALSA or PulseAudio probing (and no sound-server thread): the one card is ours.
    ml.ms_snd_card_manager_bypass_soundcard_detection(TRUE);
    // No plugin folder: the only plugin the distribution ships is a Qt 5 video renderer, which an audio
    // softphone never uses and whose Qt 5 QML clashes with the Qt 6 QML the web pages load.
    g_factory = ml.ms_factory_new_with_voip_and_directories("", nullptr);
    if (!g_factory) {
        pj_log(1, "media_endpt", "Unable to create the media factory");
        return false;
    }
    silk_ms_filters_register(g_factory);
    g_card = voxlin_snd_card_register(g_factory);
    g_profile = makeProfile();
    g_ready = true;
    pj_log(4, "media_endpt", "Media endpoint created");
    return true;
}

} // namespace

void pjmedia_endpt_create()
{
    startPreparationWorker();
    std::lock_guard guard(g_endptMutex);
    if (g_holders++ == 0)
        SoundDevice::instance().factoryInit();
}

void pjmedia_endpt_destroy()
{
    std::lock_guard guard(g_endptMutex);
    if (g_holders == 0 || --g_holders > 0)
        return;
    SoundDevice::instance().factoryDeinit();
    if (!g_factory)
        return;
    g_ready = false;
    const MediaLibrary &ml = media();
    ml.rtp_profile_destroy(g_profile);
    ml.ms_factory_destroy(g_factory);
    g_factory = nullptr;
    g_card = nullptr;
    g_profile = nullptr;
}

bool pjmedia_endpt_prepare()
{
    // The libraries first, outside the endpoint's lock: a getter asked meanwhile waits only for the
    // factory, not for the whole load.
    if (!media_library_load())
        return false;
    std::lock_guard guard(g_endptMutex);
    return ensureFactory();
}

bool pjmedia_endpt_ready()
{
    return g_ready;
}

bool pjmedia_endpt_prepare_async(std::function<void()> done)
{
    if (g_ready)
        return true;
    startPreparationWorker();
    Preparation &p = preparation();
    {
        std::lock_guard lock(p.mutex);
        p.done.push_back(std::move(done));
        p.requested = true;
    }
    p.wake.notify_all();
    return false;
}

void pjmedia_endpt_hold_preparation_for_testing(bool hold)
{
    Preparation &p = preparation();
    {
        std::unique_lock lock(p.mutex);
        p.heldForTesting = hold;
        // A preparation already under way (an earlier test's) finishes first.
        p.wake.wait(lock, [&] { return !p.preparing; });
    }
    p.wake.notify_all();
}

void pjmedia_endpt_set_load_observer_for_testing(std::function<void()> observer)
{
    std::lock_guard guard(g_endptMutex);
    g_loadObserver = std::move(observer);
}

MSFactory *pjmedia_endpt_factory()
{
    std::lock_guard guard(g_endptMutex);
    return ensureFactory() ? g_factory : nullptr;
}

MSSndCard *pjmedia_endpt_snd_card()
{
    std::lock_guard guard(g_endptMutex);
    return ensureFactory() ? g_card : nullptr;
}

RtpProfile *pjmedia_endpt_profile()
{
    std::lock_guard guard(g_endptMutex);
    return ensureFactory() ? g_profile : nullptr;
}
