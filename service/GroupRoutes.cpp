#include "service/GroupRoutes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

#include "service/ServiceClock.h"

namespace {

constexpr int kMaxListIds = 200;
constexpr qsizetype kMaxListBytes = 16 * 1024;

ApiReply ok(const QJsonObject &members, const QString &content)
{
    return { 200, api_reply_json(0, content, members) };
}

ApiReply fail(int code, const QString &content)
{
    return { 200, api_reply_json(code, content) };
}

ApiReply badList()
{
    return fail(400, QStringLiteral("参数错误"));
}
ApiReply noGroup()
{
    return fail(104, QStringLiteral("群不存在"));
}
ApiReply notMember()
{
    return fail(105, QStringLiteral("您不是该群成员"));
}
ApiReply notAllowed()
{
    return fail(106, QStringLiteral("没有权限"));
}
ApiReply full()
{
    return fail(101, QStringLiteral("群人数已达上限"));
}

class Cluster
{
public:
    Cluster(WebApiRoutes &routes, ServiceDatabase &db, GroupStore &groups)
        : m_routes(routes)
        , m_db(db)
        , m_groups(groups)
    {
    }

    // Every endpoint; each handler holds the whole object.
    static void install(const std::shared_ptr<Cluster> &cluster);

private:
    using User = ServiceDatabase::User;
    using Body = ApiReply (Cluster::*)(const ApiRequest &, const User &);

    static void add(const std::shared_ptr<Cluster> &cluster, const char *path, Body body)
    {
        cluster->m_routes.addRoute(QLatin1String(path), [cluster, body](const ApiRequest &r) {
            return cluster->m_routes.withUser(r, [&](const User &u) { return (cluster.get()->*body)(r, u); });
        });
    }

    // The known users of the list, each once, leaving out `except`.
    QStringList knownUsers(const QStringList &ids, const QString &except = QString()) const
    {
        QStringList out;
        for (const QString &id : ids)
            if (id != except && !out.contains(id) && m_db.userById(id))
                out.append(id);
        return out;
    }

    QString nickname(const QString &userId) const { return m_db.profile(userId).nickname; }
    // The refusal for a group that does not exist or that the user is not in; nothing when he is in it.
    std::optional<ApiReply> refuseOutsider(const QString &groupId, const QString &userId) const
    {
        if (!m_groups.group(groupId))
            return noGroup();
        if (!m_groups.isMember(groupId, userId))
            return notMember();
        return std::nullopt;
    }
    // Users no longer in the group are no longer rung into its running calls; the rows of those who
    // were still being called go with their invitations.
    void stopCallingIn(const QString &groupId, const QStringList &users);
    QJsonObject groupJson(const GroupStore::Group &g, const QString &viewer) const;
    QJsonObject meetCallJson(const GroupStore::MeetCall &call) const;

    ApiReply createGroup(const ApiRequest &r, const User &u);
    ApiReply groupInfo(const ApiRequest &r, const User &u);
    ApiReply modGroupInfo(const ApiRequest &r, const User &u);
    ApiReply modUserInfo(const ApiRequest &r, const User &u);
    ApiReply deleteGroup(const ApiRequest &r, const User &u);
    ApiReply joinGroup(const ApiRequest &r, const User &u);
    ApiReply quitGroup(const ApiRequest &r, const User &u);
    ApiReply createGroupCall(const ApiRequest &r, const User &u);
    ApiReply groupCallList(const ApiRequest &r, const User &u);
    ApiReply groupCallInfo(const ApiRequest &r, const User &u);
    ApiReply deleteCallMember(const ApiRequest &r, const User &u);
    ApiReply groupList(const ApiRequest &r, const User &u);

