/*
 * Registers, during static initialisation, a per-test reset that shuts the app down before
 * contacts and core state are reset.
 */
#include "shell/VoxlAppDelegate.h"
#include "support/ContactsStateReset.h"
#include "support/CoreStateReset.h"
#include "support/TestUtil.h"

namespace {
const bool registered = (testutil::resetBeforeEachTest([] {
    VoxlAppDelegate::shutDown();
    testutil::resetContactsState();
    testutil::resetCoreState();
}),
    true);
} // namespace
