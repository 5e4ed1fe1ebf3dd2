/*
 * Keeps the user's friends in memory, indexed by id and by number, and links them to address book
 * persons. The roster is first filled from the database; a fetch then merges the server's reply
 * into it, stores the batch, posts notifications and queues a marking pass that makes the links.
 * m_lock guards the list and both maps, the completion flag tells waiting work that the roster is
 * settled, and the session number lets a fetch notice a logout. Lists are handed out as copies,
 * but the FriendInfo objects in them are shared.
 */
#include "friends/FriendList.h"

#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QPointer>
#include <QRunnable>
#include <QThread>
#include <QVariant>

#include <algorithm>

#include "core/CurrentInstanceSlots.h"
#include "core/StringCipher.h"
#include "core/UserInfoManager.h"
#include "core/WebApiEndpoints.h"
#include "friends/FriendContactMapObj.h"
#include "models/ContactInfo.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/TimerSource.h"

namespace {

// A waiter notices a changed flag or a shutdown up to about this many milliseconds late.
constexpr int kPollMs = 100;
constexpr int kBirthdayToday = 0;
constexpr int kBirthdaySoon = 1;
constexpr int kBirthdayNotSoon = 2;

// Texts of the reply that may be absent: a missing key stays null, a present one is its text.
QString textOf(const QVariantMap &element, const char *key)
{
    const auto it = element.constFind(QLatin1String(key));
    if (it == element.constEnd() || it->isNull())
        return QString();
    // A present value must never leave here as a null string, since callers read null as "absent";
    // an empty text or one that cannot be converted therefore becomes "" explicitly.
    QString text = it->toString();
    if (text.isNull())
        text = QString(QLatin1String(""));
    return text;
}

// A number that does not decipher is used as it came.
QString decipheredOf(const QVariantMap &element, const char *key)
{
    const QString raw = textOf(element, key);
    if (raw.isNull())
        return raw;
    // Reached with a present text only; an absent number stays null and never goes to the cipher.
    const QString plain = cipher_decrypt_string(raw);
    return plain.isNull() ? raw : plain;
}

// The keys under which a friend is filed in m_phone2InfoMap. Insertion, removal and contact
// matching all go through this list, so a further number form has to be added here to stay
// consistent. Empty forms are left out, which keeps "" from becoming a key; the same number may
// occur twice, which does no harm to a map insert.
QStringList numberKeysOf(const FriendInfoPtr &info)
{
    QStringList keys;
    if (const auto profile = info->userBaseInfo(); profile && !profile->phoneNum().isEmpty())
        keys.append(profile->phoneNum());
    if (!info->phoneNumFormat1().isEmpty())
        keys.append(info->phoneNumFormat1());
    if (!info->phoneNumFormat2().isEmpty())
        keys.append(info->phoneNumFormat2());
    return keys;
}

// Gives a null string when there is no profile, so callers can test isEmpty() for both cases.
QString phoneOf(const FriendInfoPtr &info)
{
    const auto profile = info->userBaseInfo();
    return profile ? profile->phoneNum() : QString();
}

// An unset or empty flag reads as "0"; fetchBody announces online friends only on "1".
QString onlineFlag()
{
    const QVariant flag = UserInfoManager::getOnlineFlag();
    const QString text = flag.isValid() ? flag.toString() : QString();
    return text.isEmpty() ? QStringLiteral("0") : text;
}

// The names are copied into the task because the caller's list may be gone by the time it runs;
// they are posted in list order.
void postOnMain(const QStringList &names)
{
    platform::dispatch_main_async([names] {
        for (const QString &name : names)
            platform::NotificationCenter::defaultCenter()->postNotification(name);
    });
}

// Marks the person a friend and remembers the link under the number the person holds.
void linkPerson(const std::shared_ptr<ContactInfo> &contact, const FriendInfoPtr &info, const QString &number)
{
    contact->setIsFriend(true);
    auto pair = std::make_shared<PhoneNumber2FriendInfoContactInfo>();
    pair->setContact(contact);
    pair->setFriendInfo(info);
    FriendContactMapObj::instance()->setData(pair, number);
}

// Today is tested first, so a date that also counts as soon is still classed as today.
int birthdayClass(const QString &text)
{
    const auto &book = RosterAddressBook::instance();
    if (book.isBirthdayToday(text))
        return kBirthdayToday;
    return book.isBirthdaySoon(text) ? kBirthdaySoon : kBirthdayNotSoon;
}

// The month and day as one number ("1990-03-09" gives 309), for ordering the coming birthdays.
int monthDayNumber(const QString &text)
{
    // Dropping four characters leaves "-03-09", then "0309", then 309. Text that does not reduce
    // to digits gives 0 and sorts first.
    QString rest = text.mid(4);
    rest.remove(u'-');
    return rest.toInt();
}

// Polls, bounded: the flags waited for are plain flags set by other threads, not events.
bool pollUntil(const std::function<bool()> &done, int timeoutMs)
{
    // The condition is tested before the deadline, so a timeout of 0 still succeeds when the flag
    // is already right. A negative timeout never expires and ends only by the condition or a
    // shutdown.
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired() || platform::isShuttingDown())
            return false;
        QThread::msleep(kPollMs);
    }
    return true;
}

