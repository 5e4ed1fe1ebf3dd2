/*
 * Keeps the address book in memory as a table of shared person objects, an ordered key list, a
 * number index and a group list, all changed together under one lock. A thread reads the whole
 * book once the start is released, wakes the waiters, then runs the slower search, group and city
 * passes. Later changes re-read single persons from the store, adjust rows, index and group
 * counts, and tell the screens through hooks, notifications and one merged snapshot signal.
 * Lookups hold the lock briefly and hand out shared pointers, so a person can outlive its row.
 * Destruction first withdraws the book from other threads, then lets waiters and the load thread
 * finish.
 */
#include "contacts/ContactsList.h"

#include <QBuffer>
#include <QCache>
#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QImageReader>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QSet>
#include <QThread>

#include <algorithm>

#include "contacts/ContactHooks.h"
#include "contacts/ContactInfoReads.h"
#include "contacts/ContactRules.h"
#include "core/CommonHelpers.h"
#include "core/CurrentInstanceSlots.h"
#include "core/MyLog.h"
#include "core/UserInfoManager.h"
#include "friends/RankInfoManager.h"
#include "platform/FreedMemory.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/StartHold.h"

namespace {

// Where the contacts tab is first told to show what is there, so a large book shows quickly.
constexpr int kEarlyRebuildPosition = 200;
// How long a caller waits for the user's answer to the access request.
constexpr int kAccessAnswerWaitMs = 60000;

// The live book for readers on any thread (the shared slot table is for the GUI thread).
std::atomic<ContactsList *> g_current { nullptr };

// The plain decimal text of an id: 42 becomes "42", and toInt() gives it back. The change listener
// builds its ids the same way and compares them with keyList(), so another format here would make
// persons look deleted. Group ids go through it too, as groupDateArray holds them as text.
QString keyOf(qint32 rcdId)
{
    return QString::number(rcdId);
}

// In the application log and on the console, where whoever starts the app (or measures it) sees it.
void announce(const QString &line)
{
    MyLog::sharedInstance()->printLogMsg(line);
    qInfo().noquote() << line;
}

// The first UTF-16 unit of a name, or a null char for an empty one.
QChar firstUnit(const QString &name)
{
    return name.isEmpty() ? QChar() : name.at(0);
}

} // namespace

// Everything but the thumbnails is read and written under `lock`. A change of persons has to touch
// the table, the key list and the index within one hold of the lock, or a reader meets a key
// without its person.
struct ContactsList::State
{
    mutable QMutex lock;
    QHash<QString, ContactInfoPtr> dic;
    // The display order, with each key once; `dic` has no order of its own.
    QStringList keyList;
    QList<GroupInfo> groups;
    // Cleaned number to the record ids holding it, and the numbers each record id was entered under.
    QHash<QString, QList<qint32>> numberIndex;
    // A copy of its own, because a re-read changes the person object in place: by the time it is
    // indexed again its old numbers are gone from it, and only this list tells which entries to
    // drop.
    QHash<qint32, QStringList> indexedNumbers;
    // Display position of each key, rebuilt after a change that moved keys.
    mutable QHash<QString, qsizetype> keyPositions;
    // False after keys moved. The next positionOf() then rebuilds the whole map, so a run of moves
    // costs one rebuild.
    mutable bool keyPositionsValid = true;
    // The load and addOneContactToTheDic() only raise it; setLastContactId() may set any value.
    qint32 lastContactID = 0;
    QDateTime lastContactsModifyDate;
    // Decoded row pictures, by record id, weighed in bytes; under `thumbnailLock`, not `lock`.
    struct Thumbnail
    {
        // Holds a reference to the photo's bytes, so their buffer cannot be freed and its address
        // reused while the entry stands. The pointer comparison in rowThumbnail() rests on this.
        QByteArray source;
        int side = 0;
        QImage image;
    };
    mutable QMutex thumbnailLock;
    // The limit counts the cost given at insertion, here bytes. A 32-bit picture of 96 by 96 costs
    // 36,864, so about 113 of them fit into 4,194,304.
    mutable QCache<qint32, Thumbnail> thumbnails { 4 * 1024 * 1024 };

