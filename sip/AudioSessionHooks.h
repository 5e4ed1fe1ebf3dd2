#pragma once

// The audio-session functions the wrapper installs into the sound device's hooks: each works on the
// platform's shared audio session. AVAudioSessionCWrapper passes the session's interruptions on to
// the listener the device gave at initialisation.
#include <cstdint>

#include "sip/stack/pjmedia-audiodev/audiodev_hooks.h"

int extAudioSessionInitializeImpl(pjmedia_aud_interruption_listener listener);
int extAudioSessionSetActiveImpl(bool active);
int extAudioSessionSetCategoryImpl(std::uint32_t category);
double extAudioSessionGetInputLatencyImpl();
double extAudioSessionGetOutputLatencyImpl();
double extAudioSessionGetIOBufferDurationImpl();
double extAudioSessionGetOutputVolumeImpl();
int extAudioSessionGetBluetoothRouteImpl(char *route_name);
int extAudioSessionGetHeadsetRouteImpl(char *route_name);
int extAudioSessionSetPreferredIOBufferDurationImpl(double seconds);
int extAudioSessionEnableBluetoothInputImpl(bool enable);
int extAudioSessionSetOutputToSpeakerImpl(bool on);
int extAudioSessionInterruptionImpl(int state);

// The table of all thirteen, as set-up installs it.
pjmedia_aud_session_hooks sua_audio_session_hooks();

class AVAudioSessionCWrapper
{
public:
    static AVAudioSessionCWrapper *shareInstance();
    void beginInterruption();
    void endInterruption();

private:
    AVAudioSessionCWrapper() = default;
};
