#pragma once

#include "models/ContactInfo.h"
#include "platform/gui/AddressBookStore.h"

// The two reads that fill a ContactInfo from the address-book person with its record id. Each answers
// false, and changes nothing, when the book holds no such person. Safe on any thread: the values are
// gathered first and stored in one step under the record's lock.

// Creation date, birthday (kept when the person has none), name, note, organisation, the cleaned
// numbers and the picture's stored bytes; with friend search, isFriend turns true when a friend has one
// of the numbers. The label, home and city arrays are left as they were, so they may no longer match
// numList.
bool readBasicContactInfo(
    ContactInfo &contact, const platform::AddressBookStore &book, bool shouldSearchFriend);
// The same read from a person already taken from the book (the full load walks them all at once).
void readBasicContactInfo(
    ContactInfo &contact, const platform::AddressBookPerson &person, bool shouldSearchFriend);

// A basic read with friend search plus e-mails, job, department, birthday, other dates, addresses,
// instant-message entries, web addresses, the photo, and the numbers rebuilt with their labels, home
// locations and cities side by side.
bool readDetailContactInfo(ContactInfo &contact, const platform::AddressBookStore &book);
