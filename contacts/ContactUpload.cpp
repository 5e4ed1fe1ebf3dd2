#include "contacts/ContactUpload.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSaveFile>
#include <QSemaphore>
#include <QVariant>

#include <atomic>
#include <memory>

#include "contacts/ABRecordBL.h"
#include "contacts/ContactHooks.h"
#include "contacts/ContactRules.h"
#include "contacts/ContactsList.h"
#include "core/CommonHelpers.h"
#include "core/MyLog.h"
#include "core/StringCipher.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "core/WebApiEndpoints.h"
#include "core/WebApiHooks.h"
#include "friends/FriendBL.h"
#include "friends/FriendList.h"
#include "platform/FreedMemory.h"
#include "platform/gui/AddressBookStore.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

namespace {

void log(const QString &line)
{
    MyLog::sharedInstance()->printLogMsg(QStringLiteral("contact upload: ") + line);
}

QMutex g_queueLock;
std::unique_ptr<platform::SerialQueue> g_queue;
// Counts the signed-in sessions that ended: a job queued in an earlier one does not run.
std::atomic<quint64> g_endedSessions { 0 };

void enqueueAlways(std::function<void()> job)
{
    QMutexLocker lock(&g_queueLock);
    if (!g_queue)
        g_queue = std::make_unique<platform::SerialQueue>(QStringLiteral("voxlin.contactUpload"));
    g_queue->async(std::move(job));
}

// An upload is the account's: queued before its session ended, it would go out with the next account's
// token.
void enqueue(std::function<void()> job)
{
    enqueueAlways([queuedIn = g_endedSessions.load(), job = std::move(job)] {
        if (g_endedSessions.load() == queuedIn)
            job();
        else
            log(QStringLiteral("dropped: queued before the sign-out"));
    });
}

// ---- uploads that did not land ----
//
// A full, add or edit upload that the service did not take stays pending for its account, in a file of
// the account's own, and goes again at the account's next sign-in (whose upload runs it) and whenever
// the network comes back, until the service takes it.

struct Pending
{
    bool full = false;
    bool add = false;
    QStringList edited; // record ids
    // Attempts in a row that did not land; the count goes with what is pending once it lands.
    int failures = 0;
    bool empty() const { return !full && !add && edited.isEmpty(); }
};

// After this many attempts in a row that did not land, the user is told (a retry that failed too is no
// passing fault); the note stays until the upload lands.
constexpr int kFailuresBeforeNote = 2;

// More edited persons than this pending make a full upload pending instead.
constexpr qsizetype kMaxPendingEdits = 1000;
constexpr qint64 kMaxPendingFileBytes = 64 * 1024;

QMutex g_pendingLock;
// The account an upload runs for, set by the job around it: a sign-out and another sign-in may come
// while an upload is on its way, and its outcome belongs to the account that asked.
thread_local QString t_account;

QString signedInAccount()
{
    return UserInfoManager::sharedInstance()->getUserName();
}

QString pendingPath(const QString &account)
{
    return user_caches_dir_for(account) + QStringLiteral("/contact-upload-pending.json");
}

Pending readPending(const QString &account)
{
    Pending pending;
    QFile file(pendingPath(account));
    if (account.isEmpty() || !file.open(QIODevice::ReadOnly))
        return pending;
    const QJsonObject o = QJsonDocument::fromJson(file.read(kMaxPendingFileBytes)).object();
    pending.full = o.value(QStringLiteral("full")).toBool();
    pending.add = o.value(QStringLiteral("add")).toBool();
    pending.failures = qBound(0, o.value(QStringLiteral("failures")).toInt(), 1000);
    for (const QJsonValue &id : o.value(QStringLiteral("edited")).toArray()) {
        if (pending.edited.size() < kMaxPendingEdits && id.isString())
            pending.edited.append(id.toString());
    }
    return pending;
}

void writePending(const QString &account, const Pending &pending)
{
    const QString path = pendingPath(account);
    if (pending.empty()) {
        QFile::remove(path);
        return;
    }
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    const QJsonObject o { { QStringLiteral("full"), pending.full }, { QStringLiteral("add"), pending.add },
        { QStringLiteral("edited"), QJsonArray::fromStringList(pending.edited) },
        { QStringLiteral("failures"), pending.failures } };
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(o).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        log(QStringLiteral("cannot keep the pending upload in %1").arg(path));
}

// Changes what is pending for the account the running upload is for.
void changePending(const std::function<void(Pending &)> &change)
{
    if (t_account.isEmpty())
        return;
    QMutexLocker lock(&g_pendingLock);
    Pending pending = readPending(t_account);
    change(pending);
    if (pending.edited.size() > kMaxPendingEdits) {
        pending.full = true;
        pending.edited.clear();
    }
    writePending(t_account, pending);
}

Pending pendingNow()
{
    QMutexLocker lock(&g_pendingLock);
    return readPending(t_account);
}

void postOnMain(const QString &name, const QVariant &object = QVariant(), const QVariantMap &userInfo = {})
{
    platform::dispatch_main_async([name, object, userInfo] {
        platform::NotificationCenter::defaultCenter()->postNotification(name, object, userInfo);
    });
}

// What the running job's requests came to: one job is one attempt, however many uploads it made.
enum class Outcome { None, Landed, Failed };
thread_local Outcome t_outcome = Outcome::None;

void noteOutcome(bool landed)
{
    if (!landed)
        t_outcome = Outcome::Failed;
    else if (t_outcome == Outcome::None)
        t_outcome = Outcome::Landed;
}

// Whether the signed-in account's upload keeps failing: the contacts tab says so.
std::atomic<bool> g_keepsFailing { false };

void showKeepsFailing(bool failing)
{
    if (g_keepsFailing.exchange(failing) == failing)
        return;
    log(failing ? QStringLiteral("the upload keeps failing; the contacts tab says so until it lands")
                : QStringLiteral("the upload that kept failing landed"));
    postOnMain(QStringLiteral("nfContactUploadKeepsFailing"), failing);
}

// The note follows the running job's account only while that account is the signed-in one.
void showPendingOfRunningAccount(const Pending &pending)
{
    if (t_account == signedInAccount())
        showKeepsFailing(pending.failures >= kFailuresBeforeNote);
}

// Counts the attempt the job made for its account.
void countAttempt()
{
    if (t_outcome == Outcome::None)
        return;
    Pending after;
    changePending([&](Pending &pending) {
        pending.failures = t_outcome == Outcome::Failed ? pending.failures + 1 : 0;
        after = pending;
    });
    showPendingOfRunningAccount(after);
}

void sendPending();

// Queues a job for the signed-in account. An upload that lands shows the service takes uploads again:
// what still waits from earlier failures goes with it rather than at the next sign-in.
void enqueueForAccount(std::function<void()> job)
{
    enqueue([account = signedInAccount(), job = std::move(job)] {
        t_account = account;
        t_outcome = Outcome::None;
        showPendingOfRunningAccount(pendingNow());
        job();
        if (t_outcome == Outcome::Landed)
            sendPending();
        countAttempt();
        t_account.clear();
    });
}

bool onlineFlagIsOn()
{
    const QVariant flag = UserInfoManager::getOnlineFlag();
    return flag.isValid() && flag.toString() == QLatin1String("1");
}

// The live book once its load is done; nothing when there is none or it does not finish in time.
ContactsList *loadedBook()
{
    ContactsList *book = ContactsList::current();
    if (!book || !book->waitForLoadAllDone(ContactUpload::kLoadWaitMs)) {
        log(QStringLiteral("no loaded address book"));
        return nullptr;
    }
    return book;
}

// The JSON bytes an entry adds to the upload text: the name rule leaves only ASCII letters, digits and
// "\\u" escapes in a name, which reach the text as they are.
qsizetype jsonBytes(const QString &key, const QString &name)
{
    return key.size() + name.size() + 6;
}

// One request with these entries; the friends its reply lists go to `list`. A body the service refuses as
// too large (or that is past the bound here) goes again in two halves.
bool sendPart(const QVariantMap &map, QVariantList *list, int *requests)
{
    QString text = matchFriendsBody(map);
    const qsizetype bodyBytes = text.size();
    bool tooLarge = bodyBytes > kMaxMatchFriendsBodyBytes;
    if (!tooLarge) {
        ++*requests;
        if (matchFriends(&text)) {
            if (const auto replyList = FriendList::successfulReplyList(text))
                list->append(*replyList);
            // Entries the service could not read are left out of its match, not refused with the rest:
            // they are not sent again, as they would be skipped again.
            const auto reply = parseApiReply(text);
            if (const int skipped = reply ? reply->value(kMatchSkippedKey).toInt() : 0; skipped > 0)
                log(QStringLiteral("the service skipped %1 numbers it could not read").arg(skipped));
            return true;
        }
        const auto reply = parseApiReply(text);
        tooLarge = reply && reply->value(QStringLiteral("errno")).toInt() == kErrnoBodyTooLarge;
        if (!tooLarge) {
            log(QStringLiteral("the service did not take the upload"));
            return false;
        }
        log(QStringLiteral("the service refused %1 bytes as too large").arg(bodyBytes));
    }
    if (map.size() < 2) {
        log(QStringLiteral("one number's upload is over the bound"));
        return false;
    }
    QVariantMap first;
    QVariantMap second;
    qsizetype at = 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it, ++at)
        (at < map.size() / 2 ? first : second).insert(it.key(), it.value());
    return sendPart(first, list, requests) && sendPart(second, list, requests);
}

