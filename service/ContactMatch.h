#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "core/WebApiEndpoints.h"

// The contact upload as the service reads it: the form value "contacts" is Base64 of a JSON object whose
// keys are numbers enciphered with the app's string cipher and whose values are names (non-ASCII
// characters as JSON "\u" escapes). Uploads come from the network, so every size is bounded.

struct UploadedContact
{
    QString mobile; // deciphered, cleaned, without a China prefix
    QString name;
};

constexpr int kMaxUploadedContacts = kMaxMatchFriendsEntries;
constexpr int kMaxUploadedNameChars = 200;

// What an upload holds: the entries read, and how many entries were left out because they could not be
// read (a key that does not decipher into a number, a name that is not a text). One unreadable entry
// never costs the others their match.
struct DecodedUpload
{
    QList<UploadedContact> contacts;
    int skipped = 0;
};

// Nothing when the value as a whole is not an upload: not Base64 of a JSON object, or more entries than
// one upload may carry. A "+" that the form decoding turned into a blank is read as "+", so an upload
// whose Base64 was sent without percent-encoding still decodes.
std::optional<DecodedUpload> decode_contacts_upload(const QString &formValue);

// The number as the service keys its users: cleaned, without "+86" or "0086".
QString service_number_key(const QString &number);
// The two further forms a friend is listed with: "+86…" and "0086…".
QString mobile_format1(const QString &mobile);
QString mobile_format2(const QString &mobile);
