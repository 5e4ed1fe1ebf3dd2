#pragma once

// The person detail screen: refreshed when the app returns to the foreground, and opened for a person
// on the selected tab until the contacts tab opens it itself.
void installContactDetail();
