#pragma once

// The in-memory address book behind the start-up and contacts hooks: made at the first hand-over over
// the installed address book, checked for outside changes, linked with the friend roster, and asked for
// the names and photos of numbers by the call view, the notices and the link router.
void installContactsServices();
// At exit, before the book goes: the change check running ends, those waiting are dropped.
void stopContactsServices();