// The map in as many requests as the bounds on one ask for, each the same request with part of the map
// (the service adds every part to what it holds); the friends of all replies, or nothing when a part
// failed. An empty map still goes, as an empty object.
std::optional<QVariantList> send(const QVariantMap &map)
{
    // Half the body bound in JSON: Base64 and its percent-encoding make about 1.4 bytes of each.
    constexpr qsizetype kPartJsonBytes = kMaxMatchFriendsBodyBytes / 2;
    QVariantList list;
    int requests = 0;
    QVariantMap part;
    qsizetype partBytes = 2;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype bytes = jsonBytes(it.key(), it.value().toString());
        if (!part.isEmpty() && (partBytes + bytes > kPartJsonBytes || part.size() >= kMaxMatchFriendsEntries)) {
            if (!sendPart(part, &list, &requests))
                return std::nullopt;
            part.clear();
            partBytes = 2;
        }
        part.insert(it.key(), it.value());
        partBytes += bytes;
    }
    if ((!part.isEmpty() || requests == 0) && !sendPart(part, &list, &requests))
        return std::nullopt;
    if (requests > 1)
        log(QStringLiteral("%1 numbers sent in %2 requests").arg(map.size()).arg(requests));
    return list;
}

// Walks the persons in the given order; a later person's name wins for a shared number. The book's
// numbers are cleaned already; those that are not digits stay home.
QVariantMap mapOf(const QList<ContactInfoPtr> &persons, bool boundedLength)
{
    QVariantMap map;
    for (const ContactInfoPtr &person : persons) {
        const QString name = contacts_upload_name(person->name());
        for (const QString &number : person->numList()) {
            if (!is_upload_number(number) || (boundedLength && number.size() > 20)
                || !is_valid_number_for_country(number))
                continue;
            map.insert(cipher_encrypt_string(number), name);
        }
    }
    return map;
}