    WebApiRoutes &m_routes;
    ServiceDatabase &m_db;
    GroupStore &m_groups;
};

QString param(const ApiRequest &r, const char *name)
{
    return r.params.value(QLatin1String(name));
}

void Cluster::install(const std::shared_ptr<Cluster> &c)
{
    add(c, "/cluster/create_group.php", &Cluster::createGroup);
    add(c, "/cluster/get_groupinfo.php", &Cluster::groupInfo);
    add(c, "/cluster/mod_groupinfo.php", &Cluster::modGroupInfo);
    add(c, "/cluster/mod_userinfo.php", &Cluster::modUserInfo);
    add(c, "/cluster/delete_group.php", &Cluster::deleteGroup);
    add(c, "/cluster/join_group.php", &Cluster::joinGroup);
    add(c, "/cluster/quit_group.php", &Cluster::quitGroup);
    add(c, "/cluster/create_groupcall.php", &Cluster::createGroupCall);
    add(c, "/cluster/get_groupcalllist.php", &Cluster::groupCallList);
    add(c, "/cluster/get_groupcallinfo.php", &Cluster::groupCallInfo);
    add(c, "/cluster/delete_callmember.php", &Cluster::deleteCallMember);
    add(c, "/cluster/get_grouplist.php", &Cluster::groupList);
}

QJsonObject Cluster::groupJson(const GroupStore::Group &g, const QString &viewer) const
{
    QJsonArray users;
    bool accept = true;
    for (const GroupStore::Member &m : m_groups.members(g.groupId)) {
        if (m.userId == viewer)
            accept = m.acceptMsg;
        users.append(
            QJsonObject { { QStringLiteral("userid"), m.userId }, { QStringLiteral("gnickname"), m.nickname },
                { QStringLiteral("imageurl"), QString(QLatin1String("")) },
                { QStringLiteral("snickname"), nickname(m.userId) } });
    }
    return { { QStringLiteral("groupid"), g.groupId }, { QStringLiteral("groupname"), g.name },
        { QStringLiteral("groupimage"), g.image }, { QStringLiteral("maxusercount"), g.maxUserCount },
        { QStringLiteral("createtime"), g.createTime }, { QStringLiteral("callcount"), g.callCount },
        { QStringLiteral("createuserid"), g.creatorId },
        { QStringLiteral("callingusers"), m_groups.callingUsers(g.groupId) },
        { QStringLiteral("acceptmsg"), accept ? 1 : 0 },
        { QStringLiteral("lastmodefied"), g.lastMeetCallTime },
        { QStringLiteral("isgroupname"), g.isGroupName ? 1 : 0 }, { QStringLiteral("userlist"), users } };
}

QJsonObject Cluster::meetCallJson(const GroupStore::MeetCall &call) const
{
    QJsonArray users;
    for (const GroupStore::CallMember &m : call.members) {
        QString groupNick;
        for (const GroupStore::Member &member : m_groups.members(call.groupId))
            if (member.userId == m.userId)
                groupNick = member.nickname;
        users.append(
            QJsonObject { { QStringLiteral("userid"), m.userId }, { QStringLiteral("gnickname"), groupNick },
                { QStringLiteral("imageurl"), QString(QLatin1String("")) },
                { QStringLiteral("micr"), m.micr }, { QStringLiteral("callstatus"), m.callStatus },
                { QStringLiteral("version"), m.version }, { QStringLiteral("entertime"), m.enterTime },
                { QStringLiteral("snickname"), nickname(m.userId) } });
    }
    return { { QStringLiteral("meetcallid"), call.meetCallId },
        { QStringLiteral("createtime"), call.createTime }, { QStringLiteral("createuserid"), call.creatorId },
        { QStringLiteral("userlist"), users } };
}

void Cluster::stopCallingIn(const QString &groupId, const QStringList &users)
{
    const auto &stop = m_routes.sipSide().stopRoomInvitation;
    for (const GroupStore::MeetCall &call : m_groups.meetCalls(groupId)) {
        QStringList called;
        for (const GroupStore::CallMember &m : call.members)
            if (users.contains(m.userId) && m.callStatus != QLatin1String("200"))
                called.append(m.userId);
        if (called.isEmpty())
            continue;
        if (stop)
            for (const QString &id : called)
                stop(call.meetCallId, id);
        m_groups.removeCallMembers(call.meetCallId, called);
    }
}

ApiReply Cluster::createGroup(const ApiRequest &r, const User &u)
{
    const auto ids = GroupRoutes::decodeUserIds(param(r, "userids"));
    if (!ids)
        return badList();
    const QStringList others = knownUsers(*ids, u.userId);
    if (others.isEmpty())
        return fail(1, QStringLiteral("请选择好友"));
    if (others.size() + 1 > GroupStore::kMaxGroupUsers)
        return full();
    QStringList names { nickname(u.userId) };
    for (const QString &id : others.mid(0, 2))
        names.append(nickname(id));
    const QString groupId = m_groups.createGroup(u.userId, others, names.join(QStringLiteral("、")));
    if (groupId.isEmpty())
        return fail(500, QStringLiteral("创建失败"));
    return ok({ { QStringLiteral("groupid"), groupId } }, QStringLiteral("创建成功"));
}

ApiReply Cluster::groupInfo(const ApiRequest &r, const User &u)
{
    QString groupId = param(r, "groupid");
    if (groupId.isEmpty()) {
        const auto call = m_groups.meetCall(param(r, "meetcallid"));
        if (!call)
            return noGroup();
        groupId = call->groupId;
    }
    const auto group = m_groups.group(groupId);
    if (const auto refusal = refuseOutsider(groupId, u.userId))
        return *refusal;
    return ok({ { QStringLiteral("data"), groupJson(*group, u.userId) } }, QString(QLatin1String("")));
}

ApiReply Cluster::modGroupInfo(const ApiRequest &r, const User &u)
{
    const QString groupId = param(r, "groupid");
    const auto group = m_groups.group(groupId);
    if (const auto refusal = refuseOutsider(groupId, u.userId))
        return *refusal;
    const QString name = param(r, "groupname");
    if (!name.isEmpty() && name != group->name)
        m_groups.rename(groupId, name.left(64));
    if (r.params.contains(QStringLiteral("acceptmsg")))
        m_groups.setAcceptMsg(groupId, u.userId, param(r, "acceptmsg").toInt() != 0);
    return ok({}, QStringLiteral("修改成功"));
}

ApiReply Cluster::modUserInfo(const ApiRequest &r, const User &u)
{
    const QString groupId = param(r, "groupid");
    if (const auto refusal = refuseOutsider(groupId, u.userId))
        return *refusal;
    if (param(r, "userid") != u.userId)
        return notAllowed();
    m_groups.setNickname(groupId, u.userId, param(r, "gnickname").left(64));
    return ok({}, QStringLiteral("修改成功"));
}

ApiReply Cluster::deleteGroup(const ApiRequest &r, const User &u)
{
    const auto group = m_groups.group(param(r, "groupid"));
    if (!group)
        return noGroup();
    if (group->creatorId != u.userId)
        return notAllowed();
    QStringList members;
    for (const GroupStore::Member &m : m_groups.members(group->groupId))
        members.append(m.userId);
    stopCallingIn(group->groupId, members);
    m_groups.deleteGroup(group->groupId);
    return ok({}, QStringLiteral("群已解散"));
}

ApiReply Cluster::joinGroup(const ApiRequest &r, const User &u)
{
    const QString groupId = param(r, "groupid");
    const auto group = m_groups.group(groupId);
    if (const auto refusal = refuseOutsider(groupId, u.userId))
        return *refusal;
    if (r.params.contains(QStringLiteral("gname"))) {
        // A member's nickname: the member himself or the group's creator.
        const QString memberId = param(r, "userids");
        if (memberId != u.userId && group->creatorId != u.userId)
            return notAllowed();
        if (!m_groups.isMember(groupId, memberId))
            return notMember();
        m_groups.setNickname(groupId, memberId, param(r, "gname").left(64));
        return ok({}, QStringLiteral("修改成功"));
    }
    const auto ids = GroupRoutes::decodeUserIds(param(r, "userids"));
    if (!ids || ids->isEmpty())
        return badList();
    QStringList fresh;
    for (const QString &id : knownUsers(*ids))
        if (!m_groups.isMember(groupId, id))
            fresh.append(id);
    if (m_groups.members(groupId).size() + fresh.size() > group->maxUserCount)
        return full();
    m_groups.addMembers(groupId, fresh);
    return ok({}, QStringLiteral("加入成功"));
}

ApiReply Cluster::quitGroup(const ApiRequest &r, const User &u)
{
    const QString groupId = param(r, "groupid");
    const auto group = m_groups.group(groupId);
    if (!group || !m_groups.isMember(groupId, u.userId))
        return notMember();
    const auto ids = GroupRoutes::decodeUserIds(param(r, "userids"));
    if (!ids)
        return badList();
    if (ids->isEmpty() || *ids == QStringList { u.userId }) {
        m_groups.removeMembers(groupId, { u.userId });
        stopCallingIn(groupId, { u.userId });
        if (m_groups.members(groupId).isEmpty())
            m_groups.deleteGroup(groupId);
        return ok({}, QStringLiteral("退出成功"));
    }
    if (group->creatorId != u.userId)
        return notAllowed();
    m_groups.removeMembers(groupId, *ids);
    stopCallingIn(groupId, *ids);
    return ok({}, QStringLiteral("删除成功"));
}

ApiReply Cluster::createGroupCall(const ApiRequest &r, const User &u)
{
    const QString groupId = param(r, "groupid");
    if (const auto refusal = refuseOutsider(groupId, u.userId))
        return *refusal;
    const auto ids = GroupRoutes::decodeUserIds(param(r, "userids"));
    if (!ids)
        return badList();
    GroupStore::MeetCall call;
    call.groupId = groupId;
    call.creatorId = u.userId;
    call.meetCallId = QStringLiteral("meet_%1_%2").arg(u.userId).arg(QDateTime::currentSecsSinceEpoch());
    GroupStore::CallMember self;
    self.userId = u.userId;
    self.callStatus = QStringLiteral("200");
    self.enterTime = serviceclock::beijingNowText();
    call.members.append(self);
    for (const QString &id : knownUsers(*ids, u.userId)) {
        if (!m_groups.isMember(groupId, id))
            continue;
        GroupStore::CallMember invited;
        invited.userId = id;
        call.members.append(invited);
    }
    m_groups.putMeetCall(call);
    return ok({ { QStringLiteral("groupid"), groupId }, { QStringLiteral("meetcallid"), call.meetCallId } },
        QString(QLatin1String("")));
}

ApiReply Cluster::groupCallList(const ApiRequest &r, const User &u)
{
    const QString groupId = param(r, "groupid");
    if (const auto refusal = refuseOutsider(groupId, u.userId))
        return *refusal;
    QJsonArray calls;
    for (const GroupStore::MeetCall &call : m_groups.meetCalls(groupId))
        calls.append(meetCallJson(call));
    return ok({ { QStringLiteral("data"), calls } }, QString(QLatin1String("")));
}

ApiReply Cluster::groupCallInfo(const ApiRequest &r, const User &u)
{
    const auto call = m_groups.meetCall(param(r, "meetcallid"));
    if (!call)
        return fail(104, QStringLiteral("会话不存在"));
    if (!m_groups.isMember(call->groupId, u.userId))
        return notMember();
    return ok({ { QStringLiteral("data"), meetCallJson(*call) } }, QString(QLatin1String("")));
}

ApiReply Cluster::deleteCallMember(const ApiRequest &r, const User &u)
{
    const auto call = m_groups.meetCall(param(r, "meetcallid"));
    if (!call)
        return fail(104, QStringLiteral("会话不存在"));
    const auto ids = GroupRoutes::decodeUserIds(param(r, "userids"));
    if (!ids)
        return badList();
    if (call->creatorId != u.userId && *ids != QStringList { u.userId })
        return notAllowed();
    m_groups.removeCallMembers(call->meetCallId, *ids);
    // A removed user who is still being called in is no longer rung.
    if (const auto &stop = m_routes.sipSide().stopRoomInvitation)
        for (const QString &id : *ids)
            stop(call->meetCallId, id);
    return ok({}, QStringLiteral("移除成功"));
}

ApiReply Cluster::groupList(const ApiRequest &, const User &u)
{
    QJsonArray groups;
    for (const QString &id : m_groups.groupIdsOf(u.userId))
        if (const auto group = m_groups.group(id))
            groups.append(groupJson(*group, u.userId));
    return ok({ { QStringLiteral("data"), groups } }, QString(QLatin1String("")));
}

} // namespace

