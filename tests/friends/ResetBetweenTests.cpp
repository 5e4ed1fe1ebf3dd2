/*
 * Registers a before-each-test hook that resets the friend list, then core state.
 */
#include "friends/FriendList.h"
#include "support/CoreStateReset.h"
#include "support/TestUtil.h"

namespace {
const bool registered = (testutil::resetBeforeEachTest([] {
    FriendList::resetForTesting();
    testutil::resetCoreState();
}),
    true);
} // namespace
