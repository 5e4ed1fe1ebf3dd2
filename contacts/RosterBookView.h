#pragma once

// Gives the roster (RosterAddressBook) its view of the in-memory address book: whichever book is live
// when a member is asked, held for the length of the question, so that a roster worker never reaches a
// book that has gone; with none, a loading, empty book in which no birthday is near. The contacts tab's
// reload is the caller's to install.
void installRosterBookView();
