/*
 * Folds the room's status keys into five numbers per member and prints them for logs. Several keys
 * write the same field, so the result depends on the order of the calls; confcodec::userStatuses
 * supplies a fixed one.
 */
#include "sip/confcodec/UserStatus.h"

#include <QStringList>

void UserStatus::applyStatusKey(const QString &key, int value)
{
    if (key == u"join")
        m_join = value;
    else if (key == u"quit")
        m_quit = value;
    else if (key == u"kicked" || key == u"kick")
        m_kicked = value;
    else if (key == u"mic")
        m_mic = value;
    else if (key == u"online")
        m_online = value;
    else if (key == u"fixmic")
        m_mic = value == 1 ? kMicFixed : kMicNone;
    else if (key == u"flowmic")
        m_mic = value == 1 ? kMicFree : kMicNone;
    else if (key == u"lowver")
        m_join = value == 1 ? 602 : kNotReported;
}

QString UserStatus::describe(const QMap<QString, UserStatus> &members)
{
    QStringList states;
    // QMap iterates in key order, so equal maps print equally.
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        const UserStatus &s = it.value();
        states.append(QStringLiteral("%1:%2/%3/%4/%5/%6")
                          .arg(it.key())
                          .arg(s.join())
                          .arg(s.quit())
                          .arg(s.kicked())
                          .arg(s.mic())
                          .arg(s.online()));
    }
    return states.join(u',');
}
