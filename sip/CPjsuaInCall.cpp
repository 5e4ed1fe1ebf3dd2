// In-call controls as far as calls need them before the media layer: the microphone and speaker
// choices and the quality report's running flag. The media layer applies them to its devices.
#include "sip/CPjsua.h"
#include "sip/stack/pjlib/pj_log.h"

void CPjsua::setMicMute(bool mute)
{
    threadCheck();
    pj_log(5, "CPjsua", "setMicMute is called : on = %s", mute ? "true" : "false");
    m_micMuted = mute;
}

void CPjsua::setSpeakerOn(bool on)
{
    m_speakerOn = on;
}

void CPjsua::startNetStateReportToAppLevel()
{
    m_netStateReportRunning = true;
}

void CPjsua::stopNetStateReportToAppLevel()
{
    m_netStateReportRunning = false;
}
