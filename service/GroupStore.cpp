/*
 * Stores groups, their members and their running calls in SQLite and hands them back as plain
 * structs. open() must succeed before the other methods run, since they all work on the handle it
 * sets. The public methods lock m_mutex and call one another while holding it, so the mutex has to
 * stay recursive. callMembers and writeCallMember take no lock and rely on their caller's. Member
 * lists come back in the order of the autoincremented seq column, which is the order of joining. A
 * call's members hang on its meetcallid alone, so whatever deletes a call must also clear
 * meetcall_members.
 */
#include "service/GroupStore.h"

#include "service/ServiceClock.h"
#include "service/ServiceDatabase.h"
#include "service/SqliteStatement.h"

namespace {

// groupIdsOf and meetCalls sort these stored texts as strings, so a change of format would change
// the order of their results.
QString now()
{
    return serviceclock::beijingNowText();
}

} // namespace

GroupStore::~GroupStore()
{
    if (m_db)
        sqlite3_close(m_db);
}

bool GroupStore::exec(const char *sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Reports false when the file cannot be opened or a table cannot be made; the handle may still be
// set then, and the next open() or the destructor closes it.
bool GroupStore::open(const QString &path)
{
    std::lock_guard lock(m_mutex);
    // A second open() drops the earlier connection first, otherwise the handle would be
    // overwritten and leak.
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK)
        return false;
    // The && chain stops at the first statement that fails. The UNIQUE pairs carry behaviour:
    // addMembers relies on (groupid, userid) to skip people already in the group, and
    // writeCallMember names (meetcallid, userid) as its conflict target.
    const bool ok
        = exec("CREATE TABLE IF NOT EXISTS chat_groups (groupid TEXT PRIMARY KEY, name TEXT, image TEXT, "
               "createuserid TEXT, createtime TEXT, maxusercount INTEGER, callcount INTEGER, "
               "lastmodefied TEXT, isgroupname INTEGER)")
        && exec("CREATE TABLE IF NOT EXISTS group_members (groupid TEXT, userid TEXT, gnickname TEXT, "
                "acceptmsg INTEGER, seq INTEGER PRIMARY KEY AUTOINCREMENT, UNIQUE (groupid, userid))")
        && exec("CREATE TABLE IF NOT EXISTS meetcalls (meetcallid TEXT PRIMARY KEY, groupid TEXT, createtime "
                "TEXT, "
                "createuserid TEXT)")
        && exec("CREATE TABLE IF NOT EXISTS meetcall_members (meetcallid TEXT, userid TEXT, micr TEXT, "
                "callstatus TEXT, version TEXT, entertime TEXT, seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                "UNIQUE (meetcallid, userid))")
        // The last group id handed out: a dismissed group's id never comes back, so pins, tips and call
        // rows the apps keep for it cannot attach to a new group.
        && exec("CREATE TABLE IF NOT EXISTS group_id_counter (id INTEGER PRIMARY KEY CHECK (id = 1), "
                "last INTEGER NOT NULL)");
    if (!ok)
        return false;
    // Seeding depends on the row being absent, so reopening an existing file keeps a renamed demo
    // group and its changed member list.
    if (!group(QLatin1String(kDemoGroupId))) {
        const QString id = QLatin1String(kDemoGroupId);
        Statement(m_db,
            "INSERT INTO chat_groups (groupid, name, image, createuserid, createtime, maxusercount, "
            "callcount, "
            "lastmodefied, isgroupname) VALUES (?, ?, '', ?, ?, ?, 0, ?, 1)")
            .bind(id)
            .bind(QStringLiteral("Voxlin演示群"))
            .bind(QString::fromLatin1(ServiceDatabase::kDemoAccounts[0].userId))
            .bind(now())
            .bind(kMaxGroupUsers)
            .bind(now())
            .run();
        QStringList demoUsers;
        for (const auto &account : ServiceDatabase::kDemoAccounts)
            demoUsers.append(QString::fromLatin1(account.userId));
        // Takes the first four demo accounts, 100001 to 100004; the first of them is also the
        // creator set above.
        addMembers(id, demoUsers.mid(0, 4));
    }
    return true;
}

