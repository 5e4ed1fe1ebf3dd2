#include "support/CoreStateReset.h"
#include "support/TestUtil.h"

namespace {
const bool registered = (testutil::resetBeforeEachTest([] { testutil::resetCoreState(); }), true);
} // namespace
