#pragma once

// The person detail screen: refreshed when the app returns to the foreground, and opened for a person
// by the contacts tab when it is up, else on the selected tab.
void installContactDetail();
