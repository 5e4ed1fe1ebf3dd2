#include "support/CoreStateReset.h"
#include "support/TestUtil.h"
#include "ui/ThemeConfigManager.h"

namespace {
const bool registered = (testutil::resetBeforeEachTest([] {
    testutil::resetCoreState();
    // The colours of the previous test's pack are forgotten: the new home has none.
    ThemeConfigManager::sharedInstance()->setThemeCfgColor();
}),
    true);
} // namespace
