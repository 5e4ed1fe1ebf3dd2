#pragma once

// The friend roster and the contact uploads behind the start-up, login and contacts hooks.
void installRosterAndUploads();
// At exit: the roster's and the uploads' workers end within the given time.
void stopRosterAndUploads(int timeoutMs);
