#pragma once

// The profile layer and screens: the own profile page from the More tab, the feature tour and its
// music, the profile lookups of the call hub and the contact detail, the rows' avatar source.
void installProfile();
