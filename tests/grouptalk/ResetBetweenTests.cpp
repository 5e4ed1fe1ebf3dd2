#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "support/CoreStateReset.h"
#include "support/TestUtil.h"
#include "ui/AlertView.h"

namespace {
const bool registered = (testutil::resetBeforeEachTest([] {
    FriendList::resetForTesting();
    FriendContactMapObj::instance()->clearMemoryData();
    testutil::resetCoreState();
    // A question a test left open would count among the next test's alerts.
    for (AlertView *alert : AlertView::visibleAlerts())
        delete alert;
}),
    true);
} // namespace