    // Both under `lock`.
    void unindex(qint32 rcdId)
    {
        // take() gives an empty list for an id that was not indexed, so a second call does
        // nothing.
        const QStringList numbers = indexedNumbers.take(rcdId);
        for (const QString &number : numbers) {
            auto it = numberIndex.find(number);
            if (it == numberIndex.end())
                continue;
            it->removeAll(rcdId);
            // Numbers nobody holds any more leave the index, otherwise each edited number would
            // stay as an empty entry.
            if (it->isEmpty())
                numberIndex.erase(it);
        }
    }
    void index(qint32 rcdId, const ContactInfo &contact)
    {
        // The old entries go first. A person changed from numbers A and B to B and C disappears
        // from A and stands last under B and C.
        unindex(rcdId);
        QStringList numbers = contact.numList();
        // A number entered twice for one person would otherwise list that person twice under it.
        numbers.removeDuplicates();
        for (const QString &number : numbers)
            numberIndex[number].append(rcdId);
        indexedNumbers.insert(rcdId, numbers);
    }
    void appendKey(const QString &key)
    {
        keyList.append(key);
        // An append moves no other key, so a valid map needs just the one new entry; an invalid
        // one picks the key up at its rebuild.
        if (keyPositionsValid)
            keyPositions.insert(key, keyList.size() - 1);
    }
    // Needed after each insert before the end and each removal, under the same hold of `lock`;
    // without it positionOf() answers with old places.
    void keysMoved() { keyPositionsValid = false; }
    // The first group with that id, or nullptr.
    GroupInfo *group(qint32 groupId)
    {
        // The result points into `groups`: it is good only while `lock` is held and the list
        // itself is not changed.
        for (GroupInfo &g : groups) {
            if (g.groupID == groupId)
                return &g;
        }
        return nullptr;
    }
    qsizetype positionOf(const QString &key) const
    {
        // Writes the mutable map although the method is const, so even a reader needs `lock`. A
        // key that is not in the list gives -1.
        if (!keyPositionsValid) {
            keyPositions.clear();
            keyPositions.reserve(keyList.size());
            for (qsizetype i = 0; i < keyList.size(); ++i)
                keyPositions.insert(keyList.at(i), i);
            keyPositionsValid = true;
        }
        return keyPositions.value(key, -1);
    }
    // The persons holding the number, later display positions first.
    QList<ContactInfoPtr> holdersLastFirst(const QString &number) const
    {
        // Holders at positions 3, 10 and 7 come back as 10, 7, 3. An id whose person or place is
        // missing is passed over.
        QList<std::pair<qsizetype, ContactInfoPtr>> found;
        for (qint32 id : numberIndex.value(number)) {
            const QString key = keyOf(id);
            const qsizetype position = positionOf(key);
            const ContactInfoPtr contact = dic.value(key);
            if (position >= 0 && contact)
                found.append({ position, contact });
        }
        std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QList<ContactInfoPtr> holders;
        for (const auto &entry : found)
            holders.append(entry.second);
        return holders;
    }
};

ContactsList::ContactsList(std::shared_ptr<platform::AddressBookStore> book, QObject *parent)
    : QObject(parent)
    , m_book(std::move(book))
    , m_state(std::make_unique<State>())
{
    CurrentInstanceSlots::set(CurrentInstanceSlots::Slot::ContactsList, this);
    // From here other threads find the book while it is still empty. Whoever needs the persons
    // calls waitForLoadAllDone() first.
    g_current = this;
    // Read once the app's start has shown its window: on two cores the read slowed the start's own work.
    platform::starthold::afterRelease([self = QPointer<ContactsList>(this)] {
        // The release may come after the book was destroyed: the guarded pointer is null then and
        // no thread starts. Once started, the thread may use the plain pointer because the
        // destructor joins it.
        if (self)
            self->m_loadThread = std::thread([list = self.data()] { list->threadLoadAB(); });
    });
}

ContactsList::~ContactsList()
{
    CurrentInstanceSlots::clear(CurrentInstanceSlots::Slot::ContactsList, this);
    {
        // Waits for the readers on other threads that hold the book now; later ones find none.
        std::unique_lock hold(currentLock());
        // A local copy, since a failed exchange writes the value it found into it. The exchange
        // fails when a newer book has already taken the place, and that one then stays published.
        ContactsList *self = this;
        g_current.compare_exchange_strong(self, nullptr);
    }
    {
        std::lock_guard lock(m_loadMutex);
        // Set under the mutex, so a waiter that has just tested the flag cannot miss the wake-up
        // that follows and sleep out its time slice.
        m_stopping = true;
    }
    m_loadChanged.notify_all();
    // Leaving waiters still use the mutex, the condition and the counter, so these members must
    // outlive the last of them.
    while (m_waiters.load() > 0)
        QThread::msleep(1);
    // Not joinable when the start was never released. Otherwise this lasts as long as the thread's
    // current step, as m_stopping is looked at between persons and before the passes.
    if (m_loadThread.joinable())
        m_loadThread.join();
    QMutexLocker lock(&m_state->lock);
    m_state->dic.clear();
    m_state->keyList.clear();
    m_state->groups.clear();
}

ContactsList *ContactsList::current()
{
    // The pointer alone does not keep the book alive. A reader that may overlap its destruction
    // holds currentLock() shared for as long as it uses the pointer, since the destructor takes
    // that lock exclusively.
    return g_current.load();
}

std::shared_mutex &ContactsList::currentLock()
{
    static std::shared_mutex lock;
    return lock;
}

// --- Life and load -------------------------------------------------------------------------------

bool ContactsList::waitForLoadAllDone(int timeoutMs) const
{
    // Counted, so that the destructor lets every waiter leave before the book goes.
    ++m_waiters;
    // A negative timeout gives a deadline that never expires.
    QDeadlineTimer deadline(timeoutMs);
    {
        std::unique_lock lock(m_loadMutex);
        // The process's shutdown has no wake-up of its own: it is looked at every 200 ms.
        while (!m_loadAllDone && !m_stopping && !deadline.hasExpired() && !platform::isShuttingDown()) {
            const qint64 left = deadline.remainingTime(); // -1: no deadline
            // Sleeps in slices of at most 200 ms: with 450 ms left they are 200, 200 and 50.
            m_loadChanged.wait_for(lock, std::chrono::milliseconds(left < 0 ? 200 : std::min<qint64>(200, left)));
        }
    }
    // True means the load has ended, not that there are persons: a refused or empty book counts as
    // loaded too. False means the time ran out, the book is going or the process is ending.
    const bool done = m_loadAllDone.load();
    --m_waiters;
    return done;
}

