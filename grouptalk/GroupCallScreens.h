#pragma once

// Puts the group call's screens into the group-call controller: the invitation screen, the in-call
// member list with its bars, and the call log, each tied to the controller's signals. The app's
// start-up calls it once.
class GroupCallViewController;
class QWidget;

namespace GroupCallScreens {
void install();
// The invitation screen and the in-call member list of one controller, as install() puts them.
QWidget *makeDialingView(GroupCallViewController *controller, QWidget *parent);
QWidget *makeChatView(GroupCallViewController *controller, QWidget *parent);
} // namespace GroupCallScreens