// A person as the address book holds it now: every number that cleans to digits, with its own last and
// first name (steps 1 to 3 of the display-name rule).
void addStoredPerson(QVariantMap &map, const platform::AddressBookPerson &person)
{
    const QString name = contacts_upload_name(
        contact_display_name(person.firstName, person.lastName, QString(), QString(), {}).name);
    for (const platform::LabeledValue &phone : person.phones) {
        const QString number = clean_phone_number(phone.value);
        if (is_upload_number(number))
            map.insert(cipher_encrypt_string(number), name);
    }
}

void writeRows(const QList<ContactInfoPtr> &persons)
{
    if (persons.isEmpty())
        return;
    QVariantList ids;
    QStringList names;
    QStringList numbers;
    for (const ContactInfoPtr &person : persons) {
        ids.append(person->rcdId());
        names.append(person->name().isNull() ? QString(QLatin1String("")) : person->name());
        numbers.append(ContactUpload::overLayContactNum(*person));
    }
    ABRecordBL().addABRecordIdArray(ids, names, numbers);
}

void lightContactsRedDot()
{
    UserInfoManager::sharedInstance()->saveContactRedDotIcon(1);
    if (const auto refresh = WebApiHooks::instance().refreshRedDot.function())
        platform::dispatch_main_async(refresh);
}

