#pragma once

// One guard for every button of the app (QAbstractButton: image buttons, push buttons, keypad keys,
// tool buttons, check boxes).
//
// A screen often puts something else where a button was the moment that button is clicked: answer gives
// way to hang-up, a closed call screen uncovers the dial pad's keys. The second click of a double click
// then lands on a button the user never meant to press. A press that completes a double click (as the
// platform counts one: within the interval and the distance) begun on another button, or on a button
// that has gone since, is taken and does nothing, and so are its moves and its release. A double click
// on one and the same button is two clicks, as a user typing "11" on the keypad means it.
//
// The guard is an event filter on the application object, installed by the app delegate at start and
// by every screen and image button as they are made; installing again does nothing. GUI thread only.
namespace doubleclickguard {

void install();

} // namespace doubleclickguard
