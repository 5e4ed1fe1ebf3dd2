#pragma once

// The feedback, help, share and SMS invitation screens: the openers the calls, contacts and friends
// screens left for them, the rows of the More placeholder, and the share clients' stand-in.
void installSettingsScreens();
