#pragma once

// The test control channel of the voxlin executable, built in only when the build enables
// VOXLIN_TEST_CONTROL (test builds) and listening only when VOXLIN_TEST_CONTROL=1 is in the
// environment: then a Unix socket "control.sock" in the explicitly given VOXLIN_HOME, open to the same
// user only. No network listener, nothing outside that folder.
//
// Each request is one line of JSON, each reply one line of JSON ({"ok":true,…} or {"ok":false,
// "error":…}). A selector picks widgets that are seen (visible, on screen, not under an overlay):
// "name" (object name), "class" (inherits), "text" (exactly the shown text), "contains" (part of it),
// "in" (the class of a widget around it), "with" (exactly the text a seen widget beside it shows, under
// the same parent: a list row's status beside its name), "index" (the n-th match, from 0). Commands:
//   find <selector>            the matching widgets: class, name, text, x, y, w, h (window), enabled
//   widgets                    every seen widget, the same way
//   texts                      every seen text, in stacking order
//   rows [contains]            the seen rows of item views (text, rectangle)
//   click <selector>           a left click at the centre of the widget's seen part, sent through the
//                              window as a user's mouse would (the widget under the point takes it);
//                              "hit" says which widget that was; with "reveal":true a widget
//                              scrolled out of its list is scrolled into view first
//   clickrow contains=<text>   scrolls a row of an item view into view and clicks it
//   clickat x y [window]       a click at a point of a window (0, the default, is the main one;
//                              "controls" numbers the others)
//   controls                   what a user could tap: every seen enabled control and seen list row, with
//                              its window, seen rectangle and describe() text ("what"); and the state
//   acts                       how many screens were shown, layers laid over a window and windows
//                              opened since last asked
//   back                       the front navigation bar's back (left) button, else Escape to the front
//                              window
//   drag x1 y1 x2 y2           a swipe from one window point to another
//   tab index                  a click on that tab of the tab strip
//   type text                  types into the focused widget, key by key
//   key name                   one key ("Return", "Backspace", "Escape", …) to the focused widget
//                              (both with "later":true: after the reply, as a click is sent)
//   ping                       answered after the work queued before it, with "lag": the longest the
//                              GUI thread went without turning its event loop since the last ping (ms;
//                              0 unless the app was started with VOXLIN_TEST_LAG_PROBE=1)
//   webstart                   opens and drops a page (starting the page helper, as the first page does)
//                              and answers the ms the GUI thread spent on it
//   pages                      every web page the app opened, by the screen that shows it ("screen",
//                              its class): loads "opened" (started), "loaded" (ended well),
//                              "interrupted" (the screen's filter took the navigation over), "failed",
//                              the "addresses" it ended on, without their queries, and the failures'
//                              "errors" (WebView::errorCode())
//   links                      the links the app handed to the desktop since last asked; in a test run
//                              they are kept here and never opened
//   reset                      back to the phone tab, every stack at its root, open sheets gone
//   wait <condition>           answers once it holds: "screen", "has"/"lacks" <selector>, "row" <text>,
//                              "tabBar" <bool>, "still":true (no animation runs), "page" <screen> (a
//                              load of that screen's web page has ended, well or failing),
//                              "inputSince" <window-system ms> (a window took mouse input stamped then
//                              or later), "clicksApart":true (the last press is a double-click
//                              interval past); or at its "timeout"
//   origin                     where the main window lies on the display, and "clock": the window
//                              system's time now (ms, where it has a clock)
//   state                      the seen screens (front last), the tab, whether the tab strip is seen
//   audit                      the layout faults of the window (see WidgetAudit.h)
//   shot path                  saves a picture of the window
//   stalls                     the GUI-thread stalls the stall monitor recorded since the last call
//                              (platform/StallMonitor.h; fails when VOXLIN_STALL_MONITOR is unset)
//   painted                    when the main window and the tab shell were first painted, in ms since
//                              the epoch ("window_epoch_ms", "tabs_epoch_ms"; 0 while not yet)
// Any request may carry "action":<label>, which labels the stalls recorded after it.
namespace appcontrol {

// Starts the channel when the environment asks for it; false (with a message) when asked and it
// cannot listen. Does nothing when not asked.
bool startIfAsked();

} // namespace appcontrol
