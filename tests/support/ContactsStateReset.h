// The process-wide state of the contacts subsystem, reset before each test of the suites that use it
// (header-only: the support library itself does not link the contacts).
#pragma once

#include "contacts/ContactHooks.h"
#include "contacts/ContactsChangeListener.h"
#include "contacts/ContactsList.h"
#include "contacts/SystemContactOperate.h"
#include "platform/AddressBookStore.h"
#include "platform/PersonEditor.h"

namespace testutil {

inline void resetContactsState()
{
    ContactsChangeListener::resetForTesting();
    delete ContactsList::current();
    SystemContactOperate::resetForTesting();
    ContactHooks::install({});
    platform::PersonEditor::setInstance(nullptr);
    platform::AddressBookStore::setInstance(nullptr);
}

} // namespace testutil
