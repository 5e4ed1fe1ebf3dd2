#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "core/BaseDB.h"
#include "grouptalk/MessageEntity.h"

// The TalkMsg table. No caller uses it; it is here so that the table has its owner.
class MessageDB : public BaseDB
{
public:
    bool insertMessage(const MessageEntity &message) const;
    bool deleteMessageById(const QString &msgId) const;
    // Messages from or to the peer, oldest first.
    QList<MessageEntity> getMessagesByPeer(const QString &peer) const;
    std::optional<MessageEntity> getMessageById(const QString &msgId) const;
    bool updateStatus(const QString &msgId, qint32 status) const;
    bool updateTick(const QString &msgId, quint32 tick) const;
    bool updateMessage(const QString &msgId, const QString &text) const;

private:
    bool run(const QString &sql, const QVariantList &args) const;
    QList<MessageEntity> select(const QString &where, const QVariantList &args) const;
};
