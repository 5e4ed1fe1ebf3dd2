// The people fixture (demo user 100001, a real per-user database, the local service) with group helpers.
#pragma once

#include "friends/PeopleFixture.h"
#include "grouptalk/GroupCallEntries.h"
#include "grouptalk/GroupCallViewController.h"
#include "grouptalk/GroupObject.h"

class GroupFixture : public PeopleFixture
{
protected:
    // A call the group screens asked the group-call screen to start.
    struct StartedCall
    {
        QString caller, groupId, sessionId;
        int callDir = 0;
        QStringList invitedUsers;
    };

    // The group screens' way into the group-call screen: the real join check, and a start that is only
    // written down, so that no call screen opens over the screen under test.
    void SetUp() override
    {
        PeopleFixture::SetUp();
        GroupCallEntries &entries = GroupCallEntries::instance();
        entries.isCanJoinChatWithMeetID = GroupCallViewController::isCanJoinChatWithMeetID;
        entries.startGroupChatWithCaller = [this](const QString &caller, const QString &groupId,
                                               const QString &sessionId, int callDir, const QStringList &users,
                                               bool) { startedCalls.append({ caller, groupId, sessionId, callDir, users }); };
    }
    StartedCall lastStartedCall() const { return startedCalls.isEmpty() ? StartedCall() : startedCalls.last(); }

    QList<StartedCall> startedCalls;

    static GroupMemberPtr member(
        const QString &userId, const QString &groupId, const QString &nick = QString())
    {
        auto m = std::make_shared<GroupMember>();
        m->setUserId(userId);
        m->setGroupId(groupId);
        m->setGroupNickName(nick);
        return m;
    }

    static GroupObjectPtr group(
        const QString &groupId, const QString &name, const QList<GroupMemberPtr> &members)
    {
        auto g = std::make_shared<GroupObject>();
        g->setGroupId(groupId);
        g->setName(name);
        g->setMemberList(members);
        return g;
    }

    // The request's query value as the service decoded it.
    QString lastParam(const QString &path, const char *name) const
    {
        const QList<ApiRequest> all = server.received();
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->path == path)
                return it->params.value(QLatin1String(name));
        return QStringLiteral("<none>");
    }

    int requestsTo(const QString &path) const
    {
        int n = 0;
        for (const ApiRequest &r : server.received())
            n += r.path == path;
        return n;
    }

    // A running group call in the service with one member talking ("200").
    void putRunningCall(const QString &meetCallId, const QString &groupId, const QString &talkingUserId)
    {
        GroupStore::MeetCall call;
        call.meetCallId = meetCallId;
        call.groupId = groupId;
        GroupStore::CallMember talking;
        talking.userId = talkingUserId;
        talking.callStatus = QStringLiteral("200");
        call.members = { talking };
        server.groups().putMeetCall(call);
    }

    // Adds a fault rule through the service's own injector.
    void fault(FaultInjector::Kind kind, const QString &path, int count = 1, int errnoCode = 0,
        const QString &listener = QString(), const std::optional<QString> &content = std::nullopt)
    {
        FaultInjector::Rule rule;
        if (content)
            rule.content = *content;
        rule.kind = kind;
        rule.path = path;
        rule.count = count;
        rule.errnoCode = errnoCode;
        rule.listener = listener;
        server.faults().add(rule);
    }
};
