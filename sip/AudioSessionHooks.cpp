/*
 * Connects the SIP stack's sound device to the platform's shared audio session through a table of
 * plain functions. Set-up fetches the table from sua_audio_session_hooks, and the device then
 * calls its entries to activate the session, choose a category or read latencies and routes.
 * Interruptions travel the other way: the session's handler calls the wrapper singleton, which
 * passes them to the listener stored at initialisation. That listener is the only state kept here.
 */
#include "sip/AudioSessionHooks.h"

#include <atomic>
#include <cstring>

#include "platform/AudioSession.h"
#include "sip/stack/pjlib/pj_log.h"

using platform::AudioSession;

namespace {

// Atomic because it is set by the initialise hook and read whenever the session reports an
// interruption. While it is null, interruptions are logged and dropped.
std::atomic<pjmedia_aud_interruption_listener> g_listener { nullptr };

AudioSession &session()
{
    return *AudioSession::sharedInstance();
}

// The session's trace goes through the stack's log, so it follows the configured level.
void console(const char *text)
{
    pj_log(5, "AudioSession", "%s", text);
}

// The copy includes the terminator, so the caller's buffer must have room for it: 10 bytes for
// "Bluetooth", 8 for "Headset". A null buffer is allowed and skipped.
void writeRoute(char *buffer, const char *name)
{
    if (buffer)
        std::memcpy(buffer, name, std::strlen(name) + 1);
}

} // namespace

int extAudioSessionInitializeImpl(pjmedia_aud_interruption_listener listener)
{
    // Stored before the handler is installed, so an interruption that arrives straight away
    // already finds its listener.
    g_listener = listener;
    session().setInterruptionHandler([](bool begins) {
        if (begins)
            AVAudioSessionCWrapper::shareInstance()->beginInterruption();
        else
            AVAudioSessionCWrapper::shareInstance()->endInterruption();
    });
    console("extAudioSessionInitializeImpl called");
    return 0;
}

int extAudioSessionSetActiveImpl(bool active)
{
    console("extAudioSessionSetActiveImpl called");
    // The hooks that report failure turn the session's true or false into the stack's 0 or -1.
    return session().setActive(active) ? 0 : -1;
}

int extAudioSessionSetCategoryImpl(std::uint32_t category)
{
    console("extAudioSessionSetCategoryImpl called");
    using C = AudioSession::Category;
    // Left unset on purpose: each listed case assigns it, and an unknown category returns -1
    // before it is read, leaving the session's category as it was.
    C mapped;
    switch (category) {
    case kAudioSessionCategory_AmbientSound:
        mapped = C::Ambient;
        break;
    case kAudioSessionCategory_MediaPlayback:
        mapped = C::Playback;
        break;
    case kAudioSessionCategory_PlayAndRecord:
        mapped = C::PlayAndRecord;
        break;
    case kAudioSessionCategory_AudioProcessing:
        mapped = C::AudioProcessing;
        break;
    case kAudioSessionCategory_RecordAudio:
        mapped = C::Record;
        break;
    case kAudioSessionCategory_SoloAmbientSound:
        mapped = C::SoloAmbient;
        break;
    default:
        return -1;
    }
    return session().setCategory(mapped) ? 0 : -1;
}

double extAudioSessionGetInputLatencyImpl()
{
    return session().inputLatency();
}

double extAudioSessionGetOutputLatencyImpl()
{
    return session().outputLatency();
}

double extAudioSessionGetIOBufferDurationImpl()
{
    return session().ioBufferDuration();
}

double extAudioSessionGetOutputVolumeImpl()
{
    return session().outputVolume();
}

int extAudioSessionGetBluetoothRouteImpl(char *route_name)
{
    // Answers from the session's Bluetooth option, not from the ports in use. Without the option
    // the buffer stays untouched and the result is still 0, so the caller must clear the buffer
    // beforehand and judge by its content.
    if (session().categoryOptions() & AudioSession::kOptionAllowBluetooth)
        writeRoute(route_name, "Bluetooth");
    return 0;
}

int extAudioSessionGetHeadsetRouteImpl(char *route_name)
{
    // As with Bluetooth, no match leaves the buffer as the caller prepared it.
    for (const std::string &port : session().currentRouteOutputs()) {
        if (port == AudioSession::kPortHeadphones) {
            writeRoute(route_name, "Headset");
            break;
        }
    }
    return 0;
}

int extAudioSessionSetPreferredIOBufferDurationImpl(double seconds)
{
    return session().setPreferredIOBufferDuration(seconds) ? 0 : -1;
}

int extAudioSessionEnableBluetoothInputImpl(bool enable)
{
    console("extAudioSessionEnableBluetoothInputImpl called");
    // The option travels with the category, so switching Bluetooth input either way also puts the
    // session into play-and-record.
    session().setCategory(
        AudioSession::Category::PlayAndRecord, enable ? AudioSession::kOptionAllowBluetooth : 0);
    return 0;
}

int extAudioSessionSetOutputToSpeakerImpl(bool on)
{
    pj_log(5, "AudioSession", "extAudioSessionSetOutputToSpeakerImpl called, speaker set to %s", on ? "on" : "off");
    session().overrideOutputAudioPort(on ? AudioSession::PortOverride::Speaker : AudioSession::PortOverride::None);
    return 0;
}

int extAudioSessionInterruptionImpl(int state)
{
    // Only echoes the state; real interruptions reach the listener through AVAudioSessionCWrapper.
    return state;
}

pjmedia_aud_session_hooks sua_audio_session_hooks()
{
    // Each hook is assigned by hand, so one added to the table needs its line here as well.
    pjmedia_aud_session_hooks h;
    h.initialize = extAudioSessionInitializeImpl;
    h.set_active = extAudioSessionSetActiveImpl;
    h.set_category = extAudioSessionSetCategoryImpl;
    h.input_latency = extAudioSessionGetInputLatencyImpl;
    h.output_latency = extAudioSessionGetOutputLatencyImpl;
    h.io_buffer_duration = extAudioSessionGetIOBufferDurationImpl;
    h.output_volume = extAudioSessionGetOutputVolumeImpl;
    h.bluetooth_route = extAudioSessionGetBluetoothRouteImpl;
    h.headset_route = extAudioSessionGetHeadsetRouteImpl;
    h.set_preferred_io_buffer_duration = extAudioSessionSetPreferredIOBufferDurationImpl;
    h.enable_bluetooth_input = extAudioSessionEnableBluetoothInputImpl;
    h.set_output_to_speaker = extAudioSessionSetOutputToSpeakerImpl;
    h.interruption = extAudioSessionInterruptionImpl;
    return h;
}

AVAudioSessionCWrapper *AVAudioSessionCWrapper::shareInstance()
{
    static AVAudioSessionCWrapper instance;
    return &instance;
}

void AVAudioSessionCWrapper::beginInterruption()
{
    console("beginInterruption called");
    // Loaded once into a local, so the pointer tested is the pointer called. The second argument
    // is 1 for a beginning and 0 for an end.
    if (auto listener = g_listener.load())
        listener(nullptr, 1);
}

void AVAudioSessionCWrapper::endInterruption()
{
    console("endInterruption called");
    if (auto listener = g_listener.load())
        listener(nullptr, 0);
}
