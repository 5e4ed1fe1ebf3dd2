#pragma once

// The contacts tab's groups: the detail's group chooser and the tab's filter shown again after a group's
// members changed.
void installContactGroups();
