#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "models/ContactInfo.h"
#include "platform/gui/AddressBookStore.h"

class QLabel;
class QWidget;

// The one copy of the device address book inside the application. It loads every person on a thread of
// its own and then answers every question other subsystems ask about contacts: whose number is this,
// what name to show for it, which person has this record id. It keeps the contacts tab's order, reads
// and changes the address-book groups and applies the changes the editor and the change check report.
//
// Readers run on any thread while the load thread and the change paths write: every collection is
// guarded by one lock and readers get copies taken under it (the persons themselves are shared records
// with locks of their own). Number lookups go through an index from cleaned number to record ids that
// every change of a person's numbers made through this class keeps current.
class ContactsList : public QObject
{
    Q_OBJECT
public:
    // Starts the load thread at once; publishes the book in its current-instance slot.
    explicit ContactsList(std::shared_ptr<platform::AddressBookStore> book, QObject *parent = nullptr);
    // Stops the load between two persons and waits for its thread.
    ~ContactsList() override;

    // The live book, or nullptr before it is made and after it is gone.
    static ContactsList *current();
    // The live book for a caller on another thread (the roster's workers): fn gets it, or nullptr. The
    // book is not destroyed while fn runs, and no fn sees a book whose destruction has begun. fn must
    // not wait for the GUI thread.
    template<class Fn>
    static auto withCurrent(Fn &&fn)
    {
        std::shared_lock hold(currentLock());
        return fn(current());
    }

    // --- Life and load ---------------------------------------------------------------------------
    bool isLoadAllDone() const { return m_loadAllDone.load(); }
    // Whether the system lets the app read the book; asks nobody (openAddressBook may prompt).
    bool isAccessAuthorized() const
    {
        return m_book && m_book->authorizationStatus() == platform::AddressBookStore::Access::Authorized;
    }
    bool isLoadAllCityDone() const { return m_loadAllCity.load(); }
    // Waits, up to the time given, for the full load; true when it is done, false also when the book
    // is being destroyed. Never call it on the GUI thread with a long wait.
    bool waitForLoadAllDone(int timeoutMs) const;
    // The address book when the user allows access (asking once, answer awaited), else nullptr. Counts
    // the load-contacts usage event when granted.
    platform::AddressBookStore *openAddressBook();
    // The groups of the book into memory: the first pass adds those it does not know; the reload
    // replaces the list (counts as the book has them). Any thread; they read the whole book.
    void loadAllGroupInfo();
    void reloadAllGroupInfo();

    // --- Lookups (any thread) --------------------------------------------------------------------
    // The first person holding exactly this text as a number (no cleaning), else nullptr.
    ContactInfoPtr getContactInfoByNumber(const QString &number) const;
    // The name to show for a number (cleaned first): the later person in display order wins; a nameless
    // person answers the roster's nickname for it, its organisation or its note. The argument unchanged
    // when nobody answers.
    QString getNameByPhoneNumber(const QString &number) const;
    bool isInAddressBookByNumber(const QString &number) const;
    ContactInfoPtr getContactInfoByRcdId(qint32 rcdId) const;
    // The person at that display position, nullptr past the end.
    ContactInfoPtr getAt(qsizetype index) const;
    int count() const;
    QString getHomeWithNumber(const QString &number, qint32 rcdId);
    // True when some person has a number whose city is exactly this text.
    bool isCity(const QString &city) const;
    QImage getBigImageByContactInfo(const ContactInfoPtr &contact);
    QImage getBigImageByNum(const QString &number);
    // Uses the caller's open book; opens none.
    QImage getThumbnailImageByRecordId(qint32 rcdId, const platform::AddressBookStore *book) const;
    // The person's card picture for a list row, `side` pixels square, decoded from the bytes the load
    // kept (no read of the book); null when the person has none. The pictures of the rows last shown are
    // kept, within a bound. GUI thread or any other.
    QImage rowThumbnail(qint32 rcdId, int side) const;

    // Copies of the collections, taken under the lock: record id text to person, the keys in display
    // order, the groups in the platform's order.
    QHash<QString, ContactInfoPtr> contactsDic() const;
    QStringList keyList() const;
    QList<GroupInfo> groupKeyList() const;
    // The persons in display order, one copy (what the uploads and screens walk).
    QList<ContactInfoPtr> allContacts() const;

    // --- Reads of one person ---------------------------------------------------------------------
    bool getBasicContactInfo(
        ContactInfo &contact, const platform::AddressBookStore &book, bool shouldSearchFriend) const;
    // Opens its own book; nothing happens when access is refused.
    void getDetailContactInfo(const ContactInfoPtr &contact);
    static QString numHomeToCity(const QString &home, const QString &number = QString());

