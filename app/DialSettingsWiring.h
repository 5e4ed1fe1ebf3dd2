#pragma once

// The dialer's settings screens: the call-record detail behind a history row, the IP-dial settings
// with their prefix and exception lists, and the one-key dial settings, each reached from the dial tab,
// the general settings page and the contact picker.
void installDialSettings();
