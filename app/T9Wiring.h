#pragma once

// The address book's T9 index: filled after the book loads, kept current after edits and found
// changes, and listed below the dial tab stand-in's number field.
void installT9Search();