// A friend the roster does not know yet is new (and lights the contacts tab's red dot); a known one
// keeps its mark.
void markNewOrKeep(const FriendInfoPtr &info)
{
    FriendList *roster = FriendList::sharedInstance();
    const FriendInfoPtr known = roster->getFriendByVoxLinId(info->voxlinId());
    if (roster->getFriendComplete() && !known) {
        info->setIsNew(true);
        lightContactsRedDot();
    } else {
        info->setIsNew(known ? known->isNew() : false);
    }
}

// The friends of a reply's list, merged into the roster, stored, linked to the book; the tab rebuilt.
QList<FriendInfoPtr> takeFriends(const QVariantList &list, bool withBirthday, bool withOnline, bool markNew)
{
    const QList<FriendInfoPtr> friends = FriendList::friendsFromReplyList(list, withBirthday, withOnline);
    FriendList *roster = FriendList::sharedInstance();
    for (const FriendInfoPtr &info : friends) {
        if (markNew)
            markNewOrKeep(info);
        roster->addOrUpdatePartFriendInfo(info);
    }
    FriendBL().addListFriendsRecordPartProperties2(friends);
    roster->asynchronizedFriendRelationByFriendsArray(friends);
    ContactHooks::instance().contactsBuildTableContents(true);
    return friends;
}

void noticeOnlineFriends(const QList<FriendInfoPtr> &friends)
{
    if (!friends.isEmpty() && onlineFlagIsOn())
        postOnMain(QStringLiteral("nfShowOnlineFriends"));
}

void uploadAllContact()
{
    ContactsList *book = loadedBook();
    if (!book)
        return;
    QList<ContactInfoPtr> persons = book->allContacts();
    std::reverse(persons.begin(), persons.end());
    // An empty book still goes up, as an empty object: the service learns the user has no contacts.
    const auto reply = send(mapOf(persons, true));
    // The request for a whole book runs to megabytes of text, all freed now.
    platform::releaseFreedMemory();
    noteOutcome(reply.has_value());
    if (!reply) {
        changePending([](Pending &pending) { pending.full = true; });
        return;
    }
    // The whole book went, edits included.
    changePending([](Pending &pending) { pending = Pending(); });
    ContactUpload::OnUploadAck();
    writeRows(persons);
    if (reply->isEmpty())
        return;
    const QList<FriendInfoPtr> friends = takeFriends(*reply, true, true, false);
    noticeOnlineFriends(friends);
    postOnMain(QStringLiteral("nfBirthdayRedDotNotification"));
    lightContactsRedDot();
}

void uploadAddContact()
{
    ContactsList *book = loadedBook();
    if (!book)
        return;
    const int maxRecId = UserInfoManager::sharedInstance()->getUpLoadMaxRecId();
    QList<ContactInfoPtr> persons;
    for (const ContactInfoPtr &person : book->allContacts()) {
        if (person->rcdId() > maxRecId)
            persons.append(person);
    }
    const QVariantMap map = mapOf(persons, false);
    const auto reply = map.isEmpty() ? std::optional<QVariantList>() : send(map);
    if (!map.isEmpty())
        noteOutcome(reply.has_value());
    changePending([&](Pending &pending) { pending.add = !map.isEmpty() && !reply; });
    if (!reply)
        return;
    ContactUpload::OnUploadAck();
    writeRows(persons);
    if (!reply->isEmpty())
        noticeOnlineFriends(takeFriends(*reply, true, false, true));
}

// The persons above the stored highest id, in display order: their snapshot rows follow an edit upload.
QList<ContactInfoPtr> personsAbove(ContactsList *book, int maxRecId)
{
    QList<ContactInfoPtr> persons;
    if (!book)
        return persons;
    for (const ContactInfoPtr &person : book->allContacts()) {
        if (person->rcdId() > maxRecId)
            persons.append(person);
    }
    return persons;
}

