#pragma once

// Puts the group call's screens into the group-call controller: the invitation screen, the in-call
// member list with its bars, and the call log, each tied to the controller's signals. The app's
// start-up calls it once.
namespace GroupCallScreens {
void install();
} // namespace GroupCallScreens