// Gives an empty string when no id could be drawn, otherwise the new id as decimal text.
QString GroupStore::createGroup(const QString &creatorId, const QStringList &memberIds, const QString &name)
{
    std::lock_guard lock(m_mutex);
    // The counter, the group row and the member rows are committed together, so other connections
    // to the file do not see a group without its creator.
    exec("BEGIN");
    // The next id is one above the larger of the stored counter and the highest existing group id,
    // with 200000 as the floor for both. With only the demo group 200001 present the first new id
    // is 200002. If 200005 was handed out and then dismissed, the counter still holds 200005 and
    // the next is 200006. Looking at chat_groups as well covers a database whose counter row has
    // not been written yet.
    Statement next(m_db,
        "SELECT MAX(IFNULL((SELECT last FROM group_id_counter WHERE id = 1), 200000), "
        "IFNULL(MAX(CAST(groupid AS INTEGER)), 200000)) + 1 FROM chat_groups");
    const QString id = next.step() ? QString::number(next.integer64(0)) : QString();
    if (id.isEmpty()) {
        exec("ROLLBACK");
        return id;
    }
    // The table's CHECK allows only id 1, so REPLACE keeps overwriting that single row.
    Statement(m_db, "INSERT OR REPLACE INTO group_id_counter (id, last) VALUES (1, ?)").bind(id).run();
    // lastmodefied starts empty and is filled by the first putMeetCall; isgroupname starts at 0
    // and is set by rename.
    Statement(m_db,
        "INSERT INTO chat_groups (groupid, name, image, createuserid, createtime, maxusercount, callcount, "
        "lastmodefied, isgroupname) VALUES (?, ?, '', ?, ?, ?, 0, '', 0)")
        .bind(id)
        .bind(name)
        .bind(creatorId)
        .bind(now())
        .bind(kMaxGroupUsers)
        .run();
    // The creator goes first and so gets the lowest seq of the group. If memberIds names the
    // creator again, the second insert is ignored: creator A with [B, A] gives A, B.
    addMembers(id, QStringList { creatorId } + memberIds);
    exec("COMMIT");
    return id;
}

std::optional<GroupStore::Group> GroupStore::group(const QString &groupId)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db,
        "SELECT groupid, name, image, createuserid, createtime, maxusercount, callcount, lastmodefied, "
        "isgroupname FROM chat_groups WHERE groupid = ?");
    s.bind(groupId);
    if (!s.step())
        return std::nullopt;
    // The values are placed by position, so the SELECT list and the field order of Group must
    // change together.
    return Group { s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.integer(5), s.integer(6),
        s.text(7), s.integer(8) != 0 };
}

QList<GroupStore::Member> GroupStore::members(const QString &groupId)
{
    std::lock_guard lock(m_mutex);
    QList<Member> out;
    Statement s(
        m_db, "SELECT userid, gnickname, acceptmsg FROM group_members WHERE groupid = ? ORDER BY seq");
    s.bind(groupId);
    while (s.step())
        out.append({ s.text(0), s.text(1), s.integer(2) != 0 });
    return out;
}

bool GroupStore::isMember(const QString &groupId, const QString &userId)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, "SELECT 1 FROM group_members WHERE groupid = ? AND userid = ?");
    s.bind(groupId).bind(userId);
    return s.step();
}

// The join leaves out memberships whose group row is gone. A group without a call has an empty
// lastmodefied and sorts after those with one; equal times fall back to the id.
QStringList GroupStore::groupIdsOf(const QString &userId)
{
    std::lock_guard lock(m_mutex);
    QStringList out;
    Statement s(m_db,
        "SELECT g.groupid FROM chat_groups g JOIN group_members m ON g.groupid = m.groupid "
        "WHERE m.userid = ? ORDER BY g.lastmodefied DESC, g.groupid");
    s.bind(userId);
    while (s.step())
        out.append(s.text(0));
    return out;
}

// An unknown group id matches no row and nothing reports it; the same goes for the three setters
// below.
void GroupStore::rename(const QString &groupId, const QString &name)
{
    std::lock_guard lock(m_mutex);
    Statement(m_db, "UPDATE chat_groups SET name = ?, isgroupname = 1 WHERE groupid = ?")
        .bind(name)
        .bind(groupId)
        .run();
}

void GroupStore::setMaxUserCount(const QString &groupId, int count)
{
    std::lock_guard lock(m_mutex);
    Statement(m_db, "UPDATE chat_groups SET maxusercount = ? WHERE groupid = ?")
        .bind(count)
        .bind(groupId)
        .run();
}

void GroupStore::setAcceptMsg(const QString &groupId, const QString &userId, bool accept)
{
    std::lock_guard lock(m_mutex);
    Statement(m_db, "UPDATE group_members SET acceptmsg = ? WHERE groupid = ? AND userid = ?")
        .bind(accept ? 1 : 0)
        .bind(groupId)
        .bind(userId)
        .run();
}

