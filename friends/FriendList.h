#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "friends/FriendBL.h"
#include "models/FriendInfo.h"
#include "platform/Hooks.h"

class ContactInfo;

// What the roster needs of the in-memory address book, which is built after it; app/ installs it. With
// none installed the roster sees a loaded, empty book in which no birthday is near.
struct RosterAddressBook : HookTable<RosterAddressBook>
{
    // The app calls the members on any thread (the roster's workers, the fetch threads, the screens'
    // lookups on the GUI thread); reloadContactsTable only on the GUI thread.

    // True while the book is still loading (the roster's marking waits for it).
    Hook<bool()> isLoading { this, "isLoading" };
    // A snapshot of every person of the book.
    Hook<QList<std::shared_ptr<ContactInfo>>()> allContacts { this, "allContacts" };
    // The person of the book holding exactly this number, or nullptr.
    Hook<std::shared_ptr<ContactInfo>(const QString &number)> contactByNumber { this, "contactByNumber" };
    // The contacts tab shows the new friend marks.
    Hook<void()> reloadContactsTable { this, "reloadContactsTable" };
    // A "yyyy-MM-dd" or "MM-dd" text that falls on today, or on one of the next five days.
    Hook<bool(const QString &birthday)> isBirthdayToday { this, "isBirthdayToday" };
    Hook<bool(const QString &birthday)> isBirthdaySoon { this, "isBirthdaySoon" };
};

// The signed-in user's friends, one list for the whole process: loaded from the friend tables at login,
// fetched from the service, linked to the address-book persons that hold their numbers. Every lookup is
// a hash lookup under the roster lock; walkers get copies. Nothing here ever waits on the GUI thread:
// waits for the address book or for a complete roster run on the roster's own workers, bounded.
class FriendList : public QObject
{
public:
    static FriendList *sharedInstance();

    // How long a worker waits for the address book or a complete roster before going on without it.
    static constexpr int kAddressBookWaitMs = 30000;
    static constexpr int kCompleteWaitMs = 30000;

    void loadRosterWhenInit();
    // Queues a fetch; the fetch waits (on its worker) for the address book first.
    void getAllRostersAgainFromServer();
    // The whole fetch on the calling thread (a background thread).
    void getAllRostersAgainFromServerByPullDown();
    // The lists' pull-down: the fetch above on a global queue, then on the GUI thread the time of this
    // update stored ("lastmodified") and the list's own follow-up, skipped when the list is gone.
    static void fetchByPullDown(QObject *list, std::function<void()> thenOnMain);
    void markUserAsVip();

    void addOrUpdatePartFriendInfo(const FriendInfoPtr &info);
    void asynchronizedFriendRelationByFriendsArray(const QList<FriendInfoPtr> &friends);
    void asynchronizedFriendRelationByContatInfo(const std::shared_ptr<ContactInfo> &contact);

    bool getFriendComplete() const { return m_friendLoadAllDone.load(); }
    // Waits, bounded, for a complete roster; false when it did not come. Never on the GUI thread.
    bool waitForComplete(int timeoutMs) const;
    void setFriendComplete(bool complete);

    bool getFriendExistsByPhoneNum(const QString &phoneNum) const;
    FriendInfoPtr getFriendByPhoneNum(const QString &phoneNum) const;
    FriendInfoPtr getFriendByVoxLinId(const QString &voxlinId) const;
    void deleteFriendInfoByvxId(const QString &voxlinId);
    int count() const;

    QList<FriendInfoPtr> allFriendListArray() const;
    void sortAllFriendListArray();
    // Names the friends as every friend list and picker shows them (the book's name for the number
    // where the user gave one, FriendContactMapObj::applyShowName) and orders them by that name,
    // descending: the lists put each friend first in its section, so they read in name order.
    static void nameAndOrder(QList<FriendInfoPtr> &friends);
    QList<FriendInfoPtr> allNewFriendsListArrray() const;
    void updateAllNewFriends2Read();
    QList<FriendInfoPtr> allBirthdayFriendListArray() const;
    QList<FriendInfoPtr> allTodayBirthdayFriendListArray();
    // Off the GUI thread waits (bounded) for a complete roster; on it answers from what is there.
    QList<FriendInfoPtr> allFriendListOnlineArray() const;

    void clearFriendWhenLogout();

    // Friends from the reply of the friend list or of a contact upload: each element that is an object
    // holding "mobile" and "userid", numbers deciphered; the display name set by the short rule. The new
    // mark is the caller's.
    static QList<FriendInfoPtr> friendsFromReplyList(
        const QVariantList &list, bool withBirthday, bool withOnline);
    // The reply's "list" when the reply is a JSON object whose "errno" is 0; nothing otherwise.
    static std::optional<QVariantList> successfulReplyList(const QString &reply);
    // The birthday text the birthday lists use for this friend; null when it has none.
    static QString birthdayTextOf(const FriendInfoPtr &info);

    // Waits, bounded, for the fetches, marking passes and linking batches queued so far.
    bool waitForQueues(int timeoutMs);
    // Empties the roster, its caches and the installed address book, after the queued work ends.
    static void resetForTesting();
    // At exit: drops what is still waiting and gives the running work a bounded time; false when some
    // of it still runs after that time.
    bool shutdown(int timeoutMs);

private:
    FriendList();

    void fetchBody();
    void markBody();
    void linkBatch(const QList<FriendInfoPtr> &friends);
    // The roster friends, in roster order, for which the test answers true.
    QList<FriendInfoPtr> friendsWhere(bool (FriendInfo::*test)() const) const;
    // Inserts into the maps under each non-empty key; the caller holds the roster lock.
    void enterLocked(const FriendInfoPtr &info);
    bool waitForAddressBook(int timeoutMs) const;
    static QList<std::shared_ptr<ContactInfo>> contactsSnapshot();

    mutable QMutex m_lock;
    QList<FriendInfoPtr> m_allFriendArray;
    QHash<QString, FriendInfoPtr> m_voxlinId2InfoMap;
    QHash<QString, FriendInfoPtr> m_phone2InfoMap;
    std::atomic<bool> m_friendLoadAllDone { false };
    // Counts log-outs, so a fetch that began before one drops what it brought.
    std::atomic<quint64> m_session { 0 };
    QMutex m_birthdayLock;
    QList<FriendInfoPtr> m_birthdayArray;
    QString m_preDay;
    FriendBL m_friendBL;
    QThreadPool m_friendOperationQueue;
    QThreadPool m_markFriendOperationQueue;
    QThreadPool m_friendQueue;
};
