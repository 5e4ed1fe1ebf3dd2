#pragma once

#include "platform/WebView.h"

namespace platform {

// Installs Qt WebEngine as the app's web view engine. Call before the first page is made; it also sets
// the engine's process flags (no GPU; no sandbox when running as root, which Chromium refuses otherwise).
void installWebEngineViews();

} // namespace platform