// Gives the store when access is granted, else nullptr. The pointer is borrowed, as m_book keeps
// the ownership. While the user has not decided, the call can block for up to 60 seconds, so it
// must not be made with the state lock held: each lookup would wait as long.
platform::AddressBookStore *ContactsList::openAddressBook()
{
    if (!m_book)
        return nullptr;
    using Access = platform::AddressBookStore::Access;
    Access access = m_book->authorizationStatus();
    if (access == Access::NotDetermined) {
        // Shared with the callback, because the answer may arrive after the wait gave up and this
        // call returned; it then still has somewhere to write.
        auto answered = std::make_shared<QSemaphore>();
        auto granted = std::make_shared<std::atomic<bool>>(false);
        m_book->requestAccess([answered, granted](bool yes) {
            granted->store(yes);
            answered->release();
        });
        // Bounded: an answer that never comes counts as a refusal rather than holding the thread.
        access = answered->tryAcquire(1, kAccessAnswerWaitMs) && granted->load() ? Access::Authorized
                                                                                 : Access::Denied;
    }
    if (access != Access::Authorized)
        return nullptr;
    RankInfoManager::sharedInstance()->addEventLoadContacts(0);
    return m_book.get();
}

// Waiters are released once the persons are in but before the search, group and city passes. A
// caller coming back from waitForLoadAllDone() can therefore still meet persons without groups or
// cities.
void ContactsList::threadLoadAB()
{
    QElapsedTimer took;
    took.start();
    loadAllAddressBook();
    // Set also after a refusal or an empty book: waiters must not wait for ever.
    {
        std::lock_guard lock(m_loadMutex);
        m_loadAllDone = true;
    }
    m_loadChanged.notify_all();
    announceSnapshot();
    // The dial screen's history names its numbers from the book: it reloads once, now.
    if (!m_stopping)
        ContactHooks::instance().dialUpdateCallRecord();
    announce(QStringLiteral("address book loaded: %1 persons in %2 ms").arg(count()).arg(took.elapsed()));
    threadLoadT9AndGroupInfo();
    // The read, the parse and the index builds freed far more than the book keeps.
    platform::releaseFreedMemory();
    if (!m_stopping)
        announce(QStringLiteral("address book passes done"));
}

void ContactsList::loadAllAddressBook()
{
    platform::AddressBookStore *book = openAddressBook();
    if (!book)
        return;
    // Already in the user's name order.
    const QList<platform::AddressBookPerson> people = book->allPeople();
    // Leaves before the markers are written, so an empty book does not count as the first load.
    if (people.isEmpty())
        return;

    auto *settings = UserInfoManager::sharedInstance();
    // Starts from the stored marker, so the date kept at the end is never older than it.
    QDateTime newest = settings->lastContactMaxModifyDate();
    qsizetype position = 0;
    for (const platform::AddressBookPerson &person : people) {
        if (m_stopping)
            return;
        if (!newest.isValid() || newest < person.modificationDate)
            newest = person.modificationDate;
        // Each person is read before the lock is taken, and the lock is taken per person. Lookups
        // get in between and see a growing book.
        auto contact = std::make_shared<ContactInfo>();
        contact->setRcdId(person.recordId);
        readBasicContactInfo(*contact, person, false);
        {
            QMutexLocker lock(&m_state->lock);
            const QString key = keyOf(person.recordId);
            // A change handled during the load may have brought this person in already. Its key
            // then keeps its place, while the table gets the object just read; pointers handed out
            // earlier keep the former one.
            if (!m_state->dic.contains(key))
                m_state->appendKey(key);
            m_state->dic.insert(key, contact);
            m_state->index(person.recordId, *contact);
            m_state->lastContactID = std::max(m_state->lastContactID, person.recordId);
        }
        // Tested after the insert, so it fires with 201 persons in the table; a book of 200 or
        // fewer gets no early rebuild.
        if (position == kEarlyRebuildPosition)
            ContactHooks::instance().contactsBuildTableContents(true);
        ++position;
    }
    // Reached only by a complete run. A load that was stopped leaves through the loop, and so
    // writes neither this date nor the markers below.
    setLastContactsModifyDate(newest);

    // The markers say what the server already has. Resetting them here would count persons added or
    // changed while the app was closed as uploaded, so they never went up: only a first load, with no
    // markers yet, writes them.
    if (!settings->defaultsValue(QStringLiteral("systemContactsCount")).isValid())
        settings->setSystemContactsCount(int(people.size()));
    if (!settings->defaultsValue(QStringLiteral("lastContactMaxModifyDate")).isValid())
        settings->setLastContactMaxModifyDate(newest);
    if (!settings->defaultsValue(QStringLiteral("UpLoadmaxRecId")).isValid())
        settings->saveUpLoadMaxRecId(lastContactID());
}

void ContactsList::threadLoadT9AndGroupInfo()
{
    if (m_stopping)
        return;
    ContactHooks::instance().t9InitSearchData();
    loadAllGroupInfo();
    loadContactCity();
}