void didUploadEditContactsIdArrays(const QStringList &rcdIds)
{
    ContactsList *book = ContactsList::current();
    platform::AddressBookStore *store = book ? book->openAddressBook() : nullptr;
    if (!store)
        return;
    QVariantMap map;
    for (const QString &id : rcdIds) {
        if (const auto person = store->personWithId(id.toInt()))
            addStoredPerson(map, *person);
    }
    if (map.isEmpty()) {
        // Nothing of theirs to send (gone, or without numbers): nothing stays pending for them.
        changePending([&](Pending &pending) {
            for (const QString &id : rcdIds)
                pending.edited.removeAll(id);
        });
        return;
    }
    const int maxRecId = UserInfoManager::sharedInstance()->getUpLoadMaxRecId();
    const auto reply = send(map);
    noteOutcome(reply.has_value());
    changePending([&](Pending &pending) {
        for (const QString &id : rcdIds) {
            pending.edited.removeAll(id);
            if (!reply)
                pending.edited.append(id);
        }
    });
    if (!reply)
        return;
    ContactUpload::OnUploadAck();
    writeRows(personsAbove(book, maxRecId));
    if (!reply->isEmpty()) {
        const QList<FriendInfoPtr> friends = takeFriends(*reply, false, false, true);
        if (!friends.isEmpty()) {
            postOnMain(QStringLiteral("nfUpdateFriendList"));
            noticeOnlineFriends(friends);
        }
    }
    // On this thread: the change check stores its markers before the next check can run.
    platform::NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("nfUploadEditContactsSuccess"));
}

// The edits still pending, unless the whole book is (which carries them).
void sendPendingEdits()
{
    const Pending pending = pendingNow();
    if (!pending.full && !pending.edited.isEmpty())
        didUploadEditContactsIdArrays(pending.edited);
}

// What is pending for the account; the book's uploads only while the user lets the book be matched.
void sendPending()
{
    const Pending pending = pendingNow();
    if (pending.empty())
        return;
    log(QStringLiteral("sending the pending upload again"));
    if (UserInfoManager::sharedInstance()->getUploadAddressBookStatus()) {
        if (pending.full)
            uploadAllContact();
        else if (pending.add)
            uploadAddContact();
    }
    sendPendingEdits();
}

// Sends what is pending whenever the network comes back.
void watchNetworkReturn()
{
    // Once, for as long as the app runs: the application object holds the observer. (An owner of its
    // own, kept only in a pointer that nothing read, was dropped by the optimiser and left unreachable:
    // a leak at every exit.)
    static const bool watching = [] {
        platform::NotificationCenter::defaultCenter()->addObserver(QCoreApplication::instance(),
            QStringLiteral("kNetworkReachabilityChangedNotification"), [](const platform::Notification &n) {
                if (n.object.toInt() != 0)
                    enqueueForAccount(sendPending);
            });
        return true;
    }();
    Q_UNUSED(watching);
}

// The map of one stored person; nothing when access is refused, the person is gone or has no number.
std::optional<QVariantMap> onePersonMap(ContactsList *book, int rcdId)
{
    platform::AddressBookStore *store = book ? book->openAddressBook() : nullptr;
    const auto person = store ? store->personWithId(rcdId) : std::nullopt;
    if (!person)
        return std::nullopt;
    QVariantMap map;
    addStoredPerson(map, *person);
    if (map.isEmpty())
        return std::nullopt;
    return map;
}

void writeRowOf(ContactsList *book, int rcdId)
{
    if (const ContactInfoPtr person = book->getContactInfoByRcdId(rcdId)) {
        ABRecordBL().addABRecord(rcdId, person->name().isNull() ? QString(QLatin1String("")) : person->name(),
            ContactUpload::overLayContactNum(*person));
    }
}

void upOneContactNow(const QString &rcdId)
{
    ContactsList *book = ContactsList::current();
    const auto map = onePersonMap(book, rcdId.toInt());
    if (!map)
        return;
    // The answer names its person, so a screen waiting for its own invitation takes no other answer.
    const QVariantMap answering { { QStringLiteral("rcdId"), rcdId } };
    const auto reply = send(*map);
    if (!reply) {
        postOnMain(QStringLiteral("nfAddNewFriendInfo"), QVariant(), answering);
        return;
    }
    writeRowOf(book, rcdId.toInt());
    QList<FriendInfoPtr> friends;
    if (!reply->isEmpty()) {
        friends = takeFriends(*reply, true, false, true);
        noticeOnlineFriends(friends);
    }
    postOnMain(QStringLiteral("nfAddNewFriendInfo"), QVariant::fromValue(friends), answering);
}

void upOneNewContactNow(const QString &rcdId)
{
    ContactsList *book = ContactsList::current();
    const auto map = onePersonMap(book, rcdId.toInt());
    if (!map)
        return;
    if (const auto reply = send(*map)) {
        writeRowOf(book, rcdId.toInt());
        if (!reply->isEmpty())
            noticeOnlineFriends(takeFriends(*reply, true, false, true));
    }
    platform::NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("nfAddOrModifyContactForBirthdayRedDot"), rcdId.toInt());
}

