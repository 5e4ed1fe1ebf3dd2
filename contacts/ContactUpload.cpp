#include "contacts/ContactUpload.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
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

bool onlineFlagIsOn()
{
    const QVariant flag = UserInfoManager::getOnlineFlag();
    return flag.isValid() && flag.toString() == QLatin1String("1");
}

void postOnMain(const QString &name, const QVariant &object = QVariant(), const QVariantMap &userInfo = {})
{
    platform::dispatch_main_async([name, object, userInfo] {
        platform::NotificationCenter::defaultCenter()->postNotification(name, object, userInfo);
    });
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

// The request with this map; the reply text on success ("errno" 0), nothing otherwise.
std::optional<QString> send(const QVariantMap &map)
{
    QString text = matchFriendsBody(map);
    if (!matchFriends(&text)) {
        log(QStringLiteral("the service did not take the upload"));
        return std::nullopt;
    }
    return text;
}

// Walks the persons in the given order; a later person's name wins for a shared number.
QVariantMap mapOf(const QList<ContactInfoPtr> &persons, bool boundedLength)
{
    QVariantMap map;
    for (const ContactInfoPtr &person : persons) {
        const QString name = contacts_upload_name(person->name());
        for (const QString &number : person->numList()) {
            if (number.isEmpty() || (boundedLength && number.size() > 20)
                || !is_valid_number_for_country(number))
                continue;
            map.insert(cipher_encrypt_string(number), name);
        }
    }
    return map;
}

// A person as the address book holds it now: every number that cleans to something, with its own last
// and first name (steps 1 to 3 of the display-name rule).
void addStoredPerson(QVariantMap &map, const platform::AddressBookPerson &person)
{
    const QString name = contacts_upload_name(
        contact_display_name(person.firstName, person.lastName, QString(), QString(), {}).name);
    for (const platform::LabeledValue &phone : person.phones) {
        const QString number = clean_phone_number(phone.value);
        if (!number.isEmpty())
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
    if (!reply)
        return;
    ContactUpload::OnUploadAck();
    writeRows(persons);
    const auto list = FriendList::successfulReplyList(*reply);
    if (!list || list->isEmpty())
        return;
    const QList<FriendInfoPtr> friends = takeFriends(*list, true, true, false);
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
    if (map.isEmpty())
        return;
    const auto reply = send(map);
    if (!reply)
        return;
    ContactUpload::OnUploadAck();
    writeRows(persons);
    const auto list = FriendList::successfulReplyList(*reply);
    if (list && !list->isEmpty())
        noticeOnlineFriends(takeFriends(*list, true, false, true));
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
    if (map.isEmpty())
        return;
    const int maxRecId = UserInfoManager::sharedInstance()->getUpLoadMaxRecId();
    const auto reply = send(map);
    if (!reply)
        return;
    ContactUpload::OnUploadAck();
    writeRows(personsAbove(book, maxRecId));
    const auto list = FriendList::successfulReplyList(*reply);
    if (list && !list->isEmpty()) {
        const QList<FriendInfoPtr> friends = takeFriends(*list, false, false, true);
        if (!friends.isEmpty()) {
            postOnMain(QStringLiteral("nfUpdateFriendList"));
            noticeOnlineFriends(friends);
        }
    }
    // On this thread: the change check stores its markers before the next check can run.
    platform::NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("nfUploadEditContactsSuccess"));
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
    const auto list = FriendList::successfulReplyList(*reply);
    QList<FriendInfoPtr> friends;
    if (list && !list->isEmpty()) {
        friends = takeFriends(*list, true, false, true);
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
        const auto list = FriendList::successfulReplyList(*reply);
        if (list && !list->isEmpty())
            noticeOnlineFriends(takeFriends(*list, true, false, true));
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
    enqueue(uploadAllContact);
}

void ContactUpload::threadUploadAddContact()
{
    enqueue(uploadAddContact);
}

void ContactUpload::uploadEditContactsIdArrays(const QStringList &rcdIds)
{
    enqueue([rcdIds] { didUploadEditContactsIdArrays(rcdIds); });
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