void ContactsList::loadContactCity()
{
    const QList<ContactInfoPtr> contacts = allContacts();
    for (const ContactInfoPtr &contact : contacts) {
        if (m_stopping)
            return;
        // Both lists stay parallel to the numbers: entry i belongs to number i, which
        // getHomeWithNumber() relies on.
        QStringList homes, cities;
        for (const QString &number : contact->numList()) {
            QString home = contact_home_location(number);
            // A number without a known place gets a fixed text, so no slot stays empty and
            // getHomeWithNumber() finds an answer in it.
            if (home.isEmpty())
                home = QStringLiteral("本地号码");
            cities.append(numHomeToCity(home));
            homes.append(home);
        }
        // Both lists are replaced whole, so running the pass again does not pile up entries.
        contact->update([&](ContactInfo::Fields &f) {
            f.numHome = homes;
            f.numCity = cities;
        });
    }
    // Not reached when the pass was stopped midway.
    m_loadAllCity = true;
}

void ContactsList::loadAllGroupInfo()
{
    platform::AddressBookStore *book = openAddressBook();
    if (!book)
        return;
    const QList<platform::AddressBookGroup> groups = book->allGroups();
    {
        QMutexLocker lock(&m_state->lock);
        for (const platform::AddressBookGroup &group : groups) {
            // A group already listed keeps its name and count; reloadAllGroupInfo() is the pass
            // that refreshes them.
            if (!m_state->group(group.recordId))
                m_state->groups.append(groupInfoOf(group));
        }
    }
    markMembers(groups);
}

// Replaces the whole list, names and counts included, with what the store holds now. Without a
// book or access the fresh list is empty and is swapped in all the same.
void ContactsList::reloadAllGroupInfo()
{
    platform::AddressBookStore *book = openAddressBook();
    const QList<platform::AddressBookGroup> groups
        = book ? book->allGroups() : QList<platform::AddressBookGroup>();
    // Made beside the list and swapped in: the title menu asking meanwhile (the pass runs on a worker
    // after an edit) sees the groups of before or of after, never none.
    QList<GroupInfo> fresh;
    for (const platform::AddressBookGroup &group : groups)
        fresh.append(groupInfoOf(group));
    {
        QMutexLocker lock(&m_state->lock);
        m_state->groups = fresh;
    }
    markMembers(groups);
}

GroupInfo ContactsList::groupInfoOf(const platform::AddressBookGroup &group)
{
    GroupInfo info;
    info.groupID = group.recordId;
    info.groupName = group.name;
    // The store's own member count, whether or not each member is in the in-memory book.
    info.contactCount = int(group.memberIds.size());
    return info;
}

// Only adds marks. A membership that has ended is taken out by refreshGroupsOf() or by the methods
// that change memory alone.
void ContactsList::markMembers(const QList<platform::AddressBookGroup> &groups)
{
    for (const platform::AddressBookGroup &group : groups) {
        // The members are collected under the lock and marked after its release, so lookups do not
        // wait for the marking of a large group.
        QList<ContactInfoPtr> members;
        {
            QMutexLocker lock(&m_state->lock);
            for (int member : group.memberIds) {
                if (const ContactInfoPtr contact = m_state->dic.value(keyOf(member)))
                    members.append(contact);
            }
        }
        const QString groupText = keyOf(group.recordId);
        for (const ContactInfoPtr &contact : members) {
            contact->update([&](ContactInfo::Fields &f) {
                // The pass can meet a person it has marked before; the check keeps each group id
                // once.
                if (!f.groupDateArray.contains(groupText))
                    f.groupDateArray.append(groupText);
            });
        }
    }
}

// --- Lookups -------------------------------------------------------------------------------------

ContactInfoPtr ContactsList::getContactInfoByNumber(const QString &number) const
{
    // Looks the number up as given, without cleaning it, so it must already have the form the
    // index uses. With several holders the one indexed earliest wins, whatever its display
    // position; a re-read moves a person to the end of that order.
    QMutexLocker lock(&m_state->lock);
    for (qint32 id : m_state->numberIndex.value(number)) {
        if (const ContactInfoPtr contact = m_state->dic.value(keyOf(id)))
            return contact;
    }
    return nullptr;
}

QString ContactsList::getNameByPhoneNumber(const QString &number) const
{
    if (number.isNull())
        return number;
    const QString cleaned = clean_phone_number(number);
    // Gathered under the lock and judged after its release: the nickname hook runs foreign code,
    // which could not ask this list anything while the non-recursive lock is held.
    QList<ContactInfoPtr> holders;
    {
        QMutexLocker lock(&m_state->lock);
        holders = m_state->holdersLastFirst(cleaned);
    }
    for (const ContactInfoPtr &contact : holders) {
        const ContactInfo::Fields f = contact->snapshot();
        // A name the user set comes first, then the friend's nickname, the company and the remark;
        // a person with none of them gives way to the next holder. A person marked as named by the
        // user but with an empty name is skipped altogether, even with a company filled in.
        if (f.userHaveSetUserName) {
            if (!f.name.isEmpty())
                return f.name;
            continue;
        }
        const QString friendName = ContactHooks::instance().friendNicknameByNumber(cleaned);
        if (!friendName.isEmpty())
            return friendName;
        if (!f.company.isEmpty())
            return f.company;
        if (!f.remark.isEmpty())
            return f.remark;
    }
    // The number as the caller passed it, not the cleaned form.
    return number;
}