int remaining(const QDeadlineTimer &deadline)
{
    // A deadline without end reports -1, which waitForDone takes as no limit; an expired one gives
    // 0, so the pool is checked without waiting.
    return int(std::max<qint64>(deadline.remainingTime(), deadline.isForever() ? -1 : 0));
}

// A runnable around a function, with the pool's priority given at start.
class Operation : public QRunnable
{
public:
    explicit Operation(std::function<void()> body)
        : m_body(std::move(body))
    {
        // The pool owns the operation: it deletes it after the run, or when clear() drops it from
        // the queue.
        setAutoDelete(true);
    }
    void run() override { m_body(); }

private:
    std::function<void()> m_body;
};

} // namespace

FriendList::FriendList()
{
    // With two workers, one fetch that is still waiting for the address book does not hold up the
    // next. Marking passes get a single thread, so they run one after another.
    m_friendOperationQueue.setMaxThreadCount(2);
    m_markFriendOperationQueue.setMaxThreadCount(1);
    m_friendQueue.setObjectName(QStringLiteral("com.voxlin.friendQueue"));
    CurrentInstanceSlots::set(CurrentInstanceSlots::Slot::FriendList, this);
}

FriendList *FriendList::sharedInstance()
{
    // Made once, under the runtime's own lock for function statics; lives until the process ends.
    static FriendList *roster = new FriendList;
    return roster;
}

QList<std::shared_ptr<ContactInfo>> FriendList::contactsSnapshot()
{
    return RosterAddressBook::instance().allContacts();
}

bool FriendList::waitForAddressBook(int timeoutMs) const
{
    return pollUntil([] { return !RosterAddressBook::instance().isLoading(); }, timeoutMs);
}

bool FriendList::waitForComplete(int timeoutMs) const
{
    return pollUntil([this] { return getFriendComplete(); }, timeoutMs);
}

void FriendList::setFriendComplete(bool complete)
{
    m_friendLoadAllDone.store(complete);
}

// The caller must hold m_lock. Insert replaces, so when two friends share a number, lookups by
// that number find the one entered last.
void FriendList::enterLocked(const FriendInfoPtr &info)
{
    if (!info->voxlinId().isEmpty())
        m_voxlinId2InfoMap.insert(info->voxlinId(), info);
    for (const QString &key : numberKeysOf(info))
        m_phone2InfoMap.insert(key, info);
}

void FriendList::loadRosterWhenInit()
{
    const QList<FriendInfoPtr> friends = m_friendBL.getALLFriendInfo();
    // With no stored friends the completion flag stays as it is: waiters go on waiting for the
    // first fetch, and that fetch does not mark the whole roster as new.
    if (friends.isEmpty())
        return;
    {
        // The database has been read before the lock is taken, so readers on other threads wait
        // only for the copying.
        QMutexLocker lock(&m_lock);
        m_allFriendArray = friends;
        for (const FriendInfoPtr &info : friends)
            enterLocked(info);
    }
    setFriendComplete(true);
}

void FriendList::getAllRostersAgainFromServer()
{
    // The wait for the address book runs on the fetch's worker, never on the caller's (GUI) thread.
    m_friendOperationQueue.start(new Operation([this] {
        // The result is ignored on purpose of order only: the fetch goes ahead even when the book
        // is still loading after the time limit, and the marking pass waits for the book again.
        waitForAddressBook(kAddressBookWaitMs);
        fetchBody();
    }),
        QThread::HighestPriority);
}

