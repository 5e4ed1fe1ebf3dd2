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

// Nothing when the value is not Base64 of a JSON object of texts, holds too many entries, or a key that
// does not decipher into a number. A "+" that the form decoding turned into a blank is read as "+", so
// an upload whose Base64 was sent without percent-encoding still decodes.
std::optional<QList<UploadedContact>> decode_contacts_upload(const QString &formValue);

// The number as the service keys its users: cleaned, without "+86" or "0086".
QString service_number_key(const QString &number);
// The two further forms a friend is listed with: "+86…" and "0086…".
QString mobile_format1(const QString &mobile);
QString mobile_format2(const QString &mobile);
