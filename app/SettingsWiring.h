#pragma once

// The feedback, help, share and SMS invitation screens: the openers the calls, contacts and friends
// screens left for them, the More tab and its pages, and the desktop's share clients.
void installSettingsScreens();
