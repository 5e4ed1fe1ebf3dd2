/*
 * Stores and reads messages in the TalkMsg table and converts one to and from a keyed map. Writes
 * go through run() and reads through select(), which both enter the database by inDatabase() and
 * bind their values as arguments. Both carry the result out of the closure in a local variable, so
 * they count on the closure having finished when inDatabase() returns.
 */
#include "grouptalk/MessageDB.h"

#include "core/Database.h"
#include "friends/SqlText.h"

QVariantMap MessageEntity::toArchive() const
{
    return { { QStringLiteral("fromUser"), fromUser }, { QStringLiteral("toUser"), toUser },
        { QStringLiteral("message"), message }, { QStringLiteral("msgID"), msgID },
        { QStringLiteral("status"), status }, { QStringLiteral("tick"), tick },
        { QStringLiteral("type"), type }, { QStringLiteral("des"), des } };
}

// A missing key gives an invalid QVariant, which converts to an empty string, 0 or false, so a
// partial map still yields a usable record.
MessageEntity MessageEntity::fromArchive(const QVariantMap &a)
{
    MessageEntity m;
    m.fromUser = a.value(QStringLiteral("fromUser")).toString();
    m.toUser = a.value(QStringLiteral("toUser")).toString();
    m.message = a.value(QStringLiteral("message")).toString();
    m.msgID = a.value(QStringLiteral("msgID")).toString();
    m.status = a.value(QStringLiteral("status")).toInt();
    m.tick = a.value(QStringLiteral("tick")).toUInt();
    m.type = a.value(QStringLiteral("type")).toInt();
    m.des = a.value(QStringLiteral("des")).toBool();
    return m;
}

bool MessageDB::run(const QString &sql, const QVariantList &args) const
{
    // Starts as false, so a closure that never ran counts as failure.
    bool ok = false;
    inDatabase([&](Database &db) { ok = db.executeUpdate(sql, args); });
    return ok;
}

// The where text is pasted in as the statement's tail, so it may also carry ORDER BY or LIMIT. It
// must be fixed text, with values passed as args.
QList<MessageEntity> MessageDB::select(const QString &where, const QVariantList &args) const
{
    QList<MessageEntity> out;
    inDatabase([&](Database &db) {
        db.executeQuery(
            QStringLiteral("SELECT FromUser, ToUser, MsgID, Tick, Status, Type, Message, Des FROM TalkMsg "
                           "WHERE ")
                + where,
            args, [&](const Database::Row &row) {
                // Columns are read by position: a change to the SELECT list must be matched here.
                MessageEntity m;
                m.fromUser = row.value(0).toString();
                m.toUser = row.value(1).toString();
                m.msgID = row.value(2).toString();
                m.tick = quint32(row.value(3).toLongLong());
                m.status = qint32(row.value(4).toLongLong());
                m.type = qint32(row.value(5).toLongLong());
                m.message = row.value(6).toString();
                m.des = row.value(7).toLongLong() != 0;
                out.append(m);
                return true;
            });
    });
    return out;
}

// On an empty table MAX(ID) is NULL, which IFNULL turns into 0, so the first row gets 1. Deleting
// the row with the largest ID frees that number: after 1, 2, 3 lose 3, the next insert is 3 again.
bool MessageDB::insertMessage(const MessageEntity &m) const
{
    // ID has a constant default, so it is given: one past the largest.
    return run(
        QStringLiteral("INSERT INTO TalkMsg (ID, FromUser, ToUser, MsgID, Tick, Status, Type, Message, Des) "
                       "VALUES ((SELECT IFNULL(MAX(ID), 0) + 1 FROM TalkMsg), ?, ?, ?, ?, ?, ?, ?, ?)"),
        { sql_text(m.fromUser), sql_text(m.toUser), sql_text(m.msgID), qint64(m.tick), m.status, m.type,
            sql_text(m.message), m.des });
}

bool MessageDB::deleteMessageById(const QString &msgId) const
{
    return run(QStringLiteral("DELETE FROM TalkMsg WHERE MsgID = ?"), { msgId });
}

QList<MessageEntity> MessageDB::getMessagesByPeer(const QString &peer) const
{
    // The peer is bound twice, once for each placeholder. ID settles the order of messages with
    // the same tick.
    return select(QStringLiteral("FromUser = ? OR ToUser = ? ORDER BY Tick, ID"), { peer, peer });
}

std::optional<MessageEntity> MessageDB::getMessageById(const QString &msgId) const
{
    // A failed query also leaves the list empty, so nullopt does not prove that the message is
    // absent.
    const QList<MessageEntity> found = select(QStringLiteral("MsgID = ? LIMIT 1"), { msgId });
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

bool MessageDB::updateStatus(const QString &msgId, qint32 status) const
{
    return run(QStringLiteral("UPDATE TalkMsg SET Status = ? WHERE MsgID = ?"), { status, msgId });
}

bool MessageDB::updateTick(const QString &msgId, quint32 tick) const
{
    // Widened because a quint32 above 2147483647 does not fit a signed 32-bit integer.
    return run(QStringLiteral("UPDATE TalkMsg SET Tick = ? WHERE MsgID = ?"), { qint64(tick), msgId });
}

bool MessageDB::updateMessage(const QString &msgId, const QString &text) const
{
    return run(QStringLiteral("UPDATE TalkMsg SET Message = ? WHERE MsgID = ?"), { sql_text(text), msgId });
}
