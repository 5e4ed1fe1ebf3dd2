#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/ContactInfo.h"

// The contacts tab's data, apart from its screen: the sections built from one snapshot of the address
// book and the rows the list shows of them. Plain values, made on a worker and handed to the GUI thread.
namespace contacts {

// The members row's name; it names the row as it is shown.
QString membersRowName();

// The line under the members row's name: that friend matching has not gone through (the book's upload
// keeps failing), else how many friends have a birthday soon (drawn with a cake); empty when neither.
// The row is where the user looks for the friends the upload finds, so it says so there, quietly.
struct MembersTip
{
    QString text;
    bool cake = false;
};
MembersTip membersRowTip();

// What a search compares of a person, read (and the name lower-cased) once per build, so that a
// keystroke only compares.
struct SearchKey
{
    QString name;
    QStringList numbers;

    bool matches(const QString &lowerText) const;
};

struct Sections
{
    QHash<QString, QList<ContactInfoPtr>> contents;
    QHash<QString, QStringList> firstLetters;
    // False while the book still loads: the favourites keep what they held.
    bool favouritesBuilt = false;
    QHash<const ContactInfo *, SearchKey> searchKeys;
};

SearchKey searchKeyOf(const ContactInfo &contact);

enum class RowKind { Header, Members, Person, Footer };

// One row of the list: a section's header, the members row, a person or the invite footer.
struct Row
{
    RowKind kind = RowKind::Person;
    // The section key of a header, else of the section the row stands in.
    QString key;
    ContactInfoPtr contact;

    // The same row of the list (a person's data may have changed in place): the same person under the
    // same section key.
    bool operator==(const Row &other) const
    {
        return kind == other.kind && contact == other.contact && key == other.key;
    }
};

inline size_t qHash(const Row &row, size_t seed = 0)
{
    return qHashMulti(seed, int(row.kind), row.contact.get(), row.key);
}

} // namespace contacts
