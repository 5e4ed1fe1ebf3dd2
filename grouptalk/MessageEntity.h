#pragma once

#include <QString>
#include <QVariantMap>

// One message between two users (TalkMsg). The schema keeps the table; no feature writes it yet.
struct MessageEntity
{
    QString fromUser;
    QString toUser;
    QString msgID;
    QString message;
    quint32 tick = 0;
    qint32 status = 0;
    qint32 type = 0;
    bool des = false;

    // The archive form, under the record's own keys.
    QVariantMap toArchive() const;
    static MessageEntity fromArchive(const QVariantMap &archive);
};
