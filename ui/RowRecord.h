#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <Qt>

// Which of the account's records a list row shows: "call:<number>@<tick>" for a history group (its newest
// call), "group:<id>", "friend:<user id>". Two accounts may hold rows that read alike (both called the
// same friend); their records never agree, so whatever must tell one account's rows from another's (the
// accessibility tree, the test driver's check of a switch of accounts) reads this and not the text.
namespace RowRecord {

// Far above the roles the lists keep their own data in, and not a text a reader shows.
constexpr int kRole = Qt::UserRole + 64;
inline const QByteArray kRoleName = QByteArrayLiteral("record");

// The model's role names with this one added.
inline QHash<int, QByteArray> addedTo(QHash<int, QByteArray> names)
{
    names.insert(kRole, kRoleName);
    return names;
}

inline QString call(const QString &number, qint64 tick)
{
    return QStringLiteral("call:%1@%2").arg(number).arg(tick);
}
inline QString group(const QString &groupId) { return QStringLiteral("group:") + groupId; }
inline QString friendRow(const QString &userId) { return QStringLiteral("friend:") + userId; }

} // namespace RowRecord
