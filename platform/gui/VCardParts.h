#pragma once

// What the reader and the writer of vCard text share: the built-in labels, the kinds of line, the
// instant-message tables and where each element of a person came from.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <array>

#include "platform/gui/VCard.h"

namespace platform::vcard::detail {

// Built-in labels as the address book stores them.
inline const QString kMobile = QStringLiteral("_$!<Mobile>!$_");
inline const QString kHome = QStringLiteral("_$!<Home>!$_");
inline const QString kWork = QStringLiteral("_$!<Work>!$_");
inline const QString kMain = QStringLiteral("_$!<Main>!$_");
inline const QString kHomeFax = QStringLiteral("_$!<HomeFAX>!$_");
inline const QString kWorkFax = QStringLiteral("_$!<WorkFAX>!$_");
inline const QString kOtherFax = QStringLiteral("_$!<OtherFAX>!$_");
inline const QString kPager = QStringLiteral("_$!<Pager>!$_");
inline const QString kOther = QStringLiteral("_$!<Other>!$_");
inline const QString kIPhone = QStringLiteral("iPhone");
inline const QString kAnniversary = QStringLiteral("_$!<Anniversary>!$_");

// A birthday without a year is kept in this leap year, as address books do.
inline constexpr int kNoYear = 1604;

// What a line of the card stands for; the rewrite replaces the lines of a kind whose value changed.
enum Kind {
    Unknown,
    Name,
    Nickname,
    Org,
    Title,
    Note,
    Birthday,
    Phone,
    Email,
    Url,
    Address,
    Im,
    Date,
    Photo,
    Categories,
    Rev,
    KindCount
};

// Kinds in the order a new card lists them.
inline constexpr std::array kWriteOrder { Name, Nickname, Org, Title, Phone, Email, Address, Url, Im,
    Birthday, Date, Note, Categories, Photo, Rev };

// Instant-message properties of version 3.0 writers, by service.
inline const QHash<QByteArray, QString> &imPropertyServices()
{
    static const QHash<QByteArray, QString> services {
        { "X-AIM", QStringLiteral("AIM") },
        { "X-ICQ", QStringLiteral("ICQ") },
        { "X-JABBER", QStringLiteral("Jabber") },
        { "X-MSN", QStringLiteral("MSN") },
        { "X-YAHOO", QStringLiteral("Yahoo") },
        { "X-SKYPE", QStringLiteral("Skype") },
        { "X-SKYPE-USERNAME", QStringLiteral("Skype") },
        { "X-QQ", QStringLiteral("QQ") },
        { "X-GTALK", QStringLiteral("GoogleTalk") },
        { "X-GOOGLE-TALK", QStringLiteral("GoogleTalk") },
        { "X-GADUGADU", QStringLiteral("GaduGadu") },
    };
    return services;
}

// IMPP URI schemes and their services, both ways.
inline const QList<QPair<QByteArray, QString>> &imSchemes()
{
    static const QList<QPair<QByteArray, QString>> schemes {
        { "aim", QStringLiteral("AIM") },
        { "xmpp", QStringLiteral("Jabber") },
        { "msnim", QStringLiteral("MSN") },
        { "ymsgr", QStringLiteral("Yahoo") },
        { "icq", QStringLiteral("ICQ") },
        { "skype", QStringLiteral("Skype") },
        { "qq", QStringLiteral("QQ") },
        { "gtalk", QStringLiteral("GoogleTalk") },
    };
    return schemes;
}

inline Kind kindOf(const QByteArray &name)
{
    static const QHash<QByteArray, Kind> kinds {
        { "N", Name },
        { "FN", Name },
        { "NICKNAME", Nickname },
        { "ORG", Org },
        { "TITLE", Title },
        { "NOTE", Note },
        { "BDAY", Birthday },
        { "TEL", Phone },
        { "EMAIL", Email },
        { "URL", Url },
        { "ADR", Address },
        { "IMPP", Im },
        { "ANNIVERSARY", Date },
        { "X-ANNIVERSARY", Date },
        { "X-ABDATE", Date },
        { "PHOTO", Photo },
        { "CATEGORIES", Categories },
        { "REV", Rev },
    };
    const auto it = kinds.constFind(name);
    if (it != kinds.constEnd())
        return it.value();
    return imPropertyServices().contains(name) ? Im : Unknown;
}

// Lines that only describe the property of their group.
inline bool isGroupAttachment(const QByteArray &name)
{
    return name == "X-ABLABEL" || name == "X-ABADR";
}

// Where each element of the person's lists came from, for the rewrite.
struct Sources
{
    std::array<QList<int>, KindCount> elements; // per list kind: the line of each element in order
    QList<Kind> lineKinds; // per line of the card
    QList<QByteArray> nameComponents; // the raw components of the first N
};

// The card's fields, with where each came from.
Fields readCard(const Card &card, Sources *sources, const LogSink &log = {});

} // namespace platform::vcard::detail
