#pragma once

#include <QtGlobal>

#include "platform/gui/WebView.h"

namespace platform {

// Installs Qt WebEngine as the app's web view engine. Call before the first page is made. The pages run
// in the helper process voxlin-web, started with the first page and ended a minute after the last closed
// (on the platform's timer source): the app itself never maps the engine or its OpenGL stack.
void installWebEngineViews();

// The process id of the page helper while one runs, else 0.
qint64 webPageHelperProcessId();

// Tells a helper that serves no page to quit now (tests, between their cases); one with pages goes on.
void endIdleWebPageHelper();

} // namespace platform
