#pragma once

// The media endpoint: the one mediastreamer2 factory of the stack with the "silk" filters, our
// sound card and the RTP profile of the codecs the stack announces. Sound-card detection is
// skipped: the only card is ours, which the sound device stands behind. The factory, and with it the
// media libraries, is made by a preparation (on a worker of its own, or on a thread that holds none of
// the stack's locks), or else on the first call of one of the getters below while the endpoint is held.
#include <functional>
#include <string>

struct _MSFactory;
struct _MSSndCard;
struct _RtpProfile;

// Holds the endpoint once more; the device factory initialises with the first hold.
void pjmedia_endpt_create();
// Lets go of one hold; the last one destroys the endpoint, when every stream must be gone.
void pjmedia_endpt_destroy();
// Loads the media libraries and makes the factory of a held endpoint, from a thread that holds none
// of the stack's locks: the first load takes tens of milliseconds, a few hundred on a busy machine,
// which no thread waiting for a lock (nor any signalling) should wait through. False when the libraries
// cannot be loaded (logged) or the endpoint is not held.
bool pjmedia_endpt_prepare();
// True once the factory exists, so that the getters below answer without loading anything.
bool pjmedia_endpt_ready();
// Prepares the endpoint on a worker thread of its own (made once, with the first hold) unless it is
// ready: then true, and done is not called. Otherwise false, and done runs on that worker once the
// preparation is over, whether it made the factory or not, with no lock of the endpoint held. Requests while
// one runs join it.
bool pjmedia_endpt_prepare_async(std::function<void()> done);

// Tests: while held, the preparation worker waits before it loads anything, as a slow load would.
// Holding returns once a preparation already under way is over.
void pjmedia_endpt_hold_preparation_for_testing(bool hold);
// Tests: called on the thread that makes the factory, just before it loads the libraries and makes it.
void pjmedia_endpt_set_load_observer_for_testing(std::function<void()> observer);
// nullptr while the endpoint is not held, or when the media libraries or the factory failed (logged).
_MSFactory *pjmedia_endpt_factory();
_MSSndCard *pjmedia_endpt_snd_card();
_RtpProfile *pjmedia_endpt_profile();
