#pragma once

// The "silk" codec as mediastreamer2 encoder and decoder filters. The encoder applies the voice
// change to each packet's samples before encoding and leaves silent packets out while silence
// suppression is on (marking the first packet of the next talk spurt); the decoder also takes the
// jitter buffer's measure once per frame time for the net-state report.
#include <mediastreamer2/msfilter.h>

// Registers both filters in the factory under the "silk" encoding name.
void silk_ms_filters_register(MSFactory *factory);

// Gives the decoder the RTP session whose jitter buffer feeds it (argument: RtpSession *).
#define VOXLIN_SILK_DEC_SET_RTP_SESSION MS_FILTER_METHOD(MS_FILTER_PLUGIN_ID, 0, void *)
