#pragma once

#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The usage counters behind the user's rank and growth level: per local calendar day, how often the user
// did certain things and which theme, keypad background or keytone was last used. They live in the file
// "RankWork/RankIcon" of the caches folder (the device's, whoever is signed in) and are uploaded at most
// once an hour; the service answers with the rank data. Every operation on the file holds one lock, so
// any thread may call it.
class RankInfoManager
{
public:
    enum Event {
        kEventLoadContacts = 0,
        kEventDial = 1,
        kEventLogin = 2,
        kEventContactSaved = 3,
        kEventContactDeleted = 4,
        kEventFavouriteAdded = 5,
        kEventFavouriteRemoved = 6,
        kEventThemeDownload = 7,
        kEventKeypadBackgroundDownload = 8,
        kEventKeytoneDownload = 9,
        kEventThemeApplied = 10,
        kEventKeytoneChosen = 11,
        kEventKeypadBackgroundApplied = 12,
    };

    static constexpr qint64 kDialIntervalSecs = 300;
    static constexpr qint64 kLoginIntervalSecs = 86400;
    static constexpr qint64 kUploadIntervalSecs = 3600;

    static RankInfoManager *sharedInstance();

    // Adds 1 to today's value of the event.
    void addEventNormal(int event);
    // Today's value of the event becomes the id.
    void addEventThemeID(int event, int themeId);
    // Counted unless the last counted call is less than 300 s ago.
    void addEventDial(int event);
    // Counted unless the last counted login is less than 86,400 s ago.
    void addEventLogin(int event);
    // Counted the first time ever only.
    void addEventLoadContacts(int event);

    // Sends the counters when the last accepted upload is at least an hour old and there is something to
    // send. Answers 1 when the service accepted them ("errno" 0), else 0; the reply text goes to `out`.
    // Only the values sent are taken off the file, so events counted meanwhile wait for the next upload.
    static int uploadMyRankInfo(QString *out);

    // The rank dictionary of an upload reply, when its "rankname" and "rankmsg" are both present and not
    // empty (the More tab keeps only such replies).
    static std::optional<QVariantMap> rankInfoFromReply(const QString &reply);

    static QString counterFilePath();
    // "yyyy-MM-dd" of the local day holding the given time.
    static QString dayText(qint64 secsSinceEpoch);

private:
    RankInfoManager();

    static qint64 nowSecs();
    void initRankInfo();
    // Changes today's value of the event under the file lock; the day's entry is made when missing.
    // Counts the event unless the stored time is less than `interval` ago; then stores now.
    void addThrottled(int event, qint64 interval, const std::function<QString()> &last,
        const std::function<void(const QString &)> &store);
    void changeToday(int event, const std::function<qint64(qint64 current)> &change);
    // Takes the values of `sent` off the file: counts by what was sent, ids only when unchanged.
    void removeSent(const QVariantMap &sent);
    QVariantMap readFile() const;
    bool writeFile(const QVariantMap &counters) const;

    mutable QMutex m_fileLock;
    QMutex m_throttleLock; // a throttled event is checked and its time stored in one step
    QMutex m_uploadLock; // one upload at a time, so no value is sent twice
};
