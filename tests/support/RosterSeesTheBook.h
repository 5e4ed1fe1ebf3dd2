#pragma once

// The roster's view of the address book, installed as the app installs it: over whichever book is live
// when asked, so that a roster worker that outlives its test never reaches that test's book.
#include "contacts/RosterBookView.h"

inline void letTheRosterSeeTheBook()
{
    installRosterBookView();
}
