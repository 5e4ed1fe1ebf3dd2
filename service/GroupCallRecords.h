#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "service/sip/SipConfRooms.h"

class GroupStore;
class ServiceDatabase;

// Keeps a group's running call (meet call) in step with its conference room: the room's opening
// starts the call and tells the group, each member's row follows his invitation (180, 183, 200 with
// its enter time, 401/402/403) and microphone, rows go when their member leaves or is removed, and
// the room's end ends the call. Members who do not take group messages are not called in but get a
// notice; members whose invitation ran out get a missed-call notice. Rooms without a group are left
// alone. Only the group's members open, join or invite into its room. Runs on the SIP worker.
class GroupCallRecords
{
public:
    using Push = std::function<bool(const QString &user, const QJsonObject &command)>;

    GroupCallRecords(GroupStore &groups, ServiceDatabase &db, Push push);

    void onRoomEvent(const SipConfRooms::RoomEvent &event);
    // The calls of the store that none of these rooms holds are over: after a restart of the service
    // no room of theirs exists, and rows left behind would offer a call to join that nobody is in.
    void endCallsWithoutRoom(const std::vector<std::string> &liveRooms);
    // Whether the group's member is called in when invited.
    bool mayRing(const std::string &groupId, const std::string &user, const std::string &inviter);
    // Installs the observer, the ring filter and the membership check on the rooms.
    void install(SipConfRooms &rooms);

    // The group notice pushes: what a member who was not reached is told.
    QJsonObject groupNotice(
        const QString &cmd, const QString &groupId, const QString &callerId, const QString &tip);

private:
    void setStatus(
        const QString &meetCallId, const QString &user, const QString &status, bool entered = false);
    void pushToGroup(const QString &groupId, const QJsonObject &command, const QString &except = QString());

    GroupStore &m_groups;
    ServiceDatabase &m_db;
    Push m_push;
};
