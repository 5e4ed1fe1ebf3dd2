#pragma once

// The friend roster and the contact uploads behind the start-up, login and contacts hooks.
void installRosterAndUploads();
// At exit: the roster's and the uploads' workers end within the given time.
void stopRosterAndUploads(int timeoutMs);
// At log-out: the roster, its pending work and the number cache go; the next login loads again.
void clearRosterAtLogout();
