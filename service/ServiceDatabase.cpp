/*
 * Keeps the accounts with their login state, verification codes, friends, profiles, uploaded
 * contacts and usage counters in one SQLite database. open() creates the tables and demo users and
 * must succeed before the other methods are used. Public methods lock m_mutex around their
 * statements, and verifyCode calls lastCode while holding it, so the lock has to be re-enterable.
 * A mobile number is confirmed by issueCode, then verifyCode, after which isVerified answers true
 * until a new code is issued. Writes of whole lists run in one transaction.
 */
#include "service/ServiceDatabase.h"

#include <QHash>
#include <QRandomGenerator>

#include <sqlite3.h>

#include "core/CommonHelpers.h"
#include "service/SqliteStatement.h"

// The order matters beyond this class: GroupStore makes the first entry the creator of its demo
// group and the first four its members.
const ServiceDatabase::DemoAccount ServiceDatabase::kDemoAccounts[8] = {
    {"100001", "13800000001", "demo1234", "演示一号"},
    {"100002", "13800000002", "demo1234", "演示二号"},
    {"100003", "13800000003", "demo1234", "演示三号"},
    // Enough people for a full conference room.
    {"100004", "13800000004", "demo1234", "演示四号"},
    {"100005", "13800000005", "demo1234", "演示五号"},
    {"100006", "13800000006", "demo1234", "演示六号"},
    {"100007", "13800000007", "demo1234", "演示七号"},
    {"100008", "13800000008", "demo1234", "演示八号"},
};

namespace {

// Gives two hex digits per byte, so 16 bytes become 32 characters. bounded(256) excludes its upper
// end and so covers 0 to 255.
QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

} // namespace

ServiceDatabase::~ServiceDatabase()
{
    if (m_db)
        sqlite3_close(m_db);
}

