/*
 * Tracks the capture and playback streams and drives the platform's audio session for them through
 * whichever hooks are installed. A stream enters the singleton's list when constructed and leaves
 * it when destroyed; starting and stopping flip its flags and activate or deactivate the session,
 * while no samples pass through here. Interruption notices walk the same list, stopping the
 * running streams and later restarting the ones they marked. The list and the start and stop steps
 * share one recursive mutex, which the Locked methods expect to be held already.
 */
#include "sip/stack/pjmedia-audiodev/SoundDevice.h"

#include <algorithm>
#include <cstring>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjlib/pj_thread.h"
#include "sip/stack/pjmedia-audiodev/audiodev_hooks.h"

namespace {

constexpr const char *kSoundDeviceSender = "coreaudio_dev.c";

// A missing hook yields 0, the success value, so callers carry on and log the category as set.
int setCategory(std::uint32_t code)
{
    const auto hooks = pjmedia_aud_get_session_hooks();
    return hooks.set_category ? hooks.set_category(code) : 0;
}

void setActive(bool active)
{
    const auto hooks = pjmedia_aud_get_session_hooks();
    if (hooks.set_active)
        hooks.set_active(active);
}

int wholeMsPlusOne(double seconds)
{
    return int(seconds * 1000) + 1;
}

} // namespace

SoundDevice &SoundDevice::instance()
{
    static SoundDevice device;
    return device;
}

void SoundDevice::factoryInit()
{
    const auto hooks = pjmedia_aud_get_session_hooks();
    // A failing initialize hook is only logged: the device still becomes current, so any
    // interruption that does arrive is acted on.
    if (hooks.initialize) {
        if (const int status = hooks.initialize(&SoundDevice::interruptionListener))
            pj_log(4, kSoundDeviceSender, "Warning: cannot initialize audio session services (%i)", status);
    }
    m_current = true;
    pj_log(4, kSoundDeviceSender, "core audio initialized");
}

void SoundDevice::factoryDeinit()
{
    m_current = false;
}

std::size_t SoundDevice::streamCount()
{
    std::lock_guard guard(m_mutex);
    return m_streams.size();
}

std::size_t SoundDevice::runningCount()
{
    std::lock_guard guard(m_mutex);
    return std::size_t(std::count_if(
        m_streams.begin(), m_streams.end(), [](const SoundDeviceStream *s) { return s->isRunning(); }));
}

void SoundDevice::add(SoundDeviceStream *stream)
{
    std::lock_guard guard(m_mutex);
    // The list does not own its streams; each one must take itself out before it dies.
    m_streams.push_back(stream);
}

void SoundDevice::remove(SoundDeviceStream *stream)
{
    std::lock_guard guard(m_mutex);
    m_streams.erase(std::remove(m_streams.begin(), m_streams.end(), stream), m_streams.end());
}

void SoundDevice::interruptionListener(void *, unsigned state)
{
    if (!pj_thread_is_registered()) {
        // Thread-local storage keeps the descriptor alive for as long as the registered thread
        // runs, and gives each such thread its own.
        static thread_local pj_thread_desc desc;
        pj_thread_register("intListener", desc);
    }
    const auto hooks = pjmedia_aud_get_session_hooks();
    // The hook hears of the interruption before any stream is stopped or restarted, and with the
    // device mutex not yet taken.
    if (hooks.interruption)
        hooks.interruption(state ? 1 : 0);
    instance().handleInterruption(state == 1);
}

void SoundDevice::handleInterruption(bool begins)
{
    pj_log(3, kSoundDeviceSender, "Session interrupted! --- %s ---", begins ? "Begin Interruption" : "End Interruption");
    if (!m_current)
        return;
    std::lock_guard guard(m_mutex);
    for (SoundDeviceStream *stream : m_streams) {
        if (begins) {
            // Only streams running at this moment get marked, so one that was already stopped is
            // not started by the end notice.
            if (stream->isRunning()) {
                stream->stopLocked();
                stream->m_interrupted = true;
            }
        } else if (stream->isInterrupted()) {
            // The category is asked for again before the session is reactivated; a refusal is
            // logged and the restart goes ahead anyway.
            if (const int status = setCategory(kAudioSessionCategory_PlayAndRecord))
                pj_log(4, kSoundDeviceSender,
                    "Warning: cannot set the kAudioSessionCategory_PlayAndRecord audio session category (%i)",
                    status);
            const int status = stream->startLocked();
            if (status != 0)
                pj_log(3, kSoundDeviceSender, "Error: failed to restart the audio unit (%i)", status);
            else
                pj_log(3, kSoundDeviceSender, "core audio unit successfully resumed after interruption");
        }
    }
}

SoundDeviceStream::SoundDeviceStream(SoundDir dir)
    : m_dir(dir)
{
    if (const int status = setCategory(kAudioSessionCategory_PlayAndRecord))
        pj_log(4, kSoundDeviceSender,
            "Warning: cannot set the kAudioSessionCategory_PlayAndRecord audio session category (%i)", status);
    else
        pj_log(4, kSoundDeviceSender, "Setting kAudioSessionCategory_PlayAndRecord OK!");
    SoundDevice::instance().add(this);
}