bool ContactsList::isInAddressBookByNumber(const QString &number) const
{
    const QString cleaned = clean_phone_number(number);
    QMutexLocker lock(&m_state->lock);
    return !m_state->holdersLastFirst(cleaned).isEmpty();
}

ContactInfoPtr ContactsList::getContactInfoByRcdId(qint32 rcdId) const
{
    QMutexLocker lock(&m_state->lock);
    return m_state->dic.value(keyOf(rcdId));
}

ContactInfoPtr ContactsList::getAt(qsizetype index) const
{
    QMutexLocker lock(&m_state->lock);
    // Tested under the same lock as the read: the list may have shrunk since the caller asked for
    // count().
    if (index < 0 || index >= m_state->keyList.size())
        return nullptr;
    return m_state->dic.value(m_state->keyList.at(index));
}

int ContactsList::count() const
{
    QMutexLocker lock(&m_state->lock);
    return int(m_state->dic.size());
}

QString ContactsList::getHomeWithNumber(const QString &number, qint32 rcdId)
{
    const ContactInfoPtr contact = getContactInfoByRcdId(rcdId);
    if (!contact)
        return contact_home_location(number);
    const ContactInfo::Fields f = contact->snapshot();
    for (qsizetype i = 0; i < f.numList.size(); ++i) {
        // The places may be fewer than the numbers, as before the city pass has reached this
        // person, hence the second bound.
        if (f.numList.at(i) == number && i < f.numHome.size() && !f.numHome.at(i).isEmpty())
            return f.numHome.at(i);
    }
    const QString home = contact_home_location(number);
    contact->update([&](ContactInfo::Fields &fields) { fields.numHome.append(home); });
    return home;
}

bool ContactsList::isCity(const QString &city) const
{
    // Walks the persons' stored cities, so the answer is complete only after the city pass.
    const QList<ContactInfoPtr> contacts = allContacts();
    return std::any_of(contacts.cbegin(), contacts.cend(),
        [&](const ContactInfoPtr &contact) { return contact->numCity().contains(city); });
}

QImage ContactsList::getBigImageByContactInfo(const ContactInfoPtr &contact)
{
    if (!contact)
        return {};
    platform::AddressBookStore *book = openAddressBook();
    return getThumbnailImageByRecordId(contact->rcdId(), book);
}

QImage ContactsList::getBigImageByNum(const QString &number)
{
    return getBigImageByContactInfo(getContactInfoByNumber(number));
}

// Reads the person from the store again and decodes the picture at its full size, past the cache
// that rowThumbnail() keeps.
QImage ContactsList::getThumbnailImageByRecordId(qint32 rcdId, const platform::AddressBookStore *book) const
{
    if (!book)
        return {};
    const auto person = book->personWithId(rcdId);
    if (!person || person->imageData.isEmpty())
        return {};
    return QImage::fromData(person->imageData);
}

namespace {

// Decodes at the size shown: a JPEG is scaled while it is read, so a large photo never exists whole in
// memory. Cut to a square from its middle.
QImage decodeSquare(const QByteArray &bytes, int side)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks for the size without decoding the pixels. A format that cannot tell gives an invalid
    // size; the picture is then read whole and scaled afterwards.
    const QSize size = reader.size();
    // For a side of 96, a 4000 by 3000 photo is read as 128 by 96: the shorter edge fits and the
    // longer one hangs over. The cut at the end then starts at (128 - 96) / 2 = 16.
    if (size.isValid() && (size.width() > side || size.height() > side))
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    if (image.isNull())
        return image;
    // A picture scaled by the reader has one edge at the wanted length and is not scaled twice. A
    // small one is enlarged here: 40 by 30 becomes 128 by 96.
    if (image.width() != side && image.height() != side)
        image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
}

} // namespace

QImage ContactsList::rowThumbnail(qint32 rcdId, int side) const
{
    const ContactInfoPtr contact = getContactInfoByRcdId(rcdId);
    const QByteArray bytes = contact ? contact->photoData() : QByteArray();
    if (bytes.isEmpty() || side <= 0)
        return {};
    {
        QMutexLocker lock(&m_state->thumbnailLock);
        // The same picture when the bytes are the same buffer: a re-read that kept the photo shares it.
        const State::Thumbnail *kept = m_state->thumbnails.object(rcdId);
        if (kept && kept->side == side && kept->source.constData() == bytes.constData())
            return kept->image;
    }
    // Decoded without a lock, so other rows are served meanwhile. Two threads may decode the same
    // picture; the later insert replaces the earlier entry.
    const QImage image = decodeSquare(bytes, side);
    QMutexLocker lock(&m_state->thumbnailLock);
    auto *kept = new State::Thumbnail { bytes, side, image };
    // The cache owns the entry from here and may delete it at once when it exceeds the limit, so
    // the local image is returned and not the entry's. An undecodable photo is kept as a null
    // image at cost 1, which spares decoding it again for each drawing.
    m_state->thumbnails.insert(rcdId, kept, qMax<qsizetype>(1, image.sizeInBytes()));
    return image;
}

// The copy does not follow later inserts and removals, but its persons are the same shared
// objects, so edits to them show through.
QHash<QString, ContactInfoPtr> ContactsList::contactsDic() const
{
    QMutexLocker lock(&m_state->lock);
    return m_state->dic;
}

