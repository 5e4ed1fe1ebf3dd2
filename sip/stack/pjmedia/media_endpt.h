#pragma once

// The media endpoint: the one mediastreamer2 factory of the stack with the "silk" filters, our
// sound card and the RTP profile of the codecs the stack announces. Sound-card detection is
// skipped: the only card is ours, which the sound device stands behind. The factory, and with it the
// media libraries, is made on the first call of one of the getters below while the endpoint is held.
#include <string>

struct _MSFactory;
struct _MSSndCard;
struct _RtpProfile;

// Holds the endpoint once more; the device factory initialises with the first hold.
void pjmedia_endpt_create();
// Lets go of one hold; the last one destroys the endpoint, when every stream must be gone.
void pjmedia_endpt_destroy();
// Loads the media libraries ahead of the first stream, from a thread that holds none of the stack's
// locks: the first load takes a few hundred milliseconds on a busy machine, which no thread waiting for
// a lock should wait through. False when they cannot be loaded (logged).
bool pjmedia_endpt_load_libraries();
// nullptr while the endpoint is not held, or when the media libraries or the factory failed (logged).
_MSFactory *pjmedia_endpt_factory();
_MSSndCard *pjmedia_endpt_snd_card();
_RtpProfile *pjmedia_endpt_profile();