void GroupStore::setNickname(const QString &groupId, const QString &userId, const QString &nickname)
{
    std::lock_guard lock(m_mutex);
    Statement(m_db, "UPDATE group_members SET gnickname = ? WHERE groupid = ? AND userid = ?")
        .bind(nickname)
        .bind(groupId)
        .bind(userId)
        .run();
}

// Neither the group's existence nor maxusercount is looked at, so the caller has to check both
// beforehand. Do not open a transaction here: createGroup calls this inside its own, and SQLite
// refuses a nested BEGIN.
int GroupStore::addMembers(const QString &groupId, const QStringList &userIds)
{
    std::lock_guard lock(m_mutex);
    int added = 0;
    for (const QString &userId : userIds) {
        Statement(m_db,
            "INSERT OR IGNORE INTO group_members (groupid, userid, gnickname, acceptmsg) VALUES (?, ?, '', "
            "1)")
            .bind(groupId)
            .bind(userId)
            .run();
        // An ignored insert changes 0 rows and a real one 1. Adding [A, A, B] to a group that
        // already has B returns 1. The count belongs to the connection's latest write, so it must
        // be read before another statement runs.
        added += sqlite3_changes(m_db);
    }
    return added;
}

// Touches memberships only: a removed user's rows in running calls stay until removeCallMembers or
// the end of the call.
void GroupStore::removeMembers(const QString &groupId, const QStringList &userIds)
{
    std::lock_guard lock(m_mutex);
    for (const QString &userId : userIds)
        Statement(m_db, "DELETE FROM group_members WHERE groupid = ? AND userid = ?")
            .bind(groupId)
            .bind(userId)
            .run();
}

void GroupStore::deleteGroup(const QString &groupId)
{
    std::lock_guard lock(m_mutex);
    // meetcall_members has no group column, so the calls must be looked up while their meetcalls
    // rows still exist; deleting those first would strand the member rows. group_id_counter is
    // left alone, which keeps the id from being reused.
    for (const MeetCall &call : meetCalls(groupId))
        Statement(m_db, "DELETE FROM meetcall_members WHERE meetcallid = ?").bind(call.meetCallId).run();
    for (const char *sql : { "DELETE FROM meetcalls WHERE groupid = ?",
             "DELETE FROM group_members WHERE groupid = ?", "DELETE FROM chat_groups WHERE groupid = ?" })
        Statement(m_db, sql).bind(groupId).run();
}

void GroupStore::putMeetCall(const MeetCall &call)
{
    std::lock_guard lock(m_mutex);
    exec("BEGIN");
    // Clearing the old rows first keeps people who are missing from the new list from surviving
    // when a call of the same id is replaced.
    Statement(m_db, "DELETE FROM meetcall_members WHERE meetcallid = ?").bind(call.meetCallId).run();
    Statement(m_db,
        "INSERT OR REPLACE INTO meetcalls (meetcallid, groupid, createtime, createuserid) VALUES (?, ?, ?, "
        "?)")
        .bind(call.meetCallId)
        .bind(call.groupId)
        .bind(call.createTime.isEmpty() ? now() : call.createTime)
        .bind(call.creatorId)
        .run();
    for (const CallMember &m : call.members)
        writeCallMember(call.meetCallId, m);
    // Runs on each put, so replacing a call also raises callcount. The new lastmodefied moves the
    // group to the front of groupIdsOf.
    Statement(m_db, "UPDATE chat_groups SET callcount = callcount + 1, lastmodefied = ? WHERE groupid = ?")
        .bind(now())
        .bind(call.groupId)
        .run();
    exec("COMMIT");
}

// The caller must hold m_mutex. An unknown call gives an empty list.
QList<GroupStore::CallMember> GroupStore::callMembers(const QString &meetCallId)
{
    QList<CallMember> out;
    Statement s(m_db,
        "SELECT userid, micr, callstatus, version, entertime FROM meetcall_members WHERE meetcallid = ? "
        "ORDER BY seq");
    s.bind(meetCallId);
    while (s.step())
        out.append({ s.text(0), s.text(1), s.text(2), s.text(3), s.text(4) });
    return out;
}

QList<GroupStore::MeetCall> GroupStore::meetCalls(const QString &groupId)
{
    std::lock_guard lock(m_mutex);
    QList<MeetCall> out;
    Statement s(m_db,
        "SELECT meetcallid, groupid, createtime, createuserid FROM meetcalls WHERE groupid = ? "
        "ORDER BY createtime, meetcallid");
    s.bind(groupId);
    while (s.step())
        out.append({ s.text(0), s.text(1), s.text(2), s.text(3), {} });
    // The member lists start empty above and are filled here with one further query per call.
    for (MeetCall &call : out)
        call.members = callMembers(call.meetCallId);
    return out;
}