void GroupRoutes::install(WebApiRoutes &routes, ServiceDatabase &db, GroupStore &groups)
{
    Cluster::install(std::make_shared<Cluster>(routes, db, groups));
}

std::optional<QStringList> GroupRoutes::decodeUserIds(const QString &value)
{
    if (value.isEmpty())
        return QStringList();
    if (value.size() > kMaxListBytes * 2)
        return std::nullopt;
    QString base64 = value;
    base64.replace(u' ', u'+');
    const auto decoded
        = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() > kMaxListBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(decoded.decoded, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() > kMaxListIds)
        return std::nullopt;
    QStringList ids;
    for (const QJsonValue &v : doc.array()) {
        if (v.isString())
            ids.append(v.toString());
        else if (v.isDouble())
            ids.append(QString::number(qint64(v.toDouble())));
        else
            return std::nullopt;
    }
    return ids;
}

std::optional<GroupStore::MeetCall> GroupRoutes::meetCallFromJson(const QJsonObject &o)
{
    GroupStore::MeetCall call;
    call.groupId = o.value(QStringLiteral("groupid")).toString();
    call.meetCallId = o.value(QStringLiteral("meetcallid")).toString();
    call.creatorId = o.value(QStringLiteral("createuserid")).toString();
    call.createTime = o.value(QStringLiteral("createtime")).toString();
    if (call.groupId.isEmpty() || call.meetCallId.isEmpty())
        return std::nullopt;
    for (const QJsonValue &v : o.value(QStringLiteral("members")).toArray()) {
        const QJsonObject m = v.toObject();
        GroupStore::CallMember member;
        member.userId = m.value(QStringLiteral("userid")).toString();
        member.micr = m.value(QStringLiteral("micr")).toString(member.micr);
        member.callStatus = m.value(QStringLiteral("callstatus")).toString(member.callStatus);
        member.version = m.value(QStringLiteral("version")).toString();
        member.enterTime = m.value(QStringLiteral("entertime")).toString();
        if (!member.userId.isEmpty())
            call.members.append(member);
    }
    return call;
}
