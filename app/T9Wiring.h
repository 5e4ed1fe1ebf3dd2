#pragma once

// The address book's T9 index: filled after the book loads, kept current after edits and found
// changes, and searched by the dial screen as the number is typed.
void installT9Search();