std::optional<GroupStore::MeetCall> GroupStore::meetCall(const QString &meetCallId)
{
    std::lock_guard lock(m_mutex);
    Statement s(
        m_db, "SELECT meetcallid, groupid, createtime, createuserid FROM meetcalls WHERE meetcallid = ?");
    s.bind(meetCallId);
    if (!s.step())
        return std::nullopt;
    MeetCall call { s.text(0), s.text(1), s.text(2), s.text(3), {} };
    call.members = callMembers(call.meetCallId);
    return call;
}

// The call itself stays even when its last member is removed; only endMeetCall, endMeetCallsExcept
// and deleteGroup take away the meetcalls row.
void GroupStore::removeCallMembers(const QString &meetCallId, const QStringList &userIds)
{
    std::lock_guard lock(m_mutex);
    for (const QString &userId : userIds)
        Statement(m_db, "DELETE FROM meetcall_members WHERE meetcallid = ? AND userid = ?")
            .bind(meetCallId)
            .bind(userId)
            .run();
}

bool GroupStore::setCallMember(const QString &meetCallId, const CallMember &m)
{
    std::lock_guard lock(m_mutex);
    Statement exists(m_db, "SELECT COUNT(*) FROM meetcalls WHERE meetcallid = ?");
    exists.bind(meetCallId);
    // Without this check a late status update for an ended call would leave a member row that
    // belongs to no call. COUNT yields a row even for no match, so a failed step means the query
    // itself failed.
    if (!exists.step() || exists.integer(0) == 0)
        return false;
    writeCallMember(meetCallId, m);
    return true;
}

// Changes the member's row in place (its place in the list stays) or appends it.
void GroupStore::writeCallMember(const QString &meetCallId, const CallMember &m)
{
    // INSERT OR REPLACE would delete the old row and give the new one a fresh seq, moving the
    // member to the end of the list; the upsert leaves seq as it was.
    Statement(m_db,
        "INSERT INTO meetcall_members (meetcallid, userid, micr, callstatus, version, entertime) VALUES (?, "
        "?, ?, "
        "?, ?, ?) ON CONFLICT (meetcallid, userid) DO UPDATE SET micr = excluded.micr, callstatus = "
        "excluded.callstatus, version = excluded.version, entertime = excluded.entertime")
        .bind(meetCallId)
        .bind(m.userId)
        .bind(m.micr)
        .bind(m.callStatus)
        .bind(m.version)
        .bind(m.enterTime)
        .run();
}

// Opens its own transaction, so it must not be called from within another one.
void GroupStore::endMeetCall(const QString &meetCallId)
{
    std::lock_guard lock(m_mutex);
    exec("BEGIN");
    Statement(m_db, "DELETE FROM meetcall_members WHERE meetcallid = ?").bind(meetCallId).run();
    Statement(m_db, "DELETE FROM meetcalls WHERE meetcallid = ?").bind(meetCallId).run();
    exec("COMMIT");
}

QStringList GroupStore::endMeetCallsExcept(const QStringList &liveMeetCallIds)
{
    std::lock_guard lock(m_mutex);
    QStringList ended;
    // The UNION also finds ids that occur only in meetcall_members, and lists each id once.
    Statement s(m_db, "SELECT meetcallid FROM meetcalls UNION SELECT meetcallid FROM meetcall_members");
    while (s.step()) {
        if (!liveMeetCallIds.contains(s.text(0)))
            ended << s.text(0);
    }
    // The ids are collected before anything is deleted, because changing the tables while the
    // SELECT still steps through them could skip or repeat rows. With calls a and b stored and [b]
    // live, a is ended and returned; an empty list ends them all.
    for (const QString &id : ended)
        endMeetCall(id);
    return ended;
}

int GroupStore::callingUsers(const QString &groupId)
{
    std::lock_guard lock(m_mutex);
    // Counts member rows, so a user with status 200 in two calls of the group counts twice. The
    // join leaves out rows whose call is gone, and members still at the default 180 are not
    // counted.
    Statement s(m_db,
        "SELECT COUNT(*) FROM meetcall_members m JOIN meetcalls c ON m.meetcallid = c.meetcallid "
        "WHERE c.groupid = ? AND m.callstatus = '200'");
    s.bind(groupId);
    return s.step() ? s.integer(0) : 0;
}
