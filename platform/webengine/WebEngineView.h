#pragma once

#include "platform/WebView.h"

namespace platform {

// Installs Qt WebEngine as the app's web view engine. Call before the first page is made; it also sets
// the engine's process flags (no GPU; no sandbox when running as root, which Chromium refuses otherwise).
// The engine is a module loaded with the first page; it needs Qt::AA_ShareOpenGLContexts set before the
// application is made, and without it the pages fail to load rather than crash.
void installWebEngineViews();

} // namespace platform
