#include "calls/CallingObject.h"
#include "calls/CallingUIView.h"
#include "dialer/KeypadController.h"
#include "dialer/T9SearchManager.h"
#include "support/ContactsStateReset.h"
#include "support/CoreStateReset.h"
#include "support/TestUtil.h"

namespace {
const bool registered = (testutil::resetBeforeEachTest([] {
    // A call screen or prompt a failed test left up would take the next test's calls.
    if (CallingUIView *screen = CallingUIView::sharedInstance())
        screen->hideCallingUIView();
    CallingObject::shutDown();
    KeypadController::resetForTesting();
    // The index build reads the live book: it ends before the book goes.
    T9SearchManager::resetForTesting();
    testutil::resetContactsState();
    testutil::resetCoreState();
}),
    true);
} // namespace
