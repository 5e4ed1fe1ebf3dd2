#pragma once

class QLabel;

// Labels show names, nicknames, group names, signatures, notices and pushed texts that other users
// or the server chose. Qt's labels guess rich text from a leading tag, so "<font size=6>…" typed as a
// group name would be drawn as markup. Once installed, every label that still has the guessing
// format (AutoText) is switched to plain text before it is first drawn or measured; a label that was
// told to show rich text keeps it. Installing again does nothing.
namespace PlainTextLabels {
void install();
// For a label measured or drawn before it is polished (a shared helper sets it at once).
void apply(QLabel *label);
} // namespace PlainTextLabels
