#pragma once

// The media libraries (mediastreamer2, oRTP, bctoolbox) as a table of their functions, loaded with
// dlopen on the first media need instead of at process start: they pull in codecs, video, GL and
// sound-server libraries of their own (some 20 MiB resident), which a signed-in app that never calls,
// the service's signalling and the call peers would otherwise carry all the time. Every call into the
// libraries goes through this table; the types come from their headers, so a changed signature fails
// to compile.
#include <bctoolbox/logging.h>
#include <mediastreamer2/mediastream.h>
#include <mediastreamer2/msconference.h>
#include <mediastreamer2/msfactory.h>
#include <mediastreamer2/mssndcard.h>
#include <ortp/ortp.h>

#define VOXLIN_MEDIASTREAMER_FUNCTIONS(X)                                                                    \
    X(audio_stream_get_local_player)                                                                         \
    X(audio_stream_iterate)                                                                                  \
    X(audio_stream_mute_rtp)                                                                                 \
    X(audio_stream_new2)                                                                                     \
    X(audio_stream_set_features)                                                                             \
    X(audio_stream_start_full)                                                                               \
    X(audio_stream_stop)                                                                                     \
    X(ms_audio_conference_add_member)                                                                        \
    X(ms_audio_conference_destroy)                                                                           \
    X(ms_audio_conference_new)                                                                               \
    X(ms_audio_conference_remove_member)                                                                     \
    X(ms_audio_endpoint_get_from_stream)                                                                     \
    X(ms_audio_endpoint_release_from_stream)                                                                 \
    X(ms_bufferizer_destroy)                                                                                 \
    X(ms_bufferizer_flush)                                                                                   \
    X(ms_bufferizer_new)                                                                                     \
    X(ms_bufferizer_put_from_queue)                                                                          \
    X(ms_bufferizer_read)                                                                                    \
    X(ms_factory_create_filter_from_desc)                                                                    \
    X(ms_factory_destroy)                                                                                    \
    X(ms_factory_get_snd_card_manager)                                                                       \
    X(ms_factory_new_with_voip_and_directories)                                                              \
    X(ms_factory_register_filter)                                                                            \
    X(ms_filter_add_notify_callback)                                                                         \
    X(ms_filter_call_method)                                                                                 \
    X(ms_filter_call_method_noarg)                                                                           \
    X(ms_snd_card_get_factory)                                                                               \
    X(ms_snd_card_manager_add_card)                                                                          \
    X(ms_snd_card_manager_bypass_soundcard_detection)                                                        \
    X(ms_snd_card_new)                                                                                       \
    X(ms_ticker_new_with_params)                                                                             \
    X(ms_ticker_set_tick_func)                                                                               \
    X(ring_start_with_cb)                                                                                    \
    X(ring_stop)

#define VOXLIN_ORTP_FUNCTIONS(X)                                                                             \
    X(allocb)                                                                                                \
    X(freemsg)                                                                                               \
    X(getq)                                                                                                  \
    X(meta_rtp_transport_append_modifier)                                                                    \
    X(msgpullup)                                                                                             \
    X(ortp_ev_queue_destroy)                                                                                 \
    X(ortp_ev_queue_get)                                                                                     \
    X(ortp_ev_queue_new)                                                                                     \
    X(ortp_event_destroy)                                                                                    \
    X(ortp_event_get_data)                                                                                   \
    X(ortp_event_get_type)                                                                                   \
    X(ortp_free)                                                                                             \
    X(ortp_malloc0)                                                                                          \
    X(ortp_strdup)                                                                                           \
    X(payload_type_clone)                                                                                    \
    X(payload_type_set_send_fmtp)                                                                            \
    X(putq)                                                                                                  \
    X(rtp_profile_destroy)                                                                                   \
    X(rtp_profile_new)                                                                                       \
    X(rtp_profile_set_payload)                                                                               \
    X(rtp_session_enable_adaptive_jitter_compensation)                                                       \
    X(rtp_session_get_local_port)                                                                            \
    X(rtp_session_get_local_rtcp_port)                                                                       \
    X(rtp_session_get_send_ssrc)                                                                             \
    X(rtp_session_get_stats)                                                                                 \
    X(rtp_session_get_transports)                                                                            \
    X(rtp_session_register_event_queue)                                                                      \
    X(rtp_session_set_local_addr)                                                                            \
    X(rtp_session_unregister_event_queue)                                                                    \
    X(rtp_session_set_reuseaddr)

// oRTP's payload types, objects of the library.
#define VOXLIN_ORTP_OBJECTS(X)                                                                               \
    X(payload_type_l16_mono)                                                                                 \
    X(payload_type_pcma8000)                                                                                 \
    X(payload_type_pcmu8000)

#define VOXLIN_BCTOOLBOX_FUNCTIONS(X) X(bctbx_set_log_level)

struct MediaLibrary
{
#define VOXLIN_MEDIA_FUNCTION(name) decltype(&::name) name = nullptr;
#define VOXLIN_MEDIA_OBJECT(name) decltype(::name) *name = nullptr;
    VOXLIN_MEDIASTREAMER_FUNCTIONS(VOXLIN_MEDIA_FUNCTION)
    VOXLIN_ORTP_FUNCTIONS(VOXLIN_MEDIA_FUNCTION)
    VOXLIN_ORTP_OBJECTS(VOXLIN_MEDIA_OBJECT)
    VOXLIN_BCTOOLBOX_FUNCTIONS(VOXLIN_MEDIA_FUNCTION)
#undef VOXLIN_MEDIA_FUNCTION
#undef VOXLIN_MEDIA_OBJECT

    // The headers' inline queue helpers, which would call the libraries directly.
    mblk_t *queueGet(MSQueue *q) const
    {
        return getq(&q->q);
    }
    void queuePut(MSQueue *q, mblk_t *m) const
    {
        putq(&q->q, m);
    }
};

struct MediaLibraryNames
{
    const char *mediastreamer;
    const char *ortp;
    const char *bctoolbox;
};
// The sonames of the libraries the stack was built against.
MediaLibraryNames media_library_names();
// Opens the named libraries and fills table from them; false (table untouched) after one error line
// naming the library or symbol that is missing.
bool media_library_open(const MediaLibraryNames &names, MediaLibrary *table);

// Loads the libraries and fills the table once, from whichever thread asks first; false (after one
// error line naming the library or symbol) when that failed, and for every later call as well.
bool media_library_load();
// The table. Only for code that runs where media objects exist, which a successful load precedes.
const MediaLibrary &media();
