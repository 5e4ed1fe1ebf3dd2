#pragma once

#include <QString>

namespace platform {

// The app's private home: $VOXLIN_HOME, else the XDG data location (~/.local/share/voxlin).
QString homeDir();
// $VOXLIN_HOME/Caches and $VOXLIN_HOME/Documents, created on first use.
QString cachesDir();
QString documentsDir();
// Creates the folder with its parents; true when it exists afterwards.
bool ensureDir(const QString &path);

} // namespace platform