QStringList ContactsList::keyList() const
{
    QMutexLocker lock(&m_state->lock);
    return m_state->keyList;
}

QList<GroupInfo> ContactsList::groupKeyList() const
{
    QMutexLocker lock(&m_state->lock);
    return m_state->groups;
}

// In display order. Callers walk this copy without the lock, so the list may change under a long
// pass such as the city one.
QList<ContactInfoPtr> ContactsList::allContacts() const
{
    QMutexLocker lock(&m_state->lock);
    QList<ContactInfoPtr> contacts;
    contacts.reserve(m_state->keyList.size());
    for (const QString &key : std::as_const(m_state->keyList)) {
        if (const ContactInfoPtr contact = m_state->dic.value(key))
            contacts.append(contact);
    }
    return contacts;
}

// --- Reads of one person -------------------------------------------------------------------------

bool ContactsList::getBasicContactInfo(
    ContactInfo &contact, const platform::AddressBookStore &book, bool shouldSearchFriend) const
{
    return readBasicContactInfo(contact, book, shouldSearchFriend);
}

void ContactsList::getDetailContactInfo(const ContactInfoPtr &contact)
{
    if (!contact)
        return;
    platform::AddressBookStore *book = openAddressBook();
    // After a failed read the index stays as it was.
    if (!book || !readDetailContactInfo(*contact, *book))
        return;
    QMutexLocker lock(&m_state->lock);
    // The person may be one of ours: its numbers were just re-read.
    if (m_state->dic.value(keyOf(contact->rcdId())) == contact)
        m_state->index(contact->rcdId(), *contact);
}

QString ContactsList::numHomeToCity(const QString &home, const QString &)
{
    // The leading :: picks the free function, which this member's name would otherwise hide.
    return ::numHomeToCity(home);
}

// --- Changes of persons --------------------------------------------------------------------------

void ContactsList::addOneContactToTheDic(qint32 rcdId)
{
    platform::AddressBookStore *book = openAddressBook();
    if (!book)
        return;
    auto contact = std::make_shared<ContactInfo>();
    contact->setRcdId(rcdId);
    if (!readBasicContactInfo(*contact, *book, true))
        return;
    {
        QMutexLocker lock(&m_state->lock);
        const QString key = keyOf(rcdId);
        // Taken in again (the editor may save twice): its groups were counted the first time.
        if (const ContactInfoPtr before = m_state->dic.value(key))
            contact->setGroupDateArray(before->groupDateArray());
        // Taken out first, so a second save moves the row instead of listing the person twice.
        m_state->keyList.removeOne(key);
        const QChar first = firstUnit(contact->name());
        qsizetype at = 0;
        // The row goes in front of the first person whose name starts with the same unit, and to
        // the top when there is none or the name is empty. Into Adam, Bob, Ben a new Bill goes at
        // position 1, before Bob, and a new Carl at 0.
        if (!first.isNull()) {
            for (qsizetype i = 0; i < m_state->keyList.size(); ++i) {
                const ContactInfoPtr other = m_state->dic.value(m_state->keyList.at(i));
                if (other && firstUnit(other->name()) == first) {
                    at = i;
                    break;
                }
            }
        }
        m_state->keyList.insert(at, key);
        m_state->keysMoved();
        m_state->dic.insert(key, contact);
        m_state->index(rcdId, *contact);
        m_state->lastContactID = std::max(m_state->lastContactID, rcdId);
    }
    // Has to follow the insert, as it moves counts only for the object the table holds. With the
    // group list carried over above, a second save finds no difference and counts nothing twice.
    refreshGroupsOf(contact, *book);
    ContactHooks::instance().linkContactToRoster(contact);
    ContactHooks::instance().contactsBuildTableContents(true);
    ContactHooks::instance().dialUpdateCallRecord();
    announceSnapshot();
}

void ContactsList::addOrUpdateContactArraysToTheDic(const QVariantList &rcdIds)
{
    // Unlike openAddressBook() this neither asks the user nor waits: without access already
    // granted the call does nothing.
    platform::AddressBookStore *book = m_book.get();
    if (!book || book->authorizationStatus() != platform::AddressBookStore::Access::Authorized)
        return;
    for (const QVariant &value : rcdIds) {
        bool ok = false;
        const qint32 rcdId = value.toString().toInt(&ok);
        if (!ok)
            continue;
        const QString key = keyOf(rcdId);
        // A known person's object is filled again in place, so whoever holds the pointer sees the
        // new data and the row does not move.
        ContactInfoPtr contact = getContactInfoByRcdId(rcdId);
        const bool isNew = !contact;
        if (isNew) {
            contact = std::make_shared<ContactInfo>();
            contact->setRcdId(rcdId);
        }
        // A person gone again before it was read is not brought in as an empty row.
        if (!readBasicContactInfo(*contact, *book, true))
            continue;
        {
            QMutexLocker lock(&m_state->lock);
            // Asked again under the lock, because the load may have brought the same person in
            // since the first look; the object already in the table then stays.
            if (isNew && !m_state->dic.contains(key)) {
                m_state->keyList.prepend(key);
                m_state->keysMoved();
                m_state->dic.insert(key, contact);
            }
            m_state->index(rcdId, *contact);
        }
        // Another program may have moved the person between groups (its categories).
        refreshGroupsOf(contact, *book);
        ContactHooks::instance().linkContactToRoster(contact);
        ContactHooks::instance().t9ModifyOneSearchItem(rcdId);
    }
    // The screens are told once for the whole batch, after its last person.
    platform::dispatch_main_async([] { ContactHooks::instance().dialRerunKeypadSearch(); });
    ContactHooks::instance().contactsBuildTableContents(true);
    ContactHooks::instance().dialUpdateCallRecord();
    announceSnapshot();
}

