// The home-location database "callHomeDB.db": unpacked once from the resource "callHomeDB.zip" into the
// documents folder, then read through a queue of its own.
#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

#include "core/Database.h"

class CallNumDB
{
public:
    static constexpr const char *kDataVersion = "1.1";

    // Prepares the database (initDatabase).
    CallNumDB();

    // Deletes a file older than the current data version; opens the file when present, else unpacks
    // the archive on a worker and opens it there. Lookups made before that answer nothing.
    void initDatabase();
    // The `location` of the row with this key; "" when there is none or no database yet.
    QString getCityInfoByPhoneNum(int prefix) const;
    QString getCityInfoByFixedNum(int areaCode) const;
    bool isReady() const;

    static QString databasePath();
    // The packaged archive: $VOXLIN_DATA_DIR, the "data" folder beside the program, else the build's.
    static QString archivePath();
    static void setArchivePathForTesting(const QString &path);

private:
    QString lookup(const QString &sql, int table, int key) const;
    void open();

    // The database queue of the lookup: blocks run one at a time under the lock, on the caller's thread.
    // The data never changes once unpacked, and a lookup costs less than a hop to a queue thread
    // would. Shared with the unpacking worker, which may finish after this object is gone.
    struct State
    {
        std::mutex mutex;
        std::unique_ptr<Database> db;
        // Answers already read, by table and key: every painted hit and history row asks again for the
        // same few thousand numbers, and the data never changes once unpacked. Bounded: emptied when full.
        QHash<quint64, QString> answers;
    };
    static constexpr qsizetype kMaxKeptAnswers = 65536;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
