#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include "ui/AttributedString.h"

// A link found in or added to a text: its character range, its kind and what it points at.
struct TextCheckingResult
{
    enum Kind : quint64 { Address = 16, Link = 32, PhoneNumber = 2048 };

    Kind kind = Link;
    TextRange range;
    QUrl url;
    QString phoneNumber;
    QStringList addressComponents;

    // The URL to open for the link: a map search for an address, "tel:" with the number's blanks
    // removed for a phone number, the link's own URL otherwise.
    QUrl extendedURL() const;
    bool operator==(const TextCheckingResult &) const = default;
};
