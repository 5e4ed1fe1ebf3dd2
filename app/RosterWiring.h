#pragma once

// The friend roster and the contact uploads behind the start-up, login and contacts hooks.
void installRosterAndUploads();
// At exit: the roster's and the uploads' workers end within the given time; false when the roster's
// still run (the uploads' queue is joined with the other retired queues).
bool stopRosterAndUploads(int timeoutMs);
// At log-out: the roster, its pending work and the number cache go; the next login loads again.
void clearRosterAtLogout();