void ContactsList::modifyOneContact(qint32 rcdId, QWidget *)
{
    ContactInfoPtr contact = getContactInfoByRcdId(rcdId);
    if (!contact) {
        // Not loaded yet (the load still runs): the re-read brings it in.
        addOrUpdateContactArraysToTheDic({ rcdId });
        contact = getContactInfoByRcdId(rcdId);
        if (!contact)
            return;
    }
    // Fills the shared object in place and indexes its numbers anew, so the notification below
    // carries the same object the table holds.
    getDetailContactInfo(contact);
    // The editor saves the groups the person was put in or taken out of.
    if (platform::AddressBookStore *book = openAddressBook())
        refreshGroupsOf(contact, *book);
    ContactHooks::instance().linkContactToRoster(contact);
    ContactHooks::instance().contactsBuildTableContents(true);
    // The person's detail redraws on the GUI thread; the re-read may have run on the book's write queue.
    platform::dispatch_main_async(m_self, [contact] {
        platform::NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("nfEditContact"), QVariant::fromValue(contact));
    });
    ContactHooks::instance().dialUpdateCallRecord();
    announceSnapshot();
}

// Changes memory only and leaves the store alone. Search entries and screens are the caller's
// part, as deleteContactsAction() shows. An id that is not in the table is accepted and changes no
// count.
void ContactsList::deleteOneContact(qint32 rcdId)
{
    {
        QMutexLocker lock(&m_state->lock);
        const QString key = keyOf(rcdId);
        // The groups it was in lose a member.
        if (const ContactInfoPtr gone = m_state->dic.take(key)) {
            for (const QString &groupId : gone->groupDateArray()) {
                if (GroupInfo *group = m_state->group(groupId.toInt()); group && group->contactCount > 0)
                    --group->contactCount;
            }
        }
        if (m_state->keyList.removeOne(key))
            m_state->keysMoved();
        // Works from the index's own copy of the numbers, so it does not need the person that was
        // just taken out.
        m_state->unindex(rcdId);
    }
    announceSnapshot();
}

void ContactsList::refreshGroupsOf(const ContactInfoPtr &contact, const platform::AddressBookStore &book)
{
    if (!contact)
        return;
    // The counts move by the difference of the two lists. From groups 1 and 2 to groups 2 and 3,
    // group 1 loses a member, group 3 gains one and group 2 stays.
    QStringList now;
    for (int id : book.groupIdsOfPerson(contact->rcdId()))
        now.append(keyOf(id));
    QStringList before;
    contact->update([&](ContactInfo::Fields &f) {
        before = f.groupDateArray;
        f.groupDateArray = now;
    });
    // Only remembered inside the block: the reload takes the lock itself and would block for ever
    // if called while it is held. It replaces the counts with the store's, so those moved here are
    // not added twice.
    bool unknownGroup = false;
    {
        QMutexLocker lock(&m_state->lock);
        // Counts follow only the persons of this book, not a caller's own copy.
        if (m_state->dic.value(keyOf(contact->rcdId())) != contact)
            return;
        for (const QString &id : std::as_const(before)) {
            GroupInfo *group = now.contains(id) ? nullptr : m_state->group(id.toInt());
            if (group && group->contactCount > 0)
                --group->contactCount;
        }
        for (const QString &id : std::as_const(now)) {
            if (before.contains(id))
                continue;
            if (GroupInfo *group = m_state->group(id.toInt()))
                ++group->contactCount;
            else
                unknownGroup = true;
        }
    }
    // A group made since the group pass (a category typed in another program): the pass again.
    if (unknownGroup)
        reloadAllGroupInfo();
}

void ContactsList::announceSnapshot()
{
    // One signal for a burst of changes (a check that removes many persons removes them one by one).
    if (m_snapshotPending.exchange(true))
        return;
    // Runs on the thread this object lives in, whichever thread made the change, and is dropped if
    // the book goes first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so a change made while its receivers run is announced by
            // a signal of its own.
            m_snapshotPending = false;
            emit snapshotInstalled();
        },
        Qt::QueuedConnection);
}

// --- Groups --------------------------------------------------------------------------------------

void ContactsList::getAllPersonsFromGroupByID(QList<ContactInfoPtr> &persons, qint32 groupID)
{
    platform::AddressBookStore *book = openAddressBook();
    if (!book)
        return;
    for (const platform::AddressBookGroup &group : book->allGroups()) {
        if (group.recordId != groupID)
            continue;
        for (int member : group.memberIds) {
            // New objects, not those of the table: changing them does not reach the list. They are
            // appended to what the caller's list already holds.
            auto contact = std::make_shared<ContactInfo>();
            contact->setRcdId(member);
            if (readBasicContactInfo(*contact, *book, true))
                persons.append(contact);
        }
        return;
    }
}

void ContactsList::addOneGroup(const QString &name)
{
    // Writes to the store only; the group list in memory learns of the new group with the next
    // reloadAllGroupInfo().
    if (platform::AddressBookStore *book = openAddressBook())
        book->addGroup(name);
}

