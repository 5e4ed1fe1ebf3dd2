#pragma once

// One rule for every click the window system delivers, whatever widget takes it (buttons, keypad keys,
// switches, rows and cells of lists, buttons a delegate paints, menus, sheets, the tab strip).
//
// A screen often puts something else under the pointer the moment it is clicked: answer gives way to
// hang-up, a closed call screen uncovers the dial pad's keys, an alert's 确定 uncovers the list it
// asked about, a row pushes a screen whose rows lie where it was. The second click of a double click, or
// any later click of a quick burst, then lands on something the user never saw. So a press that comes
// within the platform's double-click interval and distance of the press before it does nothing, with its
// moves and its release, when what lies under the pointer changed since the last press that acted: another
// widget takes it, the one that took it has gone, moved, been hidden or changed its look (text, picture,
// check), a widget was shown or hidden over that spot, or the list row there is another row or changed.
// A double click where nothing changed goes through as it is (typing "11" on the keypad, a word selected
// in a field, a list's own double click).
//
// On X, Qt delivers the second press of a double click to widgets as a double-click event alone, to
// whatever widget is then under the pointer; the rule is therefore applied where input reaches the
// window, before Qt picks a widget. The same place keeps every press from a widget behind a closed tap
// gate (ui/TapGate.h): a list or menu the user has not yet seen.
//
// The guard is an event filter on the application object, installed by the app delegate at start and
// by every screen and image button as they are made; installing again does nothing. GUI thread only.
namespace doubleclickguard {

void install();

} // namespace doubleclickguard
