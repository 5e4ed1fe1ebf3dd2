/*
 * Registers, during static initialisation, a reset that shuts the delegate down before core state
 * is cleared.
 */
#include "shell/VoxlAppDelegate.h"
#include "support/CoreStateReset.h"
#include "support/TestUtil.h"

namespace {
const bool registered = (testutil::resetBeforeEachTest([] {
    VoxlAppDelegate::shutDown();
    testutil::resetCoreState();
}),
    true);
} // namespace
