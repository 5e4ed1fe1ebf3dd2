#pragma once

#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

#include "core/DatabaseQueue.h"
#include "platform/Hooks.h"

// Owns the signed-in user's database: switches to the account's file, brings an older
// installation's data into it, creates every table, and hands out the one queue through which all
// SQL on that file runs. Any thread: switches are serialised, and the queue runs SQL on its own thread.
class DBManager
{
public:
    static DBManager *dbManagerDefault();
    // Closes the queue and forgets the instance, as a new process would start.
    static void resetForTesting();
    ~DBManager();

    // Switches to the database at `path` (always user_db_path()); the same path again does nothing.
    // Two switches never interleave.
    void applyConfigDataBasePath(const QString &path);

    QString dataBasePath() const;
    // The queue on the current file; null before the first switch.
    std::shared_ptr<DatabaseQueue> dbQueue() const;

    // The schema set-up of a later subsystem's reminder tables, run at the end of each switch on the
    // thread that switches (any thread). No subsystem of this app keeps such tables, so it may stay
    // unset and the switch then skips it.
    struct SchemaHooks : HookTable<DBManager::SchemaHooks>
    {
        Hook<void()> remindSetup { this, "remindSetup", HookMember::OnPurpose };
    };

    // The version the stored database version is compared with; the app's bundle version unless a
    // test sets another.
    static void setBundleVersionForTesting(const QString &version);

    // The shared database of older installations, Caches/Voxl/Voxl.sqlite.
    static QString oldSharedDatabasePath();

private:
    DBManager() = default;

    void createDataBaseAndTableIfNotExistPath();
    void dbUpgrade();
    void initDatabase();
    bool moveOldSharedDatabase(const QString &accountName);
    void copyThemeAndKeytonePack_Files();
    bool transferFriendOlder2NewFriend();
    void dropGroupChatTempTable();
    void initRemind();
    // Runs one schema statement as its own block, ignoring its outcome.
    void runStatement(const QString &sql);

    QMutex m_switchLock; // held for a whole path switch
    mutable QMutex m_fieldLock; // guards the two fields below
    QString m_dataBasePath;
    std::shared_ptr<DatabaseQueue> m_dbQueue;
};
