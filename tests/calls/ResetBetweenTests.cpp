#include "calls/CallingObject.h"
#include "calls/CallingUIView.h"
#include "calls/CallingView.h"
#include "calls/SoundPlay.h"
#include "calls/VibratePlayManager.h"
#include "platform/SoundPlayer.h"
#include "platform/Vibrator.h"
#include "support/CoreStateReset.h"
#include "support/TestUtil.h"

namespace {
const bool registered = (testutil::resetBeforeEachTest([] {
    // A call screen an earlier test opened (an incoming call's screen opens a turn later) or the hub's
    // alerts would take the next test's calls.
    if (CallingUIView *screen = CallingUIView::sharedInstance())
        screen->hideCallingUIView();
    CallingObject::shutDown();
    testutil::resetCoreState();
    // A test that failed half-way may have left its recording player installed or a ringing going.
    platform::SoundPlayer::setInstance(nullptr);
    VibratePlayManager::resetForTesting();
    SoundPlay::resetForTesting();
    CallingView::resetForTesting();
    platform::Vibrator::instance()->resetForTesting();
}),
    true);
} // namespace