void FriendList::getAllRostersAgainFromServerByPullDown()
{
    // Runs the request on the calling thread and blocks it until the fetch is over, so it belongs
    // on a worker, as in fetchByPullDown.
    fetchBody();
}

void FriendList::fetchByPullDown(QObject *list, std::function<void()> thenOnMain)
{
    // If the list object is destroyed while the request runs, the guard turns null and neither the
    // time stamp nor the callback follows. A null list has the same effect from the start.
    QPointer<QObject> guard(list);
    platform::dispatch_global_async([guard, thenOnMain = std::move(thenOnMain)] {
        // Returns when the fetch is over; the roster announces new friends itself.
        sharedInstance()->getAllRostersAgainFromServerByPullDown();
        platform::dispatch_main_async([guard, thenOnMain] {
            if (!guard)
                return;
            // Set before the callback, so that the callback can already read the new time.
            UserInfoManager::sharedInstance()->setLastmodified(
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            thenOnMain();
        });
    });
}

std::optional<QVariantList> FriendList::successfulReplyList(const QString &reply)
{
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    const QVariantMap map = doc.object().toVariantMap();
    bool numeric = false;
    // Going through text accepts both the number 0 and the string "0"; a null or non-numeric
    // "errno" fails the conversion and yields no list.
    const int code = map.value(QStringLiteral("errno")).toString().toInt(&numeric);
    if (!map.contains(QStringLiteral("errno")) || !numeric || code != 0)
        return std::nullopt;
    const QVariant list = map.value(QStringLiteral("list"));
    // An empty array passes and gives an empty list, which is distinct from nullopt, the answer
    // for a reply that cannot be used.
    if (list.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return list.toList();
}

// Turns reply elements into fresh FriendInfo objects in reply order, without touching the roster.
// Elements that are not objects or lack "mobile" or "userid" are skipped, and fields the caller
// does not ask for stay unset.
QList<FriendInfoPtr> FriendList::friendsFromReplyList(
    const QVariantList &list, bool withBirthday, bool withOnline)
{
    QList<FriendInfoPtr> friends;
    for (const QVariant &value : list) {
        if (value.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap element = value.toMap();
        if (!element.contains(QStringLiteral("mobile")) || !element.contains(QStringLiteral("userid")))
            continue;
        // A user id sent as a JSON number reads as its decimal text.
        const QVariant rawId = element.value(QStringLiteral("userid"));
        const QString userId = rawId.typeId() == QMetaType::Double ? QString::number(qint64(rawId.toDouble()))
                                                                   : rawId.toString();
        auto profile = std::make_shared<UserBaseInfo>();
        profile->setVoxlinId(userId);
        profile->setPhoneNum(decipheredOf(element, "mobile"));
        profile->setNickname(textOf(element, "name"));
        profile->setSignature(textOf(element, "sign"));
        profile->setFaceUrl(textOf(element, "imageurl"));
        profile->setLarge(textOf(element, "imageurl_large"));
        if (withBirthday)
            profile->setBirthday(textOf(element, "birthday"));
        auto info = std::make_shared<FriendInfo>();
        info->setUserBaseInfo(profile);
        info->setVoxlinId(userId);
        info->setPhoneNumFormat1(decipheredOf(element, "mobile_format1"));
        info->setPhoneNumFormat2(decipheredOf(element, "mobile_format2"));
        info->setRemark(textOf(element, "remark"));
        if (withOnline)
            info->setOnline(element.value(QStringLiteral("online")).toInt());
        // A provisional name from the reply's own fields; applyShowName sets it again when the
        // friends are sorted.
        info->setShowContactName(
            FriendInfo::shortDisplayName(profile->nickname(), info->remark(), profile->phoneNum()));
        friends.append(info);
    }
    return friends;
}

void FriendList::fetchBody()
{
    const quint64 session = m_session.load();
    // Must be read before the flag is lowered on the next line, because the new marks below depend
    // on it.
    const bool wasComplete = getFriendComplete();
    setFriendComplete(false);
    QString reply;
    // Only a reply that says "errno" 0 carries a list to trust; anything else leaves the roster alone.
    const bool wentThrough = fetchFriends(&reply);
    // The account logged out while the request ran: its friends must not come back.
    if (session != m_session.load())
        return;
    const auto list = wentThrough ? successfulReplyList(reply) : std::nullopt;
    if (list && !list->isEmpty()) {
        const QList<FriendInfoPtr> batch = friendsFromReplyList(*list, true, true);
        // All marks are set before the first merge, since merging enters the ids that this lookup
        // tests. With three friends loaded from the database, a reply of four marks just the
        // fourth; after a start with an empty roster none of the four is marked.
        for (const FriendInfoPtr &info : batch)
            info->setIsNew(wasComplete && !getFriendByVoxLinId(info->voxlinId()));
        // The merge adds and updates but removes nobody: a friend absent from the reply stays in
        // the roster.
        for (const FriendInfoPtr &info : batch)
            addOrUpdatePartFriendInfo(info);
        if (!batch.isEmpty()) {
            FriendBL().addListFriendsRecordPartProperties2(batch);
            QStringList names { QStringLiteral("nfUpdateFriendList") };
            if (onlineFlag() == QLatin1String("1"))
                names.append(QStringLiteral("nfShowOnlineFriends"));
            names.append(QStringLiteral("nfBirthdayRedDotNotification"));
            postOnMain(names);
        }
    }
    // Raised after a failed or empty reply too, or waiters would sit out their whole time limit.
    // It has to come before the marking pass is queued, as markBody waits for it.
    setFriendComplete(true);
    markUserAsVip();
}

// Merges one fetched friend into the roster by id. An entry without a phone number is ignored; an
// unknown one is added as it is, a known one has its fields copied into the object already there.
void FriendList::addOrUpdatePartFriendInfo(const FriendInfoPtr &info)
{
    if (!info || phoneOf(info).isEmpty())
        return;
    const auto profile = info->userBaseInfo();
    FriendInfoPtr existing;
    {
        // Lookup and insertion share one lock, so two fetches running at once cannot both append
        // the same id.
        QMutexLocker lock(&m_lock);
        if (!info->voxlinId().isEmpty())
            existing = m_voxlinId2InfoMap.value(info->voxlinId());
        if (!existing) {
            enterLocked(info);
            m_allFriendArray.append(info);
        }
    }
    if (!existing) {
        if (info->isNew()) {
            const QString birthday = profile->birthday();
            // m_lock is released by now, so an observer can call back into the roster. A missing
            // birthday is sent as an invalid QVariant rather than as empty text.
            platform::NotificationCenter::defaultCenter()->postNotification(
                QStringLiteral("nfAddOrModifyFriendForBirthdayRedDot"),
                birthday.isNull() ? QVariant() : QVariant(birthday));
        }
        return;
    }
    // The existing object is changed in place instead of being replaced, because the list, both
    // maps and the contact links all point to it.
    existing->setPhoneNumFormat1(info->phoneNumFormat1());
    existing->setPhoneNumFormat2(info->phoneNumFormat2());
    // The mark is only ever raised here. A later fetch finds the friend known and brings isNew
    // false, which must not wipe a mark the user has not seen yet; updateAllNewFriends2Read clears
    // it.
    if (!existing->isNew() && info->isNew())
        existing->setIsNew(true);
    const auto target = existing->userBaseInfo();
    if (!target)
        return;
    target->setNickname(profile->nickname());
    target->setFaceUrl(profile->faceUrl());
    target->setLarge(profile->large());
    target->setSignature(profile->signature());
    // An unset state counts as 0, so unset against 0 is no change and the old value stays.
    if (existing->online().value_or(0) != info->online().value_or(0))
        existing->setOnline(info->online());
    const QString oldBirthday = target->birthday();
    const QString newBirthday = profile->birthday();
    // Two absent birthdays count as different, as the red dot has always been refreshed for them.
    if (!oldBirthday.isNull() && !newBirthday.isNull() && oldBirthday == newBirthday)
        return;
    target->setBirthday(newBirthday);
    platform::NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("nfAddOrModifyFriendForBirthdayRedDot"),
        newBirthday.isNull() ? QVariant() : QVariant(newBirthday));
}

void FriendList::markUserAsVip()
{
    // While the roster is empty the pass gets a higher place in the pool's queue; the priority
    // does not interrupt a pass that is already running.
    const bool empty = count() == 0;
    m_markFriendOperationQueue.start(
        new Operation([this] { markBody(); }), empty ? QThread::HighPriority : QThread::NormalPriority);
}

void FriendList::markBody()
{
    // Both sides must be settled before they are matched. If either wait times out or the program
    // is shutting down, this pass makes no links.
    if (!waitForComplete(kCompleteWaitMs) || !waitForAddressBook(kAddressBookWaitMs))
        return;
    for (const auto &contact : contactsSnapshot()) {
        for (const QString &number : contact->numList()) {
            // The map holds up to three forms for a friend, so one lookup per contact number is
            // enough. Each matching number gets a link of its own, even when several belong to one
            // person.
            const FriendInfoPtr info = getFriendByPhoneNum(number);
            if (!info)
                continue;
            linkPerson(contact, info, number);
        }
    }
    // Queued after the loop, so the table reloads once, on the main thread, when the links are in
    // place.
    platform::dispatch_main_async([] {
        RosterAddressBook::instance().reloadContactsTable();
        // A name shown before the link (the online-friends card counts the roster as soon as it is
        // fetched) takes the book's name now.
        platform::NotificationCenter::defaultCenter()->postNotification(QStringLiteral("nfFriendsLinkedToBook"));
    });
}

void FriendList::asynchronizedFriendRelationByFriendsArray(const QList<FriendInfoPtr> &friends)
{
    m_friendQueue.start(new Operation([this, friends] { linkBatch(friends); }));
}

// Handles a batch friend by friend. If the number is already linked, the new values are copied
// into the linked FriendInfo, which may be another object than the one passed in; otherwise the
// address book is searched for the friend's numbers.
void FriendList::linkBatch(const QList<FriendInfoPtr> &friends)
{
    auto *cache = FriendContactMapObj::instance();
    QList<std::shared_ptr<ContactInfo>> contacts;
    bool haveContacts = false;
    for (const FriendInfoPtr &info : friends) {
        const QString phone = phoneOf(info);
        if (const auto pair = cache->getDataByPhoneNumber(phone)) {
            if (const FriendInfoPtr cached = pair->friendInfo()) {
                cached->setPhoneNumFormat1(info->phoneNumFormat1());
                cached->setPhoneNumFormat2(info->phoneNumFormat2());
                if (const auto target = cached->userBaseInfo(); target && info->userBaseInfo()) {
                    const auto source = info->userBaseInfo();
                    target->setNickname(source->nickname());
                    target->setFaceUrl(source->faceUrl());
                    target->setLarge(source->large());
                    target->setSignature(source->signature());
                }
            }
            continue;
        }
        if (phone.isEmpty())
            continue;
        // The snapshot is taken at the first friend that needs it and reused for the rest, so a
        // batch of linked friends never copies the address book.
        if (!haveContacts) {
            contacts = contactsSnapshot();
            haveContacts = true;
        }
        // The book may hold the number under any of the friend's three forms ("+86 138…" is kept as
        // "+86138…"), as the marking pass knows; when that pass ran before these friends were in the
        // roster, this batch is the person's only link.
        const QStringList keys = numberKeysOf(info);
        for (const auto &contact : contacts) {
            for (const QString &number : contact->numList()) {
                if (keys.contains(number))
                    linkPerson(contact, info, number);
            }
        }
    }
}

// The counterpart of linkBatch, starting from one contact: each of its numbers is matched against
// the roster on the calling thread.
void FriendList::asynchronizedFriendRelationByContatInfo(const std::shared_ptr<ContactInfo> &contact)
{
    if (!contact)
        return;
    const QList<FriendInfoPtr> roster = allFriendListArray();
    auto *cache = FriendContactMapObj::instance();
    for (const QString &number : contact->numList()) {
        if (const auto pair = cache->getDataByPhoneNumber(number)) {
            // The link keeps its friend and only changes to the given contact object.
            pair->setContact(contact);
            continue;
        }
        // The roster is searched in list order, so if two friends hold the number the first one is
        // linked.
        const auto match = std::find_if(roster.begin(), roster.end(),
            [&](const FriendInfoPtr &info) { return numberKeysOf(info).contains(number); });
        if (match == roster.end())
            continue;
        linkPerson(contact, *match, number);
    }
}

// The text must equal a filed key exactly; spaces or a different prefix are not evened out here.
bool FriendList::getFriendExistsByPhoneNum(const QString &phoneNum) const
{
    if (phoneNum.isEmpty())
        return false;
    QMutexLocker lock(&m_lock);
    return m_phone2InfoMap.contains(phoneNum);
}

FriendInfoPtr FriendList::getFriendByPhoneNum(const QString &phoneNum) const
{
    if (phoneNum.isEmpty())
        return nullptr;
    QMutexLocker lock(&m_lock);
    return m_phone2InfoMap.value(phoneNum);
}

FriendInfoPtr FriendList::getFriendByVoxLinId(const QString &voxlinId) const
{
    if (voxlinId.isEmpty())
        return nullptr;
    QMutexLocker lock(&m_lock);
    return m_voxlinId2InfoMap.value(voxlinId);
}

void FriendList::deleteFriendInfoByvxId(const QString &voxlinId)
{
    // The flag is down while the list and maps change, so work in waitForComplete does not start
    // on a half-removed friend.
    setFriendComplete(false);
    {
        QMutexLocker lock(&m_lock);
        if (const FriendInfoPtr info = m_voxlinId2InfoMap.take(voxlinId)) {
            for (const QString &key : numberKeysOf(info)) {
                // A number may since have been filed for another friend. If A and B share a number
                // and B was entered last, deleting A must leave the entry that points to B.
                if (m_phone2InfoMap.value(key) == info)
                    m_phone2InfoMap.remove(key);
            }
            m_allFriendArray.removeAll(info);
        }
    }
    setFriendComplete(true);
}

int FriendList::count() const
{
    QMutexLocker lock(&m_lock);
    return int(m_allFriendArray.size());
}

QList<FriendInfoPtr> FriendList::allFriendListArray() const
{
    QMutexLocker lock(&m_lock);
    return m_allFriendArray;
}

namespace {

// Answers whether a comes before b in descending order. The comparison goes by character code, so
// "bob" precedes "Zed", and "Zed" precedes "Amy".
bool shownNameAfter(const FriendInfoPtr &a, const FriendInfoPtr &b)
{
    return QString::compare(a->showContactName(), b->showContactName(), Qt::CaseSensitive) > 0;
}

} // namespace

void FriendList::sortAllFriendListArray()
{
    // Names are set on a copy of the list without holding m_lock; they must be up to date before
    // the sort, which compares nothing else. Equal names keep their order.
    for (const FriendInfoPtr &info : allFriendListArray())
        FriendContactMapObj::instance()->applyShowName(*info);
    QMutexLocker lock(&m_lock);
    std::stable_sort(m_allFriendArray.begin(), m_allFriendArray.end(), shownNameAfter);
}

void FriendList::nameAndOrder(QList<FriendInfoPtr> &friends)
{
    // Null entries go first, because both the naming and the comparison dereference every element.
    friends.removeAll(nullptr);
    for (const FriendInfoPtr &info : std::as_const(friends))
        FriendContactMapObj::instance()->applyShowName(*info);
    std::stable_sort(friends.begin(), friends.end(), shownNameAfter);
}

// Tests a copy of the list, so m_lock is not held while the test runs, and the result keeps roster
// order.
QList<FriendInfoPtr> FriendList::friendsWhere(bool (FriendInfo::*test)() const) const
{
    QList<FriendInfoPtr> out;
    for (const FriendInfoPtr &info : allFriendListArray()) {
        if (((*info).*test)())
            out.append(info);
    }
    return out;
}

QList<FriendInfoPtr> FriendList::allNewFriendsListArrray() const
{
    return friendsWhere(&FriendInfo::isNew);
}

void FriendList::updateAllNewFriends2Read()
{
    // The marks in memory are cleared before the stored ones, so allNewFriendsListArrray already
    // comes back without them during the database write.
    for (const FriendInfoPtr &info : allNewFriendsListArrray())
        info->setIsNew(false);
    m_friendBL.updateAllNewFriends2Read();
}

// The friend's own birthday wins over the address book's. A null string means that neither is
// usable, and callers test isNull() for it.
QString FriendList::birthdayTextOf(const FriendInfoPtr &info)
{
    const auto profile = info->userBaseInfo();
    if (profile && !profile->birthday().isEmpty())
        return profile->birthday();
    const auto pair = FriendContactMapObj::instance()->getDataByPhoneNumber(phoneOf(info));
    const auto contact = pair ? pair->contact() : nullptr;
    if (!contact || contact->birthday().isEmpty())
        return QString();
    // Written again as "yyyy-MM-dd", so an unpadded month or day still compares.
    const QDate date = QDate::fromString(contact->birthday(), QStringLiteral("yyyy-M-d"));
    // "1990-3-9" becomes "1990-03-09", while an impossible date such as "1990-13-40" counts as no
    // birthday.
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// Lists today's birthdays first, in roster order, then the coming ones by month and day:
// "1990-03-09" (309) comes before "1985-04-12" (412), whatever the year.
QList<FriendInfoPtr> FriendList::allBirthdayFriendListArray() const
{
    QList<FriendInfoPtr> today;
    QList<std::pair<int, FriendInfoPtr>> soon;
    for (const FriendInfoPtr &info : allFriendListArray()) {
        const QString text = birthdayTextOf(info);
        if (text.isNull())
            continue;
        const int kind = birthdayClass(text);
        if (kind == kBirthdayToday)
            today.append(info);
        else if (kind == kBirthdaySoon)
            soon.append({ monthDayNumber(text), info });
    }
    std::stable_sort(
        soon.begin(), soon.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &entry : soon)
        today.append(entry.second);
    return today;
}

QList<FriendInfoPtr> FriendList::allTodayBirthdayFriendListArray()
{
    const QString day = QDateTime::fromMSecsSinceEpoch(platform::TimerSource::instance()->nowMs())
                            .toString(QStringLiteral("dd"));
    // Held while allFriendListArray() takes m_lock, which fixes the order: birthday lock first,
    // then m_lock. Code that holds m_lock must not wait for this one, or the two can deadlock.
    QMutexLocker lock(&m_birthdayLock);
    // m_preDay starts out empty and so never equals a two-digit day, which makes the first call,
    // and the first after a logout, count afresh. Other calls return the kept list.
    if (day != m_preDay) {
        m_birthdayArray.clear();
        for (const FriendInfoPtr &info : allFriendListArray()) {
            const QString text = birthdayTextOf(info);
            if (!text.isNull() && birthdayClass(text) == kBirthdayToday)
                m_birthdayArray.append(info);
        }
        m_preDay = day;
    }
    return m_birthdayArray;
}

QList<FriendInfoPtr> FriendList::allFriendListOnlineArray() const
{
    // The GUI thread never waits: a screen asking early sees the friends known so far.
    if (!platform::isMainThread())
        waitForComplete(kCompleteWaitMs);
    return friendsWhere(&FriendInfo::isOnline);
}

void FriendList::clearFriendWhenLogout()
{
    // Raised before anything is cleared. Clearing a pool drops only queued work, so a fetch
    // already waiting for its reply goes on and recognises the logout by the changed number.
    ++m_session;
    m_friendOperationQueue.clear();
    m_markFriendOperationQueue.clear();
    {
        // This lock ends with its block, before the birthday lock is taken; holding both in this
        // order would clash with allTodayBirthdayFriendListArray.
        QMutexLocker lock(&m_lock);
        m_allFriendArray.clear();
        m_voxlinId2InfoMap.clear();
        m_phone2InfoMap.clear();
    }
    // Today's birthdays are counted once a day: the next account counts its own.
    QMutexLocker lock(&m_birthdayLock);
    m_birthdayArray.clear();
    m_preDay.clear();
}

bool FriendList::waitForQueues(int timeoutMs)
{
    // One deadline covers all three pools: of 5000 ms, a fetch that takes 3000 leaves 2000 for the
    // marking pass and the batch links together.
    QDeadlineTimer deadline(timeoutMs);
    // In this order: a fetch queues a marking pass before it ends.
    return m_friendOperationQueue.waitForDone(remaining(deadline))
        && m_markFriendOperationQueue.waitForDone(remaining(deadline))
        && m_friendQueue.waitForDone(remaining(deadline));
}

bool FriendList::shutdown(int timeoutMs)
{
    // Drops what has not started, then waits for what is running. A running fetch can still queue
    // a marking pass after this, which the wait covers. False means that the time ran out with
    // work left.
    m_friendOperationQueue.clear();
    m_markFriendOperationQueue.clear();
    m_friendQueue.clear();
    return waitForQueues(timeoutMs);
}

void FriendList::resetForTesting()
{
    FriendList *roster = sharedInstance();
    // Work is stopped before the data is cleared, so that a late operation does not fill the
    // roster again.
    roster->shutdown(kCompleteWaitMs);
    roster->clearFriendWhenLogout();
    // Lowered as well, so the next load starts as a first one and marks no friend as new.
    roster->setFriendComplete(false);
    {
        QMutexLocker lock(&roster->m_birthdayLock);
        roster->m_birthdayArray.clear();
        roster->m_preDay.clear();
    }
    FriendContactMapObj::instance()->clearMemoryData();
}
