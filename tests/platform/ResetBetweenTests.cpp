/*
 * Registers, while static objects are initialized, a hook that resets lifecycle, user defaults and
 * address book before each test.
 */
#include "platform/gui/AddressBookStore.h"
#include "platform/gui/AppLifecycle.h"
#include "platform/UserDefaults.h"
#include "support/TestUtil.h"

namespace {
const bool registered = (testutil::resetBeforeEachTest([] {
    platform::AppLifecycle::resetForTesting();
    platform::UserDefaults::resetForTesting();
    platform::AddressBookStore::setInstance(nullptr);
}),
    true);
} // namespace
