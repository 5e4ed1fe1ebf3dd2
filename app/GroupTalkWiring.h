#pragma once

// The group store and the group layers behind the call-event hub, the call screen, the call notices
// and the contact picker.
void installGroupTalk();
