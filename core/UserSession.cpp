#include "core/UserSession.h"

#include <QObject>

#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/MyLog.h"
#include "core/UserInfoManager.h"
#include "platform/Dispatch.h"
#include "platform/GuiThread.h"
#include "platform/SessionScope.h"

UserSession &UserSession::instance()
{
    static UserSession session;
    return session;
}

QList<UserSession::Holder> UserSession::liveHolders()
{
    m_holders.removeIf([](const Holder &h) { return !h.processWide && !h.owner; });
    return m_holders;
}

quint64 UserSession::openDatabase()
{
    // The account's own file before anyone reads: a holder loading now reads this account's rows.
    DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
    return ++m_generation;
}

void UserSession::loadHolders(const QString &account)
{
    m_account = account;
    // A second load of an open session is the same session: what it showed stays answerable.
    if (!m_open)
        platform::SessionScope::opened(m_generation.load());
    m_open = true;
    MyLog::sharedInstance()->printLogMsg(QStringLiteral("session begins"));
    // A copy: a holder may add another (a screen built while loading) or go.
    for (const Holder &holder : liveHolders()) {
        if (holder.load && (holder.processWide || holder.owner))
            holder.load();
    }
}

void UserSession::begin()
{
    VOXLIN_ASSERT_GUI_THREAD();
    openDatabase();
    loadHolders(UserInfoManager::sharedInstance()->getUserName());
}

void UserSession::beginAsync()
{
    const quint64 generation = openDatabase();
    const QString account = UserInfoManager::sharedInstance()->getUserName();
    platform::dispatch_main_async([this, generation, account] {
        if (m_generation.load() == generation)
            loadHolders(account);
    });
}

void UserSession::end()
{
    VOXLIN_ASSERT_GUI_THREAD();
    // A sign-in reported from a worker whose loads have not run yet is called off as well.
    ++m_generation;
    // Signed out, the web API speaks for nobody: the sign-in that follows, a registration or a password
    // reset must not carry the identity of the account that went, nor may a request made for it
    // before its session opened. Requests the session made keep theirs until they notice it has ended.
    auto *store = UserInfoManager::sharedInstance();
    store->setLoginUserId(QStringLiteral(""));
    store->setLoginToken(QStringLiteral(""));
    if (!m_open)
        return;
    m_open = false;
    m_account.clear();
    MyLog::sharedInstance()->printLogMsg(QStringLiteral("session ends"));
    // What the session showed goes before its holders drop what it showed.
    platform::SessionScope::closing();
    for (const Holder &holder : liveHolders()) {
        if (holder.drop && (holder.processWide || holder.owner))
            holder.drop();
    }
}

void UserSession::addHolder(QObject *owner, std::function<void()> drop, std::function<void()> load)
{
    VOXLIN_ASSERT_GUI_THREAD();
    liveHolders();
    m_holders.append({ owner, owner == nullptr, std::move(drop), std::move(load) });
}

int UserSession::holderCount() const
{
    int count = 0;
    for (const Holder &holder : m_holders)
        count += holder.processWide || holder.owner ? 1 : 0;
    return count;
}

void UserSession::resetForTesting()
{
    m_holders.clear();
    platform::SessionScope::resetForTesting();
    m_open = false;
    m_account.clear();
    ++m_generation;
}