void friendReverseMatchNow(const QString &json)
{
    ContactsList *book = loadedBook();
    if (!FriendList::sharedInstance()->waitForComplete(ContactUpload::kLoadWaitMs))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    const QVariant list = doc.object().toVariantMap().value(QStringLiteral("list"));
    if (!doc.isObject() || list.typeId() != QMetaType::QVariantList || list.toList().isEmpty())
        return;
    QList<FriendInfoPtr> friends = FriendList::friendsFromReplyList(list.toList(), false, false);
    FriendList *roster = FriendList::sharedInstance();
    for (const FriendInfoPtr &info : friends) {
        // The name the user gave the number in the book under any of its three forms, else the number
        // itself. The book answers a number it does not know with the number: that is no name.
        const QString phone = info->userBaseInfo()->phoneNum();
        QString remark;
        for (const QString &number : { phone, info->phoneNumFormat1(), info->phoneNumFormat2() }) {
            const QString name = book && !number.isEmpty() ? book->getNameByPhoneNumber(number) : QString();
            if (!name.isEmpty() && name != number) {
                remark = name;
                break;
            }
        }
        info->setRemark(remark.isEmpty() ? phone : remark);
        info->setShowContactName(QString());
        markNewOrKeep(info);
        roster->addOrUpdatePartFriendInfo(info);
    }
    roster->asynchronizedFriendRelationByFriendsArray(friends);
    ContactHooks::instance().contactsBuildTableContents(true);
    FriendBL().addListFriendsRecordPartProperties2(friends);
}

} // namespace

void ContactUpload::threadUploadAllContact()
{
    watchNetworkReturn();
    enqueueForAccount([] {
        uploadAllContact();
        sendPendingEdits();
    });
}

void ContactUpload::threadUploadAddContact()
{
    watchNetworkReturn();
    // A whole book still pending goes in place of the persons added since the last upload.
    enqueueForAccount([] {
        if (pendingNow().full)
            uploadAllContact();
        else
            uploadAddContact();
        sendPendingEdits();
    });
}

void ContactUpload::uploadEditContactsIdArrays(const QStringList &rcdIds)
{
    watchNetworkReturn();
    enqueueForAccount([rcdIds] { didUploadEditContactsIdArrays(rcdIds); });
}

void ContactUpload::upOneContact(const QString &rcdId)
{
    enqueue([rcdId] { upOneContactNow(rcdId); });
}

void ContactUpload::upOneNewContact(const QString &rcdId)
{
    enqueue([rcdId] { upOneNewContactNow(rcdId); });
}

void ContactUpload::friendReverseMatch(const QString &json)
{
    enqueue([json] { friendReverseMatchNow(json); });
}

void ContactUpload::OnUploadAck()
{
    if (ContactsList *book = ContactsList::current())
        UserInfoManager::sharedInstance()->saveUpLoadMaxRecId(book->lastContactID());
}

QString ContactUpload::overLayContactNum(const ContactInfo &contact)
{
    QStringList numbers = contact.numList();
    numbers.removeAll(QString());
    numbers.removeAll(QString(QLatin1String("")));
    return numbers.join(QStringLiteral("||"));
}

QVariantMap ContactUpload::fullUploadMap()
{
    ContactsList *book = ContactsList::current();
    if (!book)
        return {};
    QList<ContactInfoPtr> persons = book->allContacts();
    std::reverse(persons.begin(), persons.end());
    return mapOf(persons, true);
}

bool ContactUpload::waitForUploads(int timeoutMs)
{
    auto done = std::make_shared<QSemaphore>();
    enqueueAlways([done] { done->release(); });
    return done->tryAcquire(1, timeoutMs);
}

void ContactUpload::dropQueued()
{
    ++g_endedSessions;
    // The note is the account's: the next one's comes with its own first upload.
    showKeepsFailing(false);
}

bool ContactUpload::keepsFailing()
{
    return g_keepsFailing.load();
}

void ContactUpload::retireQueue()
{
    std::unique_ptr<platform::SerialQueue> queue;
    {
        QMutexLocker lock(&g_queueLock);
        queue = std::move(g_queue);
    }
    if (queue)
        platform::SerialQueue::retire(std::move(queue));
}
