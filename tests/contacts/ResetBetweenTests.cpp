/*
 * Has contacts state, then core state, reset before each test.
 */
#include "support/ContactsStateReset.h"
#include "support/CoreStateReset.h"
#include "support/TestUtil.h"

namespace {
// Initialising this constant makes the registering call; the comma yields true.
const bool registered = (testutil::resetBeforeEachTest([] {
    testutil::resetContactsState();
    testutil::resetCoreState();
}),
    true);
} // namespace
