/*
 * Passes the loudspeaker and microphone switches on to the SIP functions.
 */
#include "grouptalk/GroupChatDelegate.h"

#include "calls/CallControl.h"

void GroupChatDelegate::setHandsFree(bool on)
{
    sipSetSpeakerOn(on);
}

void GroupChatDelegate::setMicMute(bool mute)
{
    sipSetMicMute(mute);
}
