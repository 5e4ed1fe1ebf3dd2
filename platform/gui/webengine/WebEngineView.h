#pragma once

#include "platform/gui/WebView.h"

namespace platform {

// Installs Qt WebEngine as the app's web view engine. Call before the first page is made; it also sets
// the engine's process flags (no GPU; no sandbox when running as root, which Chromium refuses otherwise).
// The engine is a module loaded with the first page, and the OpenGL context it shares is made then too:
// the application sets no Qt::AA_ShareOpenGLContexts, which would load OpenGL at every start.
void installWebEngineViews();

} // namespace platform
