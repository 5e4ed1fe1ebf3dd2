#include "sip/stack/pjmedia/media_endpt.h"

#include <bctoolbox/logging.h>
#include <mediastreamer2/mediastream.h>
#include <mediastreamer2/msfactory.h>
#include <ortp/ortp.h>

#include <mutex>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjmedia-audiodev/SoundDevice.h"
#include "sip/stack/pjmedia-codec/silk.h"
#include "sip/stack/pjmedia-codec/silk_ms_filters.h"
#include "sip/stack/pjmedia/VoxlinSndCard.h"

namespace {

std::mutex g_endptMutex;
// The stack and the local service's conference rooms can share one process (tests do): each holds the
// endpoint, and the last one to let go destroys it, so neither pulls the factory from under the other's
// streams.
int g_holders = 0;
MSFactory *g_factory = nullptr;
MSSndCard *g_card = nullptr;
RtpProfile *g_profile = nullptr;

RtpProfile *makeProfile()
{
    RtpProfile *profile = rtp_profile_new("voxlin");
    rtp_profile_set_payload(profile, 0, &payload_type_pcmu8000);
    rtp_profile_set_payload(profile, 8, &payload_type_pcma8000);
    for (SilkModeId id : { kSilkNarrowband, kSilkWideband }) {
        const SilkMode mode = silk_mode(id);
        PayloadType *pt = payload_type_clone(&payload_type_l16_mono);
        ortp_free(pt->mime_type);
        pt->mime_type = ortp_strdup(kSilkEncodingName);
        pt->clock_rate = int(mode.clockRate);
        pt->normal_bitrate = mode.bitRate;
        rtp_profile_set_payload(profile, mode.payloadType, pt);
    }
    return profile;
}

} // namespace

bool pjmedia_endpt_create()
{
    std::lock_guard guard(g_endptMutex);
    if (g_factory) {
        ++g_holders;
        return true;
    }
    // The libraries log to standard output; only their errors are worth a line.
    bctbx_set_log_level(nullptr, BCTBX_LOG_ERROR);
    // No ALSA or PulseAudio probing (and no sound-server thread): the one card is ours.
    ms_snd_card_manager_bypass_soundcard_detection(TRUE);
    // No plugin folder: the only plugin the distribution ships is a Qt 5 video renderer, which an audio
    // softphone never uses and whose Qt 5 QML clashes with the Qt 6 QML the web pages load.
    g_factory = ms_factory_new_with_voip_and_directories("", nullptr);
    if (!g_factory)
        return false;
    silk_ms_filters_register(g_factory);
    g_card = voxlin_snd_card_register(g_factory);
    g_profile = makeProfile();
    SoundDevice::instance().factoryInit();
    g_holders = 1;
    pj_log(4, "media_endpt", "Media endpoint created");
    return true;
}

void pjmedia_endpt_destroy()
{
    std::lock_guard guard(g_endptMutex);
    if (!g_factory || --g_holders > 0)
        return;
    SoundDevice::instance().factoryDeinit();
    rtp_profile_destroy(g_profile);
    ms_factory_destroy(g_factory);
    g_factory = nullptr;
    g_card = nullptr;
    g_profile = nullptr;
}

MSFactory *pjmedia_endpt_factory()
{
    std::lock_guard guard(g_endptMutex);
    return g_factory;
}

MSSndCard *pjmedia_endpt_snd_card()
{
    std::lock_guard guard(g_endptMutex);
    return g_card;
}

RtpProfile *pjmedia_endpt_profile()
{
    std::lock_guard guard(g_endptMutex);
    return g_profile;
}
