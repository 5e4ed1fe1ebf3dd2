// The contacts tab in tests: its sections are built on its worker and swapped in on the GUI thread; a
// test waits for them as the app's event loop would hand them over.
#pragma once

#include "contacts/ContactsView.h"
#include "support/TestUtil.h"

namespace contactstest {

// Asks the tab for a build and waits until its sections are in.
inline bool buildTab(ContactsView &view, bool reload = true)
{
    view.buildTableContents(reload);
    return testutil::waitUntil([&view] { return !view.isBuildPending(); });
}

} // namespace contactstest
