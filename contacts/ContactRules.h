#pragma once

#include <QString>
#include <QStringList>

// How an address-book person becomes a ContactInfo: its display name, the Chinese label of a number and
// the city of a home-location text.

struct ContactDisplayName
{
    QString name;
    // The name came from the person's own first or last name.
    bool userHaveSetUserName = false;
};

// Last name and first name ("last first"), else the first name, else "未命名"; an unnamed person takes
// the organisation, else the note, else its last non-empty cleaned number.
ContactDisplayName contact_display_name(const QString &firstName, const QString &lastName,
    const QString &organization, const QString &note, const QStringList &cleanedNumbers);

// "电话" without a label; a label typed in Chinese unchanged; a built-in label translated; "电话" else.
QString contact_number_label(const QString &label);

// The city part of a home-location text ("广东深圳移动" gives "广东深圳"); "" for fixed lines, "本地号码"
// and empty texts.
QString numHomeToCity(const QString &home);

// An 11-character Chinese mobile number split 3-4-4 with dashes ("138-0013-8000"); any other number as
// it is.
QString separated_phone_number(const QString &number);

// The network lets a free call through unless it is 2G, absent, or 3G with free calls over it off.
bool network_allows_free_call();

extern const QString kUnnamedContactName; // "未命名"