void ContactsList::removeOneGroupByID(qint32 groupID)
{
    // The store's half of the removal; deleteOneGroupOfSelf() takes the group out of memory.
    if (platform::AddressBookStore *book = openAddressBook())
        book->removeGroup(groupID);
}

bool ContactsList::modifyGroupNameWithGroupID(const QString &name, qint32 groupID)
{
    platform::AddressBookStore *book = openAddressBook();
    // Memory follows only once the store has taken the new name, so a refused rename leaves both
    // as they were.
    if (!book || !book->renameGroup(groupID, name))
        return false;
    QMutexLocker lock(&m_state->lock);
    // A group not yet listed in memory still counts as renamed, since the store has the name.
    if (GroupInfo *group = m_state->group(groupID))
        group->groupName = name;
    return true;
}

namespace {

bool changeMembership(qint32 rcdId, qint32 groupId, platform::AddressBookStore *book, bool add)
{
    // Person and group must both exist in the store before anything is written. A missing one
    // gives false without a log line; the log tells only of a change the store itself refused.
    if (!book || !book->personWithId(rcdId))
        return false;
    const QList<platform::AddressBookGroup> groups = book->allGroups();
    const bool groupExists = std::any_of(groups.cbegin(), groups.cend(),
        [&](const platform::AddressBookGroup &g) { return g.recordId == groupId; });
    if (!groupExists)
        return false;
    const bool accepted = add ? book->addMember(groupId, rcdId) : book->removeMember(groupId, rcdId);
    if (!accepted)
        MyLog::sharedInstance()->printLogMsg(
            QStringLiteral("无法添加到群组:error=%1")
                .arg(QStringLiteral("group %1, person %2").arg(groupId).arg(rcdId)));
    return accepted;
}

} // namespace

// Changes the store only. After a true answer addOneMemberOfSelf() brings memory in line.
bool ContactsList::addOneMember(qint32 rcdId, qint32 groupId, platform::AddressBookStore *book)
{
    return changeMembership(rcdId, groupId, book, true);
}

bool ContactsList::removeOneMember(qint32 rcdId, qint32 groupId, platform::AddressBookStore *book)
{
    return changeMembership(rcdId, groupId, book, false);
}

// Memory only, and without a look at whether the person is already a member: call it once for each
// accepted change, or the id and the count are entered twice.
void ContactsList::addOneMemberOfSelf(qint32 rcdId, qint32 groupId)
{
    QMutexLocker lock(&m_state->lock);
    // The person is updated inside the list lock here. An update callback must therefore not call
    // back into the list, which would wait for a lock its own thread holds.
    if (const ContactInfoPtr contact = m_state->dic.value(keyOf(rcdId)))
        contact->update([&](ContactInfo::Fields &f) { f.groupDateArray.append(keyOf(groupId)); });
    if (GroupInfo *group = m_state->group(groupId))
        ++group->contactCount;
}

void ContactsList::removeOneMemberOfSelf(qint32 rcdId, qint32 groupId)
{
    QMutexLocker lock(&m_state->lock);
    if (const ContactInfoPtr contact = m_state->dic.value(keyOf(rcdId)))
        contact->update([&](ContactInfo::Fields &f) { f.groupDateArray.removeOne(keyOf(groupId)); });
    // The count stops at zero, as it may have been refreshed from the store between the two steps
    // of a removal.
    if (GroupInfo *group = m_state->group(groupId); group && group->contactCount > 0)
        --group->contactCount;
}

void ContactsList::deleteOneGroupOfSelf(qint32 groupId)
{
    QMutexLocker lock(&m_state->lock);
    for (qsizetype i = 0; i < m_state->groups.size(); ++i) {
        if (m_state->groups.at(i).groupID == groupId) {
            m_state->groups.removeAt(i);
            break;
        }
    }
    // Goes over each person under the lock, so lookups wait until the group is gone everywhere and
    // none of them meets a half-done removal.
    for (const ContactInfoPtr &contact : std::as_const(m_state->dic))
        contact->update([&](ContactInfo::Fields &f) { f.groupDateArray.removeOne(keyOf(groupId)); });
}

void ContactsList::InsertName(QVariantList &array, qint32 contactInfo)
{
    // Puts the value first and moves the others back by one; nothing is sorted or checked for
    // duplicates.
    array.prepend(contactInfo);
}

// --- Markers -------------------------------------------------------------------------------------

qint32 ContactsList::lastContactID() const
{
    QMutexLocker lock(&m_state->lock);
    return m_state->lastContactID;
}

void ContactsList::setLastContactId(qint32 id)
{
    QMutexLocker lock(&m_state->lock);
    // Takes the id as it is, so it can also lower the value. The change check passes the highest
    // of the stored marker and the ids it found.
    m_state->lastContactID = id;
}

QDateTime ContactsList::lastContactsModifyDate() const
{
    QMutexLocker lock(&m_state->lock);
    return m_state->lastContactsModifyDate;
}

void ContactsList::setLastContactsModifyDate(const QDateTime &date)
{
    QMutexLocker lock(&m_state->lock);
    // Memory only; the marker that survives a restart is written through UserInfoManager.
    m_state->lastContactsModifyDate = date;
}
