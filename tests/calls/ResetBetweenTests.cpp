#include "calls/SoundPlay.h"
#include "calls/VibratePlayManager.h"
#include "platform/SoundPlayer.h"
#include "platform/Vibrator.h"
#include "support/CoreStateReset.h"
#include "support/TestUtil.h"

namespace {
const bool registered = (testutil::resetBeforeEachTest([] {
    testutil::resetCoreState();
    // A test that failed half-way may have left its recording player installed or a ringing going.
    platform::SoundPlayer::setInstance(nullptr);
    VibratePlayManager::resetForTesting();
    SoundPlay::resetForTesting();
    platform::Vibrator::instance()->resetForTesting();
}),
    true);
} // namespace