    // --- Changes of persons ----------------------------------------------------------------------
    // A person created through the application: placed before the first person whose name begins
    // with the same character, else first.
    void addOneContactToTheDic(qint32 rcdId);
    // Persons found new or changed (record ids as numbers or decimal text): re-read; new ones first.
    void addOrUpdateContactArraysToTheDic(const QVariantList &rcdIds);
    // A person edited through the application: detail re-read, then "nfEditContact" with the person
    // (posted on the GUI thread). Any thread: the editor runs it on the book's write queue.
    void modifyOneContact(qint32 rcdId, QWidget *viewController = nullptr);
    void deleteOneContact(qint32 rcdId);

    // The person's group ids as the book holds them now, and the member counts of the groups it joined
    // or left; a group the list does not know yet brings the groups in again.
    void refreshGroupsOf(const ContactInfoPtr &contact, const platform::AddressBookStore &book);

    // --- Groups ----------------------------------------------------------------------------------
    // Appends one new person (basic read with friend test) per member of the group.
    void getAllPersonsFromGroupByID(QList<ContactInfoPtr> &persons, qint32 groupID);
    void addOneGroup(const QString &name);
    void removeOneGroupByID(qint32 groupID);
    bool modifyGroupNameWithGroupID(const QString &name, qint32 groupID);
    // Change membership in the caller's book (the store saves as it goes); false unless both exist and
    // the book accepts.
    bool addOneMember(qint32 rcdId, qint32 groupId, platform::AddressBookStore *book);
    bool removeOneMember(qint32 rcdId, qint32 groupId, platform::AddressBookStore *book);
    // The same changes on the in-memory model only.
    void addOneMemberOfSelf(qint32 rcdId, qint32 groupId);
    void removeOneMemberOfSelf(qint32 rcdId, qint32 groupId);
    void deleteOneGroupOfSelf(qint32 groupId);
    static void InsertName(QVariantList &array, qint32 contactInfo);

    // --- Markers ---------------------------------------------------------------------------------
    qint32 lastContactID() const;
    void setLastContactId(qint32 id);
    QDateTime lastContactsModifyDate() const;
    void setLastContactsModifyDate(const QDateTime &date);

    // --- Birthday helpers (shared by the contacts rows, the contact header, the friend lists) ------
    enum BirthdayState { BirthdayToday = 0, BirthdaySoon = 1, BirthdayNotSoon = 2 };

    // "yyyy-MM-dd" or "MM-dd": today (0), one of the next five days (1) or neither (2), on the
    // process clock. Month and day must carry two digits; normalise other forms through
    // stringToDate() and dateToString() first.
    static int isBirthday(const QString &birthday);
    // "yyyy-MM-dd" in local time; a null text for an invalid date.
    static QString dateToString(const QDateTime &date);
    // The local start of that day, also for a month or day without its leading zero; an invalid
    // date for a null text or one that is not a date of that form.
    static QDateTime stringToDate(const QString &text);
    // Alternates the two cake pictures on the view (0.3 s for the pair) until the view goes away or
    // its animation is stopped.
    static void playAnimationForSelf(QLabel *imageView);

signals:
    // The book in memory changed as a whole: the load ended, or a change check, an edit or a removal
    // was applied. Emitted on the GUI thread after the change is in place; views reload on it.
    void snapshotInstalled();

private:
    static std::shared_mutex &currentLock();
    struct State;

    // Emits snapshotInstalled on the GUI thread, from any thread.
    void announceSnapshot();

    void threadLoadAB();
    void loadAllAddressBook();
    void threadLoadT9AndGroupInfo();
    void loadContactCity();
    static GroupInfo groupInfoOf(const platform::AddressBookGroup &group);
    // Adds each group to its members' group lists.
    void markMembers(const QList<platform::AddressBookGroup> &groups);

    std::shared_ptr<platform::AddressBookStore> m_book;
    std::unique_ptr<State> m_state;
    std::atomic<bool> m_loadAllDone { false };
    std::atomic<bool> m_loadAllCity { false };
    std::atomic<bool> m_stopping { false };
    std::atomic<bool> m_snapshotPending { false };
    mutable std::atomic<int> m_waiters { 0 };
    // Wakes the waiters for the load when it ends or the book goes.
    mutable std::mutex m_loadMutex;
    mutable std::condition_variable m_loadChanged;
    std::thread m_loadThread;
    // Taken on the GUI thread, for work handed back from the book's workers.
    const QPointer<QObject> m_self { this };
};
