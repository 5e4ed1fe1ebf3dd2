// A signed-in demo user (100001) with a real per-user database, and the local service on loopback ports.
#pragma once

#include <QVariantList>

#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/Database.h"
#include "core/WebApi.h"
#include "grouptalk/GroupObject.h"
#include "support/WebServiceFixture.h"

class GroupFixture : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        storeAccount();
        DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
    }

    void TearDown() override
    {
        DBManager::resetForTesting();
        WebServiceFixture::TearDown();
    }

    void signIn() { ASSERT_TRUE(webLogin()); }

    static bool exec(const QString &sql, const QVariantList &args = {})
    {
        bool ok = false;
        DBManager::dbManagerDefault()->dbQueue()->inDatabase(
            [&](Database &db) { ok = db.executeUpdate(sql, args); });
        return ok;
    }

    static QList<QVariantList> rows(const QString &sql, const QVariantList &args = {})
    {
        QList<QVariantList> out;
        DBManager::dbManagerDefault()->dbQueue()->inDatabase([&](Database &db) {
            db.executeQuery(sql, args, [&](const Database::Row &row) {
                out.append(row);
                return true;
            });
        });
        return out;
    }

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

    // Adds a fault rule through the service's own injector.
    void fault(FaultInjector::Kind kind, const QString &path, int count = 1, int errnoCode = 0,
        const QString &listener = QString())
    {
        FaultInjector::Rule rule;
        rule.kind = kind;
        rule.path = path;
        rule.count = count;
        rule.errnoCode = errnoCode;
        rule.listener = listener;
        server.faults().add(rule);
    }
};
