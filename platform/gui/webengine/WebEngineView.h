#pragma once

#include <QtGlobal>

#include "platform/gui/WebView.h"

namespace platform {

// Installs Qt WebEngine as the app's web view engine. Call before the first page is made. The pages run
// in the helper process voxlin-web, started with the first page and ended with the last: the app itself
// never maps the engine or its OpenGL stack.
void installWebEngineViews();

// The process id of the page helper while one runs, else 0.
qint64 webPageHelperProcessId();

} // namespace platform
