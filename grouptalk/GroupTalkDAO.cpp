/*
 * Sends the group and group-call requests to the web service and turns the JSON replies into
 * group, member and call objects. A request method builds its path with the encoding helpers,
 * sends it through getReply or post, and judge sorts out replies that cannot be used. The outcome
 * goes straight to the caller's block, before the method returns, so the calling thread waits for
 * the network. The request is sent even when the block is empty; only the answer is dropped then.
 * Reading group and call records also looks up locally stored profiles and saves members outside
 * the friend roster to the stranger cache.
 */
#include "grouptalk/GroupTalkDAO.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "account/UserBL.h"
#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "friends/FriendList.h"
#include "friends/FriendOfFriendBL.h"
#include "friends/StrangerDAO.h"

namespace {

// A reply that came through: a JSON object of bounded size with a numeric "errno" and a "content".
struct Reply
{
    // Has to be tested before `code`: a reply that could not be used may still hold the default
    // code 0, which would otherwise read as success.
    bool transported = false;
    int code = 0;
    QVariantMap map;

    QString content() const { return map.value(QStringLiteral("content")).toString(); }
    QVariant data() const { return map.value(QStringLiteral("data")); }
};

// Fills `map` and sets `transported` only after the last check, so a reply that fails one of them
// carries no data. The size is tested first, which keeps an oversized text away from the validity
// check and the parser.
Reply judge(bool ok, const QString &text)
{
    Reply reply;
    if (!ok || text.size() > GroupTalkDAO::kMaxReplyChars || !isApiResponseValid(text))
        return reply;
    const auto parsed = parseApiReply(text);
    if (!parsed)
        return reply;
    // toInt also accepts digits in a string, so "errno": "0" and "errno": 0 both pass; a missing
    // or non-numeric value clears the flag.
    bool numeric = false;
    reply.code = parsed->value(QStringLiteral("errno")).toInt(&numeric);
    // Only the presence of "content" is required. Its value may still be JSON null, in which case
    // content() gives a null string.
    if (!numeric || !parsed->contains(QStringLiteral("content")))
        return reply;
    reply.map = *parsed;
    reply.transported = true;
    return reply;
}

Reply getReply(const QString &pathAndQuery)
{
    QString text;
    const bool ok = apiGetWithRetryAndFallback(webBaseUrl() + pathAndQuery, &text);
    return judge(ok, text);
}

// Changes of a group or a member: one token renewal, no fallback host.
Reply post(const QString &path, const QString &body)
{
    QString text;
    const int result = apiPostWithRetry(webBaseUrl() + path, body, &text);
    return judge(result == kWebApiSuccess, text);
}

// "name=value&…" with every value already in its encoded form. Joined, never formatted: an encoded
// value holds "%" signs that a format would take for its own markers.
QString fields(std::initializer_list<std::pair<const char *, QString>> items)
{
    // The pairs groupid/12 and isinfo/1 become "groupid=12&isinfo=1". An empty value keeps its
    // name, as in "groupid=&isinfo=1".
    QStringList parts;
    for (const auto &[name, value] : items)
        parts.append(QLatin1String(name) + u'=' + value);
    return parts.join(u'&');
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Prepares a single value for fields(), which joins what it gets without encoding it. Values put
// in unencoded could break the query at a "&" or "=".
QString enc(const QString &value)
{
    return percent_encode_value(value.isNull() ? QString(QLatin1String("")) : value);
}

// Absent or empty lists travel as an empty value where the request allows it.
QString encodedOrEmpty(const QStringList &userIds)
{
    // Without this test an empty list would travel as the encoded form of "[]", not as an empty
    // value. The requests that call encodedUserIds directly do send that form.
    return userIds.isEmpty() ? QString() : GroupTalkDAO::encodedUserIds(userIds);
}

// Also used for success, with code 0. A block that receives an error object therefore has to look
// at its code, not just at whether there is one.
ApiError withCode(int code, const QString &description = QString(), const QVariantMap &reply = {})
{
    return ApiError { code, description, reply };
}

// "data" as a list of records (non-objects dropped), at most the list bound.
QList<QVariantMap> records(const QVariant &data)
{
    // Anything but a list, including a single object, gives no records. The bound counts the
    // records kept, so dropped entries do not use it up.
    QList<QVariantMap> out;
    if (data.typeId() != QMetaType::QVariantList)
        return out;
    for (const QVariant &entry : data.toList()) {
        if (out.size() >= GroupTalkDAO::kMaxListEntries)
            break;
        if (entry.typeId() == QMetaType::QVariantMap)
            out.append(entry.toMap());
    }
    return out;
}

// A missing "data", a JSON null and a plain string or number count as no entries, just like an
// empty list or object.
bool hasEntries(const QVariant &data)
{
    if (data.typeId() == QMetaType::QVariantList)
        return !data.toList().isEmpty();
    if (data.typeId() == QMetaType::QVariantMap)
        return !data.toMap().isEmpty();
    return false;
}

// A missing key and a JSON null both give a null string; a number is turned into its digits, so 12
// becomes "12".
QString text(const QVariantMap &record, const char *key)
{
    const QVariant v = record.value(QLatin1String(key));
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// Missing or non-numeric values come out as 0, which the callers cannot tell from a real 0.
int integer(const QVariantMap &record, const char *key)
{
    return record.value(QLatin1String(key)).toInt();
}

FriendOfFriendPtr friendOfFriend(const QString &userId, const QString &faceUrl, const QString &nickName)
{
    auto cached = std::make_shared<FriendOfFriend>();
    cached->setVoxLinId(userId);
    cached->setFaceUrl(faceUrl);
    cached->setNickName(nickName);
    return cached;
}

// A member entry's id and group nickname, on the member's starting profile.
GroupMemberPtr memberOf(const QVariantMap &entry)
{
    // Both record readers write through this member's userBaseInfo() without a null test, so a new
    // GroupMember has to bring a profile of its own.
    auto member = std::make_shared<GroupMember>();
    member->setUserId(text(entry, "userid"));
    member->setGroupNickName(text(entry, "gnickname"));
    return member;
}

bool rosterKnows(const QString &userId)
{
    return !userId.isEmpty() && FriendList::sharedInstance()->getFriendByVoxLinId(userId) != nullptr;
}

// Takes the whole collection of one record, so the cache is written at most once per group or
// call, and not at all when the roster knows every member.
void cacheStrangers(const QList<FriendOfFriendPtr> &strangers)
{
    if (!strangers.isEmpty())
        FriendOfFriendBL().saveOrUpdateFriendOfFriendList(strangers);
}

} // namespace

// The common answer when no usable reply came back, whether the transport failed or judge turned
// the text down. It carries no reply map.
ApiError group_request_failure()
{
    return ApiError { kApiTransportErrorCode, kServerBusyText, {} };
}

QString GroupTalkDAO::encodedUserIds(const QStringList &userIds)
{
    // The ids are written as JSON strings, then Base64, then percent-encoded, because Base64 may
    // contain "+", "/" and "=", which have a meaning of their own in a query. For the ids 7 and 9
    // the JSON is ["7","9"] and its Base64 is WyI3IiwiOSJd.
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(userIds)).toJson(QJsonDocument::Compact);
    return percent_encode_value(base64_encode_data(json));
}

// Does not return null: an empty record gives a blank group. Callers that need a real group have
// to check its id.
GroupObjectPtr GroupTalkDAO::groupFromRecord(const QVariantMap &record)
{
    auto group = std::make_shared<GroupObject>();
    if (record.isEmpty())
        return group;
    const QString groupId = text(record, "groupid");
    group->update([&](GroupObject::Fields &f) {
        f.groupId = groupId;
        f.name = text(record, "groupname");
        f.icon = text(record, "groupimage");
        f.maxMemberCount = integer(record, "maxusercount");
        f.createTime = text(record, "createtime");
        f.callCount = integer(record, "callcount");
        f.creatorUsersID = text(record, "createuserid");
        f.currentCallCount = integer(record, "callingusers");
        // The value is cut to eight bits before the test, so 1 and 257 read as true while 0 and
        // 256 read as false. The same goes for "isgroupname" below.
        f.receiveMsg = qint8(integer(record, "acceptmsg")) != 0;
        // The key has to keep exactly this spelling, since any other would look up a different
        // entry.
        f.lastMeetCallTime = text(record, "lastmodefied");
        f.isGrupName = qint8(integer(record, "isgroupname")) != 0;
    });
    QList<GroupMemberPtr> members;
    QList<FriendOfFriendPtr> strangers;
    const UserBL userBL;
    for (const QVariantMap &entry : records(record.value(QStringLiteral("userlist")))) {
        const GroupMemberPtr member = memberOf(entry);
        const QString userId = member->userId();
        // The stored profile has to be set before `profile` is fetched below; otherwise the
        // reply's values would go to the starting profile that is being replaced.
        if (const UserBaseInfoPtr stored = userBL.getLocalFriendInfoById(userId))
            member->setUserBaseInfo(stored);
        // The reply's avatar and nickname win over stored ones.
        const UserBaseInfoPtr profile = member->userBaseInfo();
        profile->setFaceUrl(text(entry, "imageurl"));
        profile->setVoxlinId(userId);
        member->setGroupId(groupId);
        profile->setNickname(text(entry, "snickname"));
        members.append(member);
        // The roster decides here, not the stored profile: a member whose profile was found
        // locally is still cached when the roster does not list the id.
        if (!rosterKnows(userId))
            strangers.append(friendOfFriend(userId, profile->faceUrl(), text(entry, "snickname")));
    }
    cacheStrangers(strangers);
    group->setMemberList(members);
    return group;
}

// The group id comes from the caller and is put on each member, as it is not read from the record.
// An empty record gives a blank call, not null.
MeetCallObjectPtr GroupTalkDAO::meetCallFromRecord(const QVariantMap &record, const QString &groupId)
{
    auto call = std::make_shared<MeetCallObject>();
    if (record.isEmpty())
        return call;
    call->meetCallId = text(record, "meetcallid");
    call->createTime = text(record, "createtime");
    call->creatorId = text(record, "createuserid");
    QList<GroupMemberPtr> members;
    QList<FriendOfFriendPtr> strangers;
    const UserBL userBL;
    for (const QVariantMap &entry : records(record.value(QStringLiteral("userlist")))) {
        const GroupMemberPtr member = memberOf(entry);
        const QString userId = member->userId();
        // This avatar and the nickname below go to the starting profile and last only if no stored
        // profile replaces it further down. The call state is set on the member itself and so
        // outlives the replacement.
        member->userBaseInfo()->setFaceUrl(text(entry, "imageurl"));
        member->setGroupId(groupId);
        member->setMicType(text(entry, "micr"));
        member->setCallStatus(text(entry, "callstatus"));
        member->setVersion(text(entry, "version"));
        member->setEnterTime(text(entry, "entertime"));
        member->userBaseInfo()->setNickname(text(entry, "snickname"));
        // Here the stored profile wins over the reply.
        if (const UserBaseInfoPtr stored = userBL.getLocalFriendInfoById(userId))
            member->setUserBaseInfo(stored);
        members.append(member);
        // The cached entry can mix sources: its avatar comes from whichever profile the member
        // ended up with, its nickname from the reply.
        if (!rosterKnows(userId))
            strangers.append(
                friendOfFriend(userId, member->userBaseInfo()->faceUrl(), text(entry, "snickname")));
    }
    cacheStrangers(strangers);
    call->memberList = members;
    return call;
}

void GroupTalkDAO::createGroupByUsersIdList(const QStringList &userIds, const GroupIdBlock &block) const
{
    const Reply reply
        = getReply(QStringLiteral("/cluster/create_group.php?userids=") + encodedUserIds(userIds));
    if (!block)
        return;
    if (!reply.transported)
        return block(QString(), group_request_failure());
    if (reply.code != 0)
        return block(QString(), withCode(reply.code));
    // The new id sits at the top level of the reply, not under "data".
    block(text(reply.map, "groupid"), withCode(0));
}

namespace {

void answerGroup(const Reply &reply, const GroupTalkDAO::GroupBlock &block)
{
    if (!block)
        return;
    if (!reply.transported)
        return block(nullptr, group_request_failure());
    if (reply.code != 0)
        return block(nullptr, withCode(reply.code));
    // If "data" is not an object, toMap() gives an empty map, and the block gets a blank group
    // together with code 0.
    block(GroupTalkDAO::groupFromRecord(reply.data().toMap()), withCode(0));
}

// The answer of a change of a group or a member: the reply rides along.
void answerChange(const Reply &reply, const GroupTalkDAO::TextBlock &block)
{
    if (!block)
        return;
    if (!reply.transported)
        return block(QString(), group_request_failure());
    // A refusal passes a null text, so its "content" can be reached only through the reply map in
    // the error.
    if (reply.code != 0)
        return block(QString(), withCode(reply.code, QString(), reply.map));
    block(reply.content(), withCode(0, QString(), reply.map));
}

// The answer of a membership change: "content" describes it.
void answerMembership(const Reply &reply, const GroupTalkDAO::TextBlock &block)
{
    if (!block)
        return;
    if (!reply.transported)
        return block(QString(), group_request_failure());
    // Unlike answerChange, this puts "content" in the error's description and leaves the reply map
    // out. On success the same text arrives both as the result and as the description.
    if (reply.code != 0)
        return block(QString(), withCode(reply.code, reply.content()));
    block(reply.content(), withCode(0, reply.content()));
}

} // namespace

void GroupTalkDAO::getGroupInfoByGroupID(
    const QString &groupId, bool detailInfo, const GroupBlock &block) const
{
    answerGroup(getReply(QStringLiteral("/cluster/get_groupinfo.php?")
                    + fields({ { "groupid", enc(groupId) }, { "isinfo", flag(detailInfo) } })),
        block);
}

void GroupTalkDAO::getGroupInfoByMeetID(
    const QString &meetCallId, bool detailInfo, const GroupBlock &block) const
{
    // "groupid" is sent with an empty value beside the call id, giving
    // "groupid=&isinfo=1&meetcallid=…" when details are wanted.
    answerGroup(getReply(QStringLiteral("/cluster/get_groupinfo.php?")
                    + fields({ { "groupid", QString() }, { "isinfo", flag(detailInfo) },
                        { "meetcallid", enc(meetCallId) } })),
        block);
}

void GroupTalkDAO::modifyGroupName(const GroupObjectPtr &group, const TextBlock &block) const
{
    // One snapshot supplies all three fields. The caller sets the new name on the group first, and
    // the group's receive flag is sent along with it, so that flag has to be current too. A null
    // group sends default fields.
    const GroupObject::Fields f = group ? group->snapshot() : GroupObject::Fields();
    answerChange(post(QStringLiteral("/cluster/mod_groupinfo.php?"),
                     fields({ { "groupid", enc(f.groupId) }, { "groupname", enc(f.name) },
                         { "acceptmsg", flag(f.receiveMsg) } })),
        block);
}

// Sends the nickname held by the login user's own entry in the member list, so the new one has to
// be set there before the call. If several entries match, the last one counts.
void GroupTalkDAO::modifyGroupMemberName(const GroupObjectPtr &group, const TextBlock &block) const
{
    const QString me = UserInfoManager::sharedInstance()->getLoginUserId();
    QString userId;
    QString nickname;
    for (const GroupMemberPtr &member : group ? group->members() : QList<GroupMemberPtr>()) {
        if (member && member->userId() == me) {
            userId = member->userId();
            nickname = member->groupNickName();
        }
    }
    // Covers a null group as well, since its member list is taken as empty; past this point
    // `group` is not null. The block is answered here without a request being sent.
    if (userId.isEmpty()) {
        if (block)
            block(QString(), withCode(kApiTransportErrorCode, QStringLiteral("客户端数据非法")));
        return;
    }
    answerChange(post(QStringLiteral("/cluster/mod_userinfo.php?"),
                     fields({ { "groupid", enc(group->groupId()) }, { "userid", enc(userId) },
                         { "gnickname", enc(nickname) } })),
        block);
}

void GroupTalkDAO::dismissGroup(const QString &groupId, const TextBlock &block) const
{
    // Goes out through getReply, unlike the two mod_ requests, but is answered like them, with the
    // reply map in the error.
    answerChange(getReply(QStringLiteral("/cluster/delete_group.php?groupid=") + enc(groupId)), block);
}

void GroupTalkDAO::joinGroup(
    const QString &groupId, bool isCalling, const QStringList &userIds, const TextBlock &block) const
{
    answerMembership(getReply(QStringLiteral("/cluster/join_group.php?")
                         + fields({ { "userids", encodedOrEmpty(userIds) }, { "groupid", enc(groupId) },
                             { "iscalling", flag(isCalling) } })),
        block);
}

void GroupTalkDAO::modifyMemberInfo(
    const QString &groupId, const QString &memberId, const QString &nickname, const TextBlock &block) const
{
    // Uses the same path as joinGroup, but "userids" holds one plain id instead of an encoded
    // list, and "gname" is sent in place of "iscalling".
    answerMembership(getReply(QStringLiteral("/cluster/join_group.php?")
                         + fields({ { "userids", enc(memberId) }, { "groupid", enc(groupId) },
                             { "gname", enc(nickname) } })),
        block);
}

void GroupTalkDAO::quitGroup(const QString &groupId, const QStringList &userIds, const TextBlock &block) const
{
    answerMembership(getReply(QStringLiteral("/cluster/quit_group.php?")
                         + fields({ { "userids", encodedOrEmpty(userIds) }, { "groupid", enc(groupId) } })),
        block);
}

void GroupTalkDAO::createMeetCallByGroupID(
    const QString &groupId, const QStringList &userIds, const MeetCallIdBlock &block) const
{
    const Reply reply = getReply(QStringLiteral("/cluster/create_groupcall.php?")
        + fields({ { "userids", encodedUserIds(userIds) }, { "groupid", enc(groupId) } }));
    if (!block)
        return;
    if (!reply.transported)
        return block(QString(), QString(), group_request_failure());
    if (reply.code == 0)
        block(text(reply.map, "groupid"), text(reply.map, "meetcallid"), withCode(0, reply.content()));
}

void GroupTalkDAO::getMeetCallInfoListByGroupId(const QString &groupId, const MeetCallListBlock &block) const
{
    const Reply reply = getReply(QStringLiteral("/cluster/get_groupcalllist.php?groupid=") + enc(groupId));
    if (!block)
        return;
    if (!reply.transported)
        return block(std::nullopt, group_request_failure());
    // Tested before the code, so a reply without calls still reaches the block with its own code:
    // errno 0 with an empty list gives no list and code 0, errno 5 without data gives no list and
    // code 5.
    if (!hasEntries(reply.data()))
        return block(std::nullopt, withCode(reply.code));
    if (reply.code != 0)
        return;
    QList<MeetCallObjectPtr> calls;
    for (const QVariantMap &entry : records(reply.data()))
        calls.append(meetCallFromRecord(entry, groupId));
    block(calls, withCode(0));
}

void GroupTalkDAO::getMeetCallInfoByMeetCallId(
    const QString &meetCallId, const QString &groupId, const MeetCallBlock &block) const
{
    const Reply reply
        = getReply(QStringLiteral("/cluster/get_groupcallinfo.php?meetcallid=") + enc(meetCallId));
    if (!block)
        return;
    if (!reply.transported)
        return block(nullptr, group_request_failure());
    // A reply without call data is answered with neither a call nor an error, whatever its errno.
    // That sets it apart from a failed request, which does carry an error.
    if (!hasEntries(reply.data()))
        return block(nullptr, std::nullopt);
    if (reply.code == 0)
        block(meetCallFromRecord(reply.data().toMap(), groupId), withCode(0));
}

void GroupTalkDAO::getGroupList(const GroupListBlock &block) const
{
    const Reply reply = getReply(QStringLiteral("/cluster/get_grouplist.php"));
    if (!block)
        return;
    if (!reply.transported)
        return block(std::nullopt, group_request_failure());
    // Has to stay above the general test for non-zero codes, which would otherwise catch 103 as
    // well. The block gets neither a list nor an error.
    if (reply.code == 103)
        return block(std::nullopt, std::nullopt);
    if (reply.code != 0)
        return;
    // Here the list is absent but an error object with code 0 is present, so the block can tell
    // this case from code 103 and from a failed request.
    if (!hasEntries(reply.data()))
        return block(std::nullopt, withCode(0));
    QList<GroupObjectPtr> groups;
    // Reading one group looks up each of its listed members locally and may write to the stranger
    // cache, so a long list costs more than the single request.
    for (const QVariantMap &entry : records(reply.data()))
        groups.append(groupFromRecord(entry));
    block(groups, withCode(0));
}

void GroupTalkDAO::daoRemoveUserSessionID(
    const QString &meetCallId, const QStringList &userIds, const ErrorBlock &block) const
{
    const Reply reply = getReply(QStringLiteral("/cluster/delete_callmember.php?")
        + fields({ { "meetcallid", enc(meetCallId) }, { "userids", encodedUserIds(userIds) } }));
    if (!block)
        return;
    if (!reply.transported)
        return block(group_request_failure());
    // The code is passed on whether or not it is 0. judge lets a null "content" through, so a null
    // text is replaced before it becomes the description.
    const QString content = reply.content();
    block(withCode(reply.code, content.isNull() ? QString(QLatin1String("")) : content));
}
