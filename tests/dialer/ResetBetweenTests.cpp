#include "calls/CallingObject.h"
#include "calls/CallingUIView.h"
#include "dialer/KeypadController.h"
#include "friends/FriendList.h"
#include "support/CoreStateReset.h"
#include "support/TestUtil.h"

namespace {
const bool registered = (testutil::resetBeforeEachTest([] {
    // A call screen or prompt a failed test left up would take the next test's calls.
    if (CallingUIView *screen = CallingUIView::sharedInstance())
        screen->hideCallingUIView();
    CallingObject::resetForTesting();
    KeypadController::resetForTesting();
    FriendList::resetForTesting();
    testutil::resetCoreState();
}),
    true);
} // namespace
