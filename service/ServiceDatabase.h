#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

#include "service/GrowUpRanks.h"

struct sqlite3;

// The service's state in SQLite: accounts with their login digest and current token, verification
// codes, and what users sent. Every statement binds its values. Safe to use from the listener threads.
class ServiceDatabase
{
public:
    struct User
    {
        QString userId;
        QString mobile;
        QString country;
        QString loginDigest;
        QString token;
        int allowed = 1;
        int allUpload = 0;
    };

    ServiceDatabase() = default;
    ~ServiceDatabase();
    ServiceDatabase(const ServiceDatabase &) = delete;
    ServiceDatabase &operator=(const ServiceDatabase &) = delete;

    // Opens (creating) the database file; ":memory:" keeps it in memory. Seeds the demo accounts.
    bool open(const QString &path);

    std::optional<User> userByMobile(const QString &mobile);
    std::optional<User> userById(const QString &userId);
    // A new random token for the user; earlier tokens stop working.
    QString issueToken(const QString &userId);
    // Every token stops working (a test's "token expired").
    void expireTokens();
    std::optional<User> createUser(const QString &mobile, const QString &country, const QString &password,
                                   int allowed);
    bool setPassword(const QString &mobile, const QString &password);
    void setAllowed(const QString &userId, int allowed);

    // A new six-digit code for the mobile number (replacing an earlier one).
    QString issueCode(const QString &mobile);
    QString lastCode(const QString &mobile);
    // True when the code matches; marks the number as verified.
    bool verifyCode(const QString &mobile, const QString &code);
    bool isVerified(const QString &mobile);

    // Friend relations: friendId is on userId's friend list.
    void addFriendRelation(const QString &userId, const QString &friendId);
    // True when the relation existed.
    bool removeFriendRelation(const QString &userId, const QString &friendId);
    QStringList friendIds(const QString &userId);

    // A user's own profile as friends see it.
    struct Profile
    {
        QString nickname;
        QString sign;
        QString birthday; // "yyyy-MM-dd" or ""
        int sex = 0; // 0 not set, 1 male, 2 female
        QString province;
        QString city;
        QString imageUrl;
        QString imageUrlLarge;
        QString email;
        QString qq;
    };
    Profile profile(const QString &userId);
    void setProfile(const QString &userId, const Profile &profile);
    // The profile fields a change names, and only those, in one step: two changes of different fields
    // that arrive together both stay.
    enum class ProfileField { Nickname, Sign, Sex, Province, City, Birthday, ImageUrl, ImageUrlLarge };
    bool changeProfile(const QString &userId, const QList<QPair<ProfileField, QString>> &fields);

    // The uploader's address book: one row per number (kept without a China prefix), a later upload of
    // the same number replacing the name. All rows of one upload are written in one transaction.
    void storeUploadedContacts(const QString &userId, const QList<QPair<QString, QString>> &mobileAndName);
    // The name the user gave the number in the address book, "" when none was uploaded.
    QString uploadedName(const QString &userId, const QString &mobile);
    int uploadedContactCount(const QString &userId);
    // Forgets the user's uploaded address book (matching switched off).
    void deleteUploadedContacts(const QString &userId);

    // Usage counters: counts add up per day and event, ids replace the earlier one.
    void storeGrowUp(const QString &userId, const QList<GrowUpEntry> &entries);
    QList<GrowUpEntry> growUpEntries(const QString &userId);
    // Every registered user's kept counters (empty for users who sent none).
    QHash<QString, QList<GrowUpEntry>> allGrowUpEntries();

    void storeMessage(const QString &userId, const QString &kind, const QString &text);
    int messageCount(const QString &kind);

    // The demo accounts: mobile numbers and passwords (printed by the service for people trying it).
    struct DemoAccount
    {
        const char *userId;
        const char *mobile;
        const char *password;
        const char *nickname; // UTF-8
    };
    static const DemoAccount kDemoAccounts[8];

private:
    bool exec(const char *sql);
    bool addProfileColumns();
    std::optional<User> selectUser(const char *sql, const QString &value);

    std::recursive_mutex m_mutex;
    sqlite3 *m_db = nullptr;
};
