#pragma once

// The dialer: the home-location lookup and the phone's call log made at launch, the keypad as the one
// call entry, the call history and prompted numbers behind the call screen and the call-event hub.
void installDialer();
