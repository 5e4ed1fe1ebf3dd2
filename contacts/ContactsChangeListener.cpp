#include "contacts/ContactsChangeListener.h"

#include <QMutexLocker>
#include <QSet>
#include <QVariantList>

#include <atomic>

#include "contacts/ContactHooks.h"
#include "contacts/ContactsList.h"
#include "contacts/SystemContactOperate.h"
#include "core/UserInfoManager.h"
#include "platform/gui/AddressBookStore.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

namespace {

QMutex g_instanceLock;
ContactsChangeListener *g_instance = nullptr;

} // namespace

ContactsChangeListener *ContactsChangeListener::sharedInstance()
{
    QMutexLocker lock(&g_instanceLock);
    if (!g_instance)
        g_instance = new ContactsChangeListener();
    return g_instance;
}

void ContactsChangeListener::shutdown()
{
    QMutexLocker lock(&g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
}

ContactsChangeListener::ContactsChangeListener()
    : m_contactChangeQueue(std::make_unique<platform::SerialQueue>(QStringLiteral("voxlin.contactChange")))
{
    platform::NotificationCenter::defaultCenter()->addObserver(
        this, QStringLiteral("nfUploadEditContactsSuccess"), [this](const auto &) { editContactSuccess(); });
}

ContactsChangeListener::~ContactsChangeListener()
{
    platform::NotificationCenter::defaultCenter()->removeObserver(this);
    // Ends after the running check; waiting ones are dropped.
    ++m_latestRequest;
    m_contactChangeQueue.reset();
}

void ContactsChangeListener::compareContactsChange()
{
    SystemContactOperate *editor = SystemContactOperate::getShareSystemContactOperate(nullptr);
    if (editor->isVoxLinInnerEdit()) {
        // The application's own editing already updated memory and the server.
        editor->setIsVoxLinInnerEdit(false);
        return;
    }
    const quint64 request = ++m_latestRequest;
    // Only the newest request runs: the ones queued before it are cancelled by being skipped.
    m_contactChangeQueue->async([this, request] {
        if (request == m_latestRequest.load())
            inQueueRunContactsChange();
    });
}

void ContactsChangeListener::followChangesOf(platform::AddressBookStore &book)
{
    // One request for the calls of a burst (an edit with its group changes reports each write): the
    // application's own edit then meets its inner-edit mark once, as a tab tap after it would.
    static std::atomic<bool> pending { false };
    book.addChangeCallback([] {
        if (pending.exchange(true))
            return;
        platform::dispatch_main_async([] {
            pending = false;
            if (!platform::isShuttingDown())
                sharedInstance()->compareContactsChange();
        });
    });
}

bool ContactsChangeListener::waitForChecks(int timeoutMs)
{
    return m_contactChangeQueue->waitForQueued(timeoutMs);
}

void ContactsChangeListener::inQueueRunContactsChange()
{
    ContactsList *list = ContactsList::current();
    platform::AddressBookStore *book = list ? list->openAddressBook() : nullptr;
    if (!book)
        return;
    auto *settings = UserInfoManager::sharedInstance();
    const QDateTime storedDate = settings->lastContactMaxModifyDate();
    const qint32 storedMaxId = settings->getUpLoadMaxRecId();
    const int storedCount = settings->systemContactsCount();

    QStringList presentIds, editedIds;
    QDateTime newestDate = storedDate;
    qint32 newestId = storedMaxId;
    int added = 0;
    const QList<platform::AddressBookPerson> people = book->allPeople();
    for (const platform::AddressBookPerson &person : people) {
        const QString id = QString::number(person.recordId);
        presentIds.append(id);
        const bool isNew = person.recordId > storedMaxId;
        if (isNew) {
            ++added;
            newestId = std::max(newestId, person.recordId);
        }
        const bool edited = !storedDate.isValid() || person.modificationDate > storedDate;
        if (edited && person.modificationDate > newestDate)
            newestDate = person.modificationDate;
        // A new person counts as edited even when the book gave it no later date.
        if (edited || isNew)
            editedIds.append(id);
    }
    const int count = int(people.size());
    {
        QMutexLocker lock(&m_dateLock);
        m_lastSuccessUploadEditDate = newestDate;
    }
    m_lastSuccessUploadContactCount = count;
    m_lastSuccessUploadMaxId = newestId;
    list->setLastContactId(newestId);

    if ((count - storedCount != added && added > 0) || count < storedCount) {
        deleteContactsAction(presentIds);
        // Persons added before the same check would otherwise wait for the next start: every later
        // check of this process takes the delete path again.
        addOrEditContactsAction(editedIds);
    } else {
        addOrEditContactsAction(editedIds);
    }
}

void ContactsChangeListener::deleteContactsAction(const QStringList &presentIds)
{
    ContactsList *list = ContactsList::current();
    if (!list)
        return;
    const QSet<QString> present(presentIds.cbegin(), presentIds.cend());
    for (const QString &key : list->keyList()) {
        if (present.contains(key))
            continue;
        const int rcdId = key.toInt();
        ContactHooks::instance().t9DeleteOneSearchItem(rcdId);
        list->deleteOneContact(rcdId);
        ContactHooks::instance().contactsDeleteSearchResultsByRecId(rcdId);
        ContactHooks::instance().dialDeleteSearchItemByRecId(rcdId);
    }
    platform::dispatch_main_async([] {
        ContactHooks::instance().contactsBuildTableContents(true);
        ContactHooks::instance().dialUpdateCallRecord();
        platform::NotificationCenter::defaultCenter()->postNotification(QStringLiteral("nfDeleteContact"));
    });
}

void ContactsChangeListener::addOrEditContactsAction(const QStringList &editedIds)
{
    ContactsList *list = ContactsList::current();
    if (!list || editedIds.isEmpty())
        return;
    QVariantList ids;
    for (const QString &id : editedIds)
        ids.append(id);
    list->addOrUpdateContactArraysToTheDic(ids);
    // With matching off the user has not agreed to send the book: memory follows, the server does not.
    // The markers then stay, so the edits go up once matching is switched on.
    if (UserInfoManager::sharedInstance()->getUploadAddressBookStatus())
        ContactHooks::instance().uploadEditContactsIdArrays(editedIds);
}

void ContactsChangeListener::editContactSuccess()
{
    auto *settings = UserInfoManager::sharedInstance();
    settings->setLastContactMaxModifyDate(lastSuccessUploadEditDate());
    settings->saveUpLoadMaxRecId(m_lastSuccessUploadMaxId.load());
    settings->setSystemContactsCount(m_lastSuccessUploadContactCount.load());
}

QDateTime ContactsChangeListener::lastSuccessUploadEditDate() const
{
    QMutexLocker lock(&m_dateLock);
    return m_lastSuccessUploadEditDate;
}
