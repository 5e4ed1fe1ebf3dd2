#pragma once

#include <QString>
#include <QStringList>

// The start-up wiring of the `voxlin` executable: the one place that knows every subsystem and installs
// their hooks into the tables the subsystems call through (platform/Hooks.h).

// Installs every hook the subsystems built so far provide.
void installAppHooks();

// Writes the hooks left unset (Hooks::unsetNames) to the application log, once, so that a feature
// wired halfway shows at start.
void logUnsetHooks();

// The exit path after the event loop ended: releases workers waiting for the GUI thread, cancels every
// HTTP exchange, closes the screens without waiting for their workers, then gives those workers a
// bounded time to end and writes the pending settings to disk. False when a worker is still running
// past that time: the process must then leave without running static destructors under it.
bool shutDownApp();
// Releases workers waiting for the GUI thread and ends every HTTP exchange, so that the exit never waits
// on the network.
void stopWaitersAndTransfers();

// Stores the account as if it had been typed on the login screen (mobile number of China).
void storeSignInAccount(const QString &mobile, const QString &password);
