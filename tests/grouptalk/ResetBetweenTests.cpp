#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "support/CoreStateReset.h"
#include "support/TestUtil.h"

namespace {
const bool registered = (testutil::resetBeforeEachTest([] {
    FriendList::resetForTesting();
    FriendContactMapObj::instance()->clearMemoryData();
    testutil::resetCoreState();
}),
    true);
} // namespace
