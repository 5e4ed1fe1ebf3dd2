#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/gui/AddressBookStore.h"

// Reading and writing the vCard files of the address-book folder (versions 2.1, 3.0 and 4.0). A card is
// read into an AddressBookPerson; an edited person is written back into the card's own text so that every
// line we did not change keeps its bytes, properties we do not read included.
namespace platform::vcard {

// Bounds on what a file may make us decode: a card's file, one unfolded line, and one PHOTO line, which
// holds a phone's camera picture of several megabytes in Base64. The file bound is above the photo's, so
// that a card whose photo is past its bound still shows its other lines.
constexpr qsizetype kMaxLineBytes = 1024 * 1024;
constexpr qsizetype kMaxPhotoLineBytes = 32 * 1024 * 1024;
constexpr qsizetype kMaxFileBytes = 48 * 1024 * 1024;
constexpr int kMaxProperties = 5000;
// A card's photo is kept as the app shows it: a picture larger than this on either side, or longer than
// kMaxKeptPhotoBytes, is scaled down to fit the side when it is read (the largest view, the full-window
// photo, is 320 wide), so that a big book of camera pictures stays small in memory.
constexpr int kPhotoSide = 480;
constexpr qsizetype kMaxKeptPhotoBytes = 128 * 1024;

struct Parameter
{
    QByteArray name; // upper case
    QList<QByteArray> values; // unquoted
};

// One unfolded content line of the card, with where its bytes lie in the file.
struct Property
{
    QByteArray group; // "item1" in "item1.TEL", as written
    QByteArray name; // upper case
    QList<Parameter> params;
    QByteArray value; // escapes kept; quoted-printable already decoded
    qsizetype begin = 0; // first byte of the line in the file
    qsizetype end = 0; // one past its last line break
    bool parsed = true; // false for lines kept only as bytes (nested cards, too long, no colon)

    QList<QByteArray> paramValues(const QByteArray &name) const;
    bool hasParam(const QByteArray &name) const { return !paramValues(name).isEmpty(); }
};

struct Card
{
    QByteArray version; // "3.0" when the card names none
    QList<Property> lines; // BEGIN:VCARD to END:VCARD, both included
    qsizetype begin = 0;
    qsizetype end = 0;
    QByteArray eol = "\r\n"; // the line break the file uses
};

// What a card holds for the address book.
struct Fields
{
    AddressBookPerson person; // without record id and dates of the book
    QStringList categories;
    QString uid;
    QDateTime revision; // invalid when the card has no REV
};

using LogSink = std::function<void(const QString &)>;

// The first card of the text; false when it holds none. Lines beyond the bounds are kept as bytes only and
// reported to log.
bool parse(const QByteArray &text, Card *card, const LogSink &log = {});
// The fields of the card; a photo that cannot be shown (not a picture the app reads) is reported to log.
Fields read(const Card &card, const LogSink &log = {});

// The text of the file with the card's fields replaced by `updated` and its REV set to `revision`. Every
// line of a property whose value did not change, and every line we do not read, keeps its bytes.
QByteArray rewrite(
    const QByteArray &text, const Card &card, const Fields &updated, const QDateTime &revision);
// A new version 3.0 card.
QByteArray create(const Fields &fields, const QDateTime &revision);

// Value helpers, shared with the tests.
QString unescapeText(const QByteArray &value);
QByteArray escapeText(const QString &text);
QList<QByteArray> splitUnescaped(const QByteArray &value, char separator);
// REV and date values in the basic and the extended forms; a date without a year ("--0512") gets 1604.
QDateTime parseTimestamp(const QByteArray &value);
QDate parseDate(const QByteArray &value);

} // namespace platform::vcard
