// The process-wide state of the contacts subsystem, reset before each test of the suites that use it
// (header-only: the support library itself does not link the contacts).
#pragma once

#include "contacts/ContactHooks.h"
#include "contacts/ContactInfoHooks.h"
#include "contacts/MultiSelectNumView.h"
#include "contacts/ContactUpload.h"
#include "contacts/ContactsChangeListener.h"
#include "contacts/ContactsList.h"
#include "contacts/SystemContactOperate.h"
#include "friends/FriendList.h"
#include "platform/gui/AddressBookStore.h"
#include "platform/Dispatch.h"
#include "platform/gui/PersonEditor.h"

namespace testutil {

inline void resetContactsState()
{
    // The uploads read the live book: they end before it goes.
    ContactUpload::retireQueue();
    platform::SerialQueue::joinRetired(10000);
    FriendList::resetForTesting();
    ContactsChangeListener::shutdown();
    delete ContactsList::current();
    SystemContactOperate::resetForTesting();
    MultiSelectNumView::sharedInstance()->setDelegate(nullptr);
    platform::PersonEditor::setInstance(nullptr);
    platform::AddressBookStore::setInstance(nullptr);
}

} // namespace testutil