SoundDeviceStream::~SoundDeviceStream()
{
    // Stopping first lets the last running stream deactivate the session. After the removal, made
    // under the mutex the interruption handler holds while walking the list, that handler can no
    // longer reach this object.
    stop();
    SoundDevice::instance().remove(this);
    if (const int status = setCategory(kAudioSessionCategory_AmbientSound))
        pj_log(4, kSoundDeviceSender,
            "Warning: cannot set the kAudioSessionCategory_AmbientSound audio session category (%i)", status);
    else
        pj_log(4, kSoundDeviceSender, "Setting kAudioSessionCategory_AmbientSound OK!");
}

int SoundDeviceStream::start()
{
    std::lock_guard guard(SoundDevice::instance().m_mutex);
    return startLocked();
}

int SoundDeviceStream::startLocked()
{
    setActive(true);
    // Clearing the mark makes a repeated end notice harmless, and a stream started by hand during
    // an interruption is not started again when it ends.
    m_interrupted = false;
    m_running = true;
    return 0;
}

int SoundDeviceStream::stop()
{
    std::lock_guard guard(SoundDevice::instance().m_mutex);
    return stopLocked();
}

// Needs the device mutex held. runningCount() below locks it a second time on the same thread,
// which is why the mutex is recursive.
int SoundDeviceStream::stopLocked()
{
    if (!m_running)
        return 0;
    // Cleared before the count so that this stream does not count itself. With two streams
    // running, stopping the first leaves a count of 1 and the session active; stopping the second
    // gives 0 and deactivates it.
    m_running = false;
    // Another stream still playing or recording keeps the session.
    if (SoundDevice::instance().runningCount() == 0)
        setActive(false);
    return 0;
}

int SoundDeviceStream::setLatency(unsigned ms)
{
    const auto hooks = pjmedia_aud_get_session_hooks();
    if (hooks.set_preferred_io_buffer_duration) {
        // The hook takes seconds: 20 ms is passed as 0.02. Without the hook the request counts as
        // granted.
        if (const int status = hooks.set_preferred_io_buffer_duration(ms / 1000.0)) {
            pj_log(3, kSoundDeviceSender, "Error: cannot set the preferred buffer duration (%i)", status);
            return -1;
        }
    }
    latency();
    return 0;
}

// Adds the hardware latency to the I/O buffer duration, converted by wholeMsPlusOne. With 0.0625 s
// and 0.03125 s the sum is 93.75 ms, cut to 93 and raised to 94. Capture returns 94; playback adds
// one more and doubles it, returning 190.
int SoundDeviceStream::latency()
{
    const auto hooks = pjmedia_aud_get_session_hooks();
    if (m_dir == SoundDir::Capture) {
        if (hooks.input_latency && hooks.io_buffer_duration)
            m_latencyMs = unsigned(wholeMsPlusOne(hooks.input_latency() + hooks.io_buffer_duration()));
        return int(m_latencyMs);
    }
    if (hooks.output_latency && hooks.io_buffer_duration)
        m_latencyMs = unsigned(wholeMsPlusOne(hooks.output_latency() + hooks.io_buffer_duration()));
    // The playback side counts its own buffer twice, as the device always has.
    ++m_latencyMs;
    return int(m_latencyMs) * 2;
}

int SoundDeviceStream::outputVolume()
{
    if (m_dir != SoundDir::Playback)
        return -1;
    const auto hooks = pjmedia_aud_get_session_hooks();
    // The hook's fraction becomes a truncated percentage, so 0.5 gives 50; without a hook full
    // volume is reported.
    return hooks.output_volume ? int(hooks.output_volume() * 100) : 100;
}

int SoundDeviceStream::setRoute(SoundRoute route)
{
    const auto hooks = pjmedia_aud_get_session_hooks();
    // Each direction has a single switch: Bluetooth input for capture, the loudspeaker for
    // playback. Any other route turns that switch off.
    if (m_dir == SoundDir::Capture) {
        if (hooks.enable_bluetooth_input)
            hooks.enable_bluetooth_input(route == SoundRoute::Bluetooth);
    } else if (hooks.set_output_to_speaker) {
        hooks.set_output_to_speaker(route == SoundRoute::Loudspeaker);
    }
    m_route = route;
    return 0;
}

SoundRoute SoundDeviceStream::route()
{
    const auto hooks = pjmedia_aud_get_session_hooks();
    char name[kAudioRouteNameSize] = {};
    if (m_dir == SoundDir::Capture) {
        if (hooks.bluetooth_route)
            hooks.bluetooth_route(name);
        // The hook gets no buffer size, so it must respect kAudioRouteNameSize; the forced
        // terminator bounds the search below. Without a hook the zeroed buffer matches nothing and
        // the route is Default.
        name[kAudioRouteNameSize - 1] = '\0';
        return std::strstr(name, "Bluetooth") ? SoundRoute::Bluetooth : SoundRoute::Default;
    }
    if (hooks.headset_route)
        hooks.headset_route(name);
    name[kAudioRouteNameSize - 1] = '\0';
    return std::strstr(name, "Headset") ? SoundRoute::Earpiece : SoundRoute::Default;
}
