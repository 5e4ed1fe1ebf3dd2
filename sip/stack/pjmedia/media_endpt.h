#pragma once

// The media endpoint: the one mediastreamer2 factory of the stack with the "silk" filters, our
// sound card and the RTP profile of the codecs the stack announces. Sound-card detection is
// skipped: the only card is ours, which the sound device stands behind.
#include <string>

struct _MSFactory;
struct _MSSndCard;
struct _RtpProfile;

// Creates the endpoint, or holds the existing one once more; the device factory initialises with it.
bool pjmedia_endpt_create();
// Lets go of one hold; the last one destroys the endpoint, when every stream must be gone.
void pjmedia_endpt_destroy();
_MSFactory *pjmedia_endpt_factory();
_MSSndCard *pjmedia_endpt_snd_card();
_RtpProfile *pjmedia_endpt_profile();
