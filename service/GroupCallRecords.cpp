#include "service/GroupCallRecords.h"

#include "service/GroupStore.h"
#include "service/ServiceClock.h"
#include "service/ServiceDatabase.h"
#include "sip/stack/pjlib/pj_log.h"

namespace {

QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

QString nowText()
{
    return serviceclock::beijingNowText();
}

} // namespace

GroupCallRecords::GroupCallRecords(GroupStore &groups, ServiceDatabase &db, Push push)
    : m_groups(groups)
    , m_db(db)
    , m_push(std::move(push))
{
}

void GroupCallRecords::install(SipConfRooms &rooms)
{
    rooms.setRoomObserver([this](const SipConfRooms::RoomEvent &event) { onRoomEvent(event); });
    rooms.setRingFilter([this](const std::string &groupId, const std::string &user,
                            const std::string &inviter) { return mayRing(groupId, user, inviter); });
    rooms.setMemberCheck([this](const std::string &groupId, const std::string &user) {
        return m_groups.isMember(q(groupId), q(user));
    });
}

void GroupCallRecords::endCallsWithoutRoom(const std::vector<std::string> &liveRooms)
{
    QStringList live;
    for (const std::string &room : liveRooms)
        live << q(room);
    const QStringList ended = m_groups.endMeetCallsExcept(live);
    if (!ended.isEmpty())
        pj_log(3, "group_calls", "Calls without a room ended: %s", qPrintable(ended.join(QLatin1Char(' '))));
}

bool GroupCallRecords::mayRing(
    const std::string &groupId, const std::string &user, const std::string &inviter)
{
    const QString group = q(groupId);
    for (const GroupStore::Member &m : m_groups.members(group)) {
        if (m.userId != q(user) || m.acceptMsg)
            continue;
        if (m_push)
            m_push(m.userId,
                groupNotice(QStringLiteral("group_noacceptmsg"), group, q(inviter),
                    QStringLiteral("#username#邀请您加入群聊")));
        return false;
    }
    return true;
}

QJsonObject GroupCallRecords::groupNotice(
    const QString &cmd, const QString &groupId, const QString &callerId, const QString &tip)
{
    const auto group = m_groups.group(groupId);
    const auto caller = m_db.userById(callerId);
    const QJsonObject data { { QStringLiteral("callerTel"),
                                 caller ? caller->country + caller->mobile : QString() },
        { QStringLiteral("callerID"), callerId }, { QStringLiteral("groupid"), groupId },
        { QStringLiteral("groupname"), group ? group->name : QString() },
        { QStringLiteral("groupimage"), group ? group->image : QString() },
        { QStringLiteral("groupcreatetime"), group ? group->createTime : QString() },
        { QStringLiteral("groupcalltime"), nowText() }, { QStringLiteral("tipcontent"), tip } };
    return { { QStringLiteral("errno"), 0 }, { QStringLiteral("cmd"), cmd },
        { QStringLiteral("content"), tip }, { QStringLiteral("data"), data } };
}

void GroupCallRecords::setStatus(
    const QString &meetCallId, const QString &user, const QString &status, bool entered)
{
    const auto call = m_groups.meetCall(meetCallId);
    if (!call)
        return;
    GroupStore::CallMember row;
    row.userId = user;
    for (const GroupStore::CallMember &m : call->members) {
        if (m.userId == user)
            row = m;
    }
    row.callStatus = status;
    if (entered)
        row.enterTime = nowText();
    m_groups.setCallMember(meetCallId, row);
}

void GroupCallRecords::pushToGroup(const QString &groupId, const QJsonObject &command, const QString &except)
{
    if (!m_push)
        return;
    for (const GroupStore::Member &m : m_groups.members(groupId)) {
        if (m.userId != except)
            m_push(m.userId, command);
    }
}

void GroupCallRecords::onRoomEvent(const SipConfRooms::RoomEvent &event)
{
    using E = SipConfRooms::RoomEvent;
    if (event.groupId.empty())
        return;
    const QString room = q(event.roomId);
    const QString groupId = q(event.groupId);
    const QString user = q(event.user);
    switch (event.kind) {
    case E::Opened: {
        if (!m_groups.meetCall(room)) {
            GroupStore::MeetCall call;
            call.meetCallId = room;
            call.groupId = groupId;
            call.creatorId = q(event.creator);
            m_groups.putMeetCall(call);
        }
        const QJsonObject data { { QStringLiteral("groupid"), groupId },
            { QStringLiteral("meetcallid"), room }, { QStringLiteral("createuserid"), q(event.creator) } };
        pushToGroup(groupId,
            { { QStringLiteral("errno"), 0 }, { QStringLiteral("cmd"), QStringLiteral("groupcall_start") },
                { QStringLiteral("content"), QString() }, { QStringLiteral("data"), data } });
        break;
    }
    case E::Calling:
        setStatus(room, user, QStringLiteral("180"));
        break;
    case E::Ringing:
        setStatus(room, user, QStringLiteral("183"));
        break;
    case E::Joined:
        setStatus(room, user, QStringLiteral("200"), true);
        break;
    case E::NotJoined:
        setStatus(room, user, QString::number(event.code));
        if (event.missed && m_push)
            m_push(user,
                groupNotice(QStringLiteral("group_missed_call"), groupId, q(event.creator),
                    QStringLiteral("#username#邀请您加入群聊")));
        break;
    case E::Left:
    case E::Kicked:
        m_groups.removeCallMembers(room, { user });
        break;
    case E::Mic: {
        const auto call = m_groups.meetCall(room);
        if (!call)
            break;
        for (GroupStore::CallMember m : call->members) {
            if (m.userId == user) {
                m.micr = event.code ? QStringLiteral("flow") : QStringLiteral("no");
                m_groups.setCallMember(room, m);
            }
        }
        break;
    }
    case E::Ended:
        m_groups.endMeetCall(room);
        pushToGroup(groupId,
            { { QStringLiteral("errno"), 0 }, { QStringLiteral("cmd"), QStringLiteral("groupcall_end") },
                { QStringLiteral("content"), QString() },
                { QStringLiteral("data"), QJsonObject { { QStringLiteral("groupid"), groupId } } } });
        break;
    }
}