// For fixed SQL without values; failures come back only as false, with SQLite's message dropped.
bool ServiceDatabase::exec(const char *sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool ServiceDatabase::open(const QString &path)
{
    std::lock_guard lock(m_mutex);
    if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
        return false;
    // addProfileColumns has to follow the creation of profiles, which it alters, and a failure
    // anywhere ends the chain.
    const bool created =
        exec("CREATE TABLE IF NOT EXISTS users (userid INTEGER PRIMARY KEY, mobile TEXT UNIQUE NOT NULL, "
             "country TEXT NOT NULL, login_digest TEXT NOT NULL, token TEXT NOT NULL DEFAULT '', "
             "allowed INTEGER NOT NULL DEFAULT 1, allupload INTEGER NOT NULL DEFAULT 0)")
        && exec("CREATE TABLE IF NOT EXISTS codes (mobile TEXT PRIMARY KEY, code TEXT NOT NULL, "
                "verified INTEGER NOT NULL DEFAULT 0)")
        && exec("CREATE TABLE IF NOT EXISTS messages (id INTEGER PRIMARY KEY, userid TEXT, kind TEXT, body TEXT)")
        && exec("CREATE TABLE IF NOT EXISTS friends (userid TEXT NOT NULL, friendid TEXT NOT NULL, "
                "PRIMARY KEY (userid, friendid))")
        && exec("CREATE TABLE IF NOT EXISTS profiles (userid TEXT PRIMARY KEY, nickname TEXT NOT NULL DEFAULT '', "
                "sign TEXT NOT NULL DEFAULT '', birthday TEXT NOT NULL DEFAULT '')")
        && addProfileColumns()
        && exec("CREATE TABLE IF NOT EXISTS uploaded_contacts (userid TEXT NOT NULL, mobile TEXT NOT NULL, "
                "name TEXT NOT NULL, PRIMARY KEY (userid, mobile))")
        && exec("CREATE TABLE IF NOT EXISTS growup (userid TEXT NOT NULL, day TEXT NOT NULL, event INTEGER NOT NULL, "
                "value INTEGER NOT NULL, PRIMARY KEY (userid, day, event))");
    if (!created)
        return false;
    for (const DemoAccount &demo : kDemoAccounts) {
        // IGNORE leaves an existing account as it is, so a changed password or profile survives a
        // restart.
        Statement(m_db, "INSERT OR IGNORE INTO users (userid, mobile, country, login_digest) VALUES (?, ?, ?, ?)")
            .bind(QString::fromLatin1(demo.userId))
            .bind(QString::fromLatin1(demo.mobile))
            .bind(QStringLiteral("0086"))
            .bind(login_password_digest(QString::fromLatin1(demo.password)))
            .run();
        Statement(m_db, "INSERT OR IGNORE INTO profiles (userid, nickname) VALUES (?, ?)")
            .bind(QString::fromLatin1(demo.userId))
            .bind(QString::fromUtf8(demo.nickname))
            .run();
    }
    return true;
}

// The statement must have exactly one placeholder and select seven columns in the field order of
// User, since they are assigned by position.
std::optional<ServiceDatabase::User> ServiceDatabase::selectUser(const char *sql, const QString &value)
{
    std::lock_guard lock(m_mutex);
    Statement st(m_db, sql);
    st.bind(value);
    if (!st.step())
        return std::nullopt;
    return User{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.integer(5), st.integer(6)};
}

std::optional<ServiceDatabase::User> ServiceDatabase::userByMobile(const QString &mobile)
{
    return selectUser("SELECT userid, mobile, country, login_digest, token, allowed, allupload FROM users "
                      "WHERE mobile = ?",
                      mobile);
}

std::optional<ServiceDatabase::User> ServiceDatabase::userById(const QString &userId)
{
    return selectUser("SELECT userid, mobile, country, login_digest, token, allowed, allupload FROM users "
                      "WHERE userid = ?",
                      userId);
}

// Each user has one token column, so a new sign-in replaces the earlier token. The id should name
// an existing user, because the token is returned whether or not a row was updated.
QString ServiceDatabase::issueToken(const QString &userId)
{
    std::lock_guard lock(m_mutex);
    const QString token = randomHex(16);
    Statement(m_db, "UPDATE users SET token = ? WHERE userid = ?").bind(token).bind(userId).run();
    return token;
}

void ServiceDatabase::expireTokens()
{
    std::lock_guard lock(m_mutex);
    exec("UPDATE users SET token = ''");
}

std::optional<ServiceDatabase::User> ServiceDatabase::createUser(const QString &mobile, const QString &country,
                                                                 const QString &password, int allowed)
{
    {
        std::lock_guard lock(m_mutex);
        // mobile is UNIQUE, so a number that is already registered makes the insert fail, and the
        // caller gets nothing back.
        const bool inserted =
            Statement(m_db, "INSERT INTO users (mobile, country, login_digest, allowed) VALUES (?, ?, ?, ?)")
                .bind(mobile)
                .bind(country)
                .bind(login_password_digest(password))
                .bind(allowed)
                .run();
        if (!inserted)
            return std::nullopt;
    }
    // No userid was given, so SQLite chose one above the highest existing; with just the demo
    // accounts that is 100009. Reading the row back is how the caller learns it.
    return userByMobile(mobile);
}

bool ServiceDatabase::setPassword(const QString &mobile, const QString &password)
{
    std::lock_guard lock(m_mutex);
    Statement(m_db, "UPDATE users SET login_digest = ? WHERE mobile = ?")
        .bind(login_password_digest(password))
        .bind(mobile)
        .run();
    // An UPDATE counts the rows it matches even if the value is the same, so this is true for a
    // known number and false for an unknown one.
    return sqlite3_changes(m_db) == 1;
}

void ServiceDatabase::setAllowed(const QString &userId, int allowed)
{
    std::lock_guard lock(m_mutex);
    Statement(m_db, "UPDATE users SET allowed = ? WHERE userid = ?").bind(allowed).bind(userId).run();
}

QString ServiceDatabase::issueCode(const QString &mobile)
{
    std::lock_guard lock(m_mutex);
    // The code field of the app takes four characters.
    const QString code = QString::number(QRandomGenerator::system()->bounded(1000, 10000));
    // One row per number: a new code replaces the old one and sets verified back to 0, so an
    // earlier confirmation does not carry over. The range above excludes 10000, which gives 1000
    // to 9999 and thus four digits without a leading zero.
    Statement(m_db, "INSERT OR REPLACE INTO codes (mobile, code, verified) VALUES (?, ?, 0)")
        .bind(mobile)
        .bind(code)
        .run();
    return code;
}

QString ServiceDatabase::lastCode(const QString &mobile)
{
    std::lock_guard lock(m_mutex);
    Statement st(m_db, "SELECT code FROM codes WHERE mobile = ?");
    st.bind(mobile);
    return st.step() ? st.text(0) : QString();
}

bool ServiceDatabase::verifyCode(const QString &mobile, const QString &code)
{
    std::lock_guard lock(m_mutex);
    // The empty test is needed because lastCode gives a null string for a number without a code,
    // and Qt treats null and empty strings as equal; an empty code would otherwise match.
    if (code.isEmpty() || lastCode(mobile) != code)
        return false;
    Statement(m_db, "UPDATE codes SET verified = 1 WHERE mobile = ?").bind(mobile).run();
    return true;
}

// False both for a number without a code and for one whose latest code has not been confirmed.
bool ServiceDatabase::isVerified(const QString &mobile)
{
    std::lock_guard lock(m_mutex);
    Statement st(m_db, "SELECT verified FROM codes WHERE mobile = ?");
    st.bind(mobile);
    return st.step() && st.integer(0) == 1;
}

void ServiceDatabase::storeMessage(const QString &userId, const QString &kind, const QString &text)
{
    std::lock_guard lock(m_mutex);
    Statement(m_db, "INSERT INTO messages (userid, kind, body) VALUES (?, ?, ?)").bind(userId).bind(kind).bind(text).run();
}

int ServiceDatabase::messageCount(const QString &kind)
{
    std::lock_guard lock(m_mutex);
    Statement st(m_db, "SELECT COUNT(*) FROM messages WHERE kind = ?");
    st.bind(kind);
    return st.step() ? st.integer(0) : 0;
}

// Stores one direction only; a mutual friendship takes a second call with the ids swapped.
// Repeating a pair changes nothing.
void ServiceDatabase::addFriendRelation(const QString &userId, const QString &friendId)
{
    std::lock_guard lock(m_mutex);
    Statement(m_db, "INSERT OR IGNORE INTO friends (userid, friendid) VALUES (?, ?)").bind(userId).bind(friendId).run();
}

// True only when the pair was there, in this direction.
bool ServiceDatabase::removeFriendRelation(const QString &userId, const QString &friendId)
{
    std::lock_guard lock(m_mutex);
    Statement(m_db, "DELETE FROM friends WHERE userid = ? AND friendid = ?").bind(userId).bind(friendId).run();
    return sqlite3_changes(m_db) == 1;
}

QStringList ServiceDatabase::friendIds(const QString &userId)
{
    std::lock_guard lock(m_mutex);
    Statement st(m_db, "SELECT friendid FROM friends WHERE userid = ? ORDER BY friendid");
    st.bind(userId);
    QStringList ids;
    while (st.step())
        ids.append(st.text(0));
    return ids;
}

// Not repeatable for counts: storing the same upload twice adds its counts twice.
void ServiceDatabase::storeGrowUp(const QString &userId, const QList<GrowUpEntry> &entries)
{
    std::lock_guard lock(m_mutex);
    exec("BEGIN");
    for (const GrowUpEntry &e : entries) {
        // Counts add to the stored value, while ids replace it. For the same user and day, a
        // stored 3 for event 1 and a new 2 give 5, but a stored 40 for event 8 and a new 41 give
        // 41.
        const char *sql = growup_event_is_count(e.event)
                              ? "INSERT INTO growup (userid, day, event, value) VALUES (?, ?, ?, ?) "
                                "ON CONFLICT (userid, day, event) DO UPDATE SET value = value + excluded.value"
                              : "INSERT INTO growup (userid, day, event, value) VALUES (?, ?, ?, ?) "
                                "ON CONFLICT (userid, day, event) DO UPDATE SET value = excluded.value";
        Statement(m_db, sql).bind(userId).bind(e.day).bind(e.event).bind(e.value).run();
    }
    exec("COMMIT");
}

QList<GrowUpEntry> ServiceDatabase::growUpEntries(const QString &userId)
{
    std::lock_guard lock(m_mutex);
    Statement st(m_db, "SELECT day, event, value FROM growup WHERE userid = ? ORDER BY day, event");
    st.bind(userId);
    QList<GrowUpEntry> entries;
    while (st.step())
        entries.append({st.text(0), st.integer(1), st.integer64(2)});
    return entries;
}

QHash<QString, QList<GrowUpEntry>> ServiceDatabase::allGrowUpEntries()
{
    std::lock_guard lock(m_mutex);
    QHash<QString, QList<GrowUpEntry>> all;
    Statement users(m_db, "SELECT userid FROM users");
    // Entering each user first gives those without counters an empty list, where the second query
    // alone would leave them out. The integer userid is read as text, so it matches the text ids
    // of growup.
    while (users.step())
        all.insert(users.text(0), {});
    Statement st(m_db, "SELECT userid, day, event, value FROM growup");
    while (st.step())
        all[st.text(0)].append({st.text(1), st.integer(2), st.integer64(3)});
    return all;
}

bool ServiceDatabase::addProfileColumns()
{
    // Files made before the profile page existed lack these columns; the others are there already.
    Statement columns(m_db, "SELECT name FROM pragma_table_info('profiles')");
    QStringList present;
    while (columns.step())
        present.append(columns.text(0));
    // Each pair holds a column name and the statement that adds it. SQLite requires a non-null
    // default when a NOT NULL column is added, and existing rows take that default.
    static const char *const kColumns[][2] = {
        {"sex", "ALTER TABLE profiles ADD COLUMN sex INTEGER NOT NULL DEFAULT 0"},
        {"province", "ALTER TABLE profiles ADD COLUMN province TEXT NOT NULL DEFAULT ''"},
        {"city", "ALTER TABLE profiles ADD COLUMN city TEXT NOT NULL DEFAULT ''"},
        {"imageurl", "ALTER TABLE profiles ADD COLUMN imageurl TEXT NOT NULL DEFAULT ''"},
        {"imageurl_large", "ALTER TABLE profiles ADD COLUMN imageurl_large TEXT NOT NULL DEFAULT ''"},
        {"email", "ALTER TABLE profiles ADD COLUMN email TEXT NOT NULL DEFAULT ''"},
        {"qq", "ALTER TABLE profiles ADD COLUMN qq TEXT NOT NULL DEFAULT ''"},
    };
    for (const auto &column : kColumns) {
        // SQLite rejects adding a column that exists, so without the check the second open() of a
        // file would fail here.
        if (!present.contains(QLatin1String(column[0])) && !exec(column[1]))
            return false;
    }
    return true;
}

ServiceDatabase::Profile ServiceDatabase::profile(const QString &userId)
{
    std::lock_guard lock(m_mutex);
    Statement st(m_db, "SELECT nickname, sign, birthday, sex, province, city, imageurl, imageurl_large, email, qq "
                       "FROM profiles WHERE userid = ?");
    st.bind(userId);
    Profile p;
    // A user without a profile row gets empty, non-null texts, the same as the column defaults;
    // sex keeps the initial value from Profile.
    for (QString *text : {&p.nickname, &p.sign, &p.birthday, &p.province, &p.city, &p.imageUrl, &p.imageUrlLarge,
                          &p.email, &p.qq})
        *text = QLatin1String("");
    if (!st.step())
        return p;
    // Assigned by position: the SELECT list must stay in the field order of Profile, with sex
    // fourth.
    p = {st.text(0), st.text(1), st.text(2), st.integer(3), st.text(4), st.text(5), st.text(6), st.text(7),
         st.text(8), st.text(9)};
    return p;
}

// REPLACE deletes the old row and writes a new one, so a column added to the table must also be
// listed here, or it falls back to its default on each save. To change single fields, use
// changeProfile.
void ServiceDatabase::setProfile(const QString &userId, const Profile &profile)
{
    std::lock_guard lock(m_mutex);
    Statement(m_db, "INSERT OR REPLACE INTO profiles (userid, nickname, sign, birthday, sex, province, city, "
                    "imageurl, imageurl_large, email, qq) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(userId)
        .bind(profile.nickname)
        .bind(profile.sign)
        .bind(profile.birthday)
        .bind(profile.sex)
        .bind(profile.province)
        .bind(profile.city)
        .bind(profile.imageUrl)
        .bind(profile.imageUrlLarge)
        .bind(profile.email)
        .bind(profile.qq)
        .run();
}

bool ServiceDatabase::changeProfile(const QString &userId, const QList<QPair<ProfileField, QString>> &fields)
{
    // A column name cannot be bound as a value, so each field has its own fixed statement. A field
    // missing from this table yields a null statement pointer, so a new ProfileField that callers
    // may pass needs an entry. The CAST turns text that does not start with a number into 0.
    static const QHash<ProfileField, const char *> kUpdates = {
        {ProfileField::Nickname, "UPDATE profiles SET nickname = ? WHERE userid = ?"},
        {ProfileField::Sign, "UPDATE profiles SET sign = ? WHERE userid = ?"},
        {ProfileField::Sex, "UPDATE profiles SET sex = CAST(? AS INTEGER) WHERE userid = ?"},
        {ProfileField::Province, "UPDATE profiles SET province = ? WHERE userid = ?"},
        {ProfileField::City, "UPDATE profiles SET city = ? WHERE userid = ?"},
        {ProfileField::Birthday, "UPDATE profiles SET birthday = ? WHERE userid = ?"},
        {ProfileField::ImageUrl, "UPDATE profiles SET imageurl = ? WHERE userid = ?"},
        {ProfileField::ImageUrlLarge, "UPDATE profiles SET imageurl_large = ? WHERE userid = ?"},
    };
    std::lock_guard lock(m_mutex);
    exec("BEGIN");
    // The UPDATEs need a row to hit; without this insert, changes for a user who has no profile
    // would match nothing and still count as done.
    bool done = Statement(m_db, "INSERT OR IGNORE INTO profiles (userid) VALUES (?)").bind(userId).run();
    // After the first failure the && skips the remaining fields, and the rollback below undoes
    // those already written, along with a newly made row.
    for (const auto &[field, value] : fields)
        done = done && Statement(m_db, kUpdates.value(field)).bind(value).bind(userId).run();
    exec(done ? "COMMIT" : "ROLLBACK");
    return done;
}

// Merges into what is stored: contacts missing from the list stay. A number that occurs twice, or
// is already stored, ends up with the last name given.
void ServiceDatabase::storeUploadedContacts(
    const QString &userId, const QList<QPair<QString, QString>> &mobileAndName)
{
    std::lock_guard lock(m_mutex);
    exec("BEGIN");
    for (const auto &[mobile, name] : mobileAndName) {
        Statement(m_db, "INSERT OR REPLACE INTO uploaded_contacts (userid, mobile, name) VALUES (?, ?, ?)")
            .bind(userId)
            .bind(mobile)
            .bind(name)
            .run();
    }
    exec("COMMIT");
}

QString ServiceDatabase::uploadedName(const QString &userId, const QString &mobile)
{
    std::lock_guard lock(m_mutex);
    Statement st(m_db, "SELECT name FROM uploaded_contacts WHERE userid = ? AND mobile = ?");
    st.bind(userId).bind(mobile);
    // An unknown contact gives an empty, non-null text, so it looks the same as one stored with an
    // empty name.
    return st.step() ? st.text(0) : QString(QLatin1String(""));
}

int ServiceDatabase::uploadedContactCount(const QString &userId)
{
    std::lock_guard lock(m_mutex);
    Statement st(m_db, "SELECT COUNT(*) FROM uploaded_contacts WHERE userid = ?");
    st.bind(userId);
    return st.step() ? st.integer(0) : 0;
}

// To replace a user's contacts rather than merge, call this before storeUploadedContacts; the two
// commit separately, so a reader in between finds none.
void ServiceDatabase::deleteUploadedContacts(const QString &userId)
{
    std::lock_guard lock(m_mutex);
    Statement(m_db, "DELETE FROM uploaded_contacts WHERE userid = ?").bind(userId).run();
}
