#include "dialer/T9SearchManager.h"
#include "support/ContactsStateReset.h"
#include "support/CoreStateReset.h"
#include "support/TestUtil.h"

namespace {
const bool registered = (testutil::resetBeforeEachTest([] {
    // The index build reads the live book: it ends before the book goes.
    T9SearchManager::resetForTesting();
    testutil::resetContactsState();
    testutil::resetCoreState();
}),
    true);
} // namespace
