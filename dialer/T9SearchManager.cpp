#include "dialer/T9SearchManager.h"

#include <atomic>
#include <mutex>

#include "contacts/ContactInfo.h"
#include "contacts/ContactsList.h"
#include "dialer/DialerData.h"
#include "dialer/T9SearchCoreManager.h"

namespace {
std::atomic<T9SearchManager *> g_instance { nullptr };
std::once_flag g_made;
} // namespace

T9SearchManager *T9SearchManager::sharedInstance()
{
    std::call_once(g_made, [] { g_instance = new T9SearchManager; });
    return g_instance;
}

T9SearchManager::T9SearchManager()
    : m_core(sharedT9SearchCore())
    , m_t9Queue(std::make_unique<platform::SerialQueue>(QStringLiteral("t9Queue")))
{
    // Without the file the readings come from the reading table alone.
    m_core->t9CoreLoadPolyphoneFile(dialerDataPath(QStringLiteral("multipy_unicode.dat")).toStdString());
}

T9SearchManager::~T9SearchManager() = default;

void T9SearchManager::resetForTesting()
{
    // Made only on first use: its polyphone readings are process-wide, and tests of the bare engine
    // load their own.
    T9SearchManager *manager = g_instance;
    if (!manager)
        return;
    manager->m_t9Queue->sync([] {});
    std::lock_guard guard(manager->m_core->lock());
    manager->m_core->t9CoreClear();
    manager->_t9RecordId = 0;
    manager->m_t9Id2RecordIdMap.clear();
    manager->m_rowKeys.clear();
    manager->m_rowListed.clear();
    manager->m_listing = 0;
}

void T9SearchManager::initT9SearchData()
{
    m_t9Queue->async([this] {
        ContactsList *list = ContactsList::current();
        if (!list)
            return;
        const QStringList keys = list->keyList();
        const QHash<QString, ContactInfoPtr> contacts = list->contactsDic();
        // Contact by contact under the lock, so a search typed meanwhile waits for one contact only.
        for (const QString &key : keys) {
            if (const ContactInfoPtr contact = contacts.value(key))
                addContactInfo2T9Search(contact);
        }
    });
}

void T9SearchManager::addEntry(int recordId, const QString &name, const QString &number, bool nameOrPhone)
{
    auto item = std::make_shared<T9SearchItem>();
    item->setRecordId(recordId);
    item->setT9RecordId(_t9RecordId);
    item->setPhoneNumber(number.isNull() ? QString(u""_qs) : number);
    item->setName(name);
    item->setSearchContentIsNameOrPhone(nameOrPhone);
    item->setRowKey(rowKeyFor(*item));
    m_t9Id2RecordIdMap.insert(_t9RecordId, item);
    m_core->t9CoreAddItem(_t9RecordId, name.toStdString(), number.toStdString());
    ++_t9RecordId;
}

int T9SearchManager::rowKeyFor(const T9SearchItem &item)
{
    const QPair<int, QString> row { item.recordId(), item.phoneNumber() };
    const auto found = m_rowKeys.constFind(row);
    return found != m_rowKeys.cend() ? *found : *m_rowKeys.insert(row, int(m_rowKeys.size()));
}

void T9SearchManager::addContactInfo2T9Search(const std::shared_ptr<ContactInfo> &contact)
{
    if (!contact)
        return;
    std::lock_guard guard(m_core->lock());
    const QStringList numbers = contact->numList();
    const int recordId = contact->rcdId();
    for (const QString &number : numbers) {
        if (contact->name().isNull())
            contact->setName(QString(u""_qs));
        addEntry(recordId, contact->name(), number, true);
    }
    addNoneNameOrPhoneContent2T9(contact->company(), recordId, numbers);
    addNoneNameOrPhoneContent2T9(contact->remark(), recordId, numbers);
}

void T9SearchManager::addNoneNameOrPhoneContent2T9(
    const QString &text, int recordId, const QStringList &phoneList)
{
    if (text.isEmpty())
        return;
    std::lock_guard guard(m_core->lock());
    for (const QString &number : phoneList)
        addEntry(recordId, text, number, false);
}

void T9SearchManager::addOneNewSearchItem(int recordId)
{
    ContactsList *list = ContactsList::current();
    if (!list)
        return;
    const ContactInfoPtr contact = list->contactsDic().value(QString::number(recordId));
    if (contact)
        addContactInfo2T9Search(contact);
}

void T9SearchManager::deleteOneSearchItem(int recordId)
{
    std::lock_guard guard(m_core->lock());
    QList<int> keys;
    for (auto it = m_t9Id2RecordIdMap.cbegin(); it != m_t9Id2RecordIdMap.cend(); ++it) {
        if (it.value()->recordId() == recordId)
            keys.append(it.key());
    }
    for (int key : keys)
        m_core->t9CoreRemoveItem(key);
    for (int key : keys)
        m_t9Id2RecordIdMap.remove(key);
}

void T9SearchManager::modifyOneSearchItem(int recordId)
{
    std::lock_guard guard(m_core->lock());
    deleteOneSearchItem(recordId);
    addOneNewSearchItem(recordId);
}

void T9SearchManager::getSearchResult(const QString &text, QList<T9SearchItemPtr> &resultArray)
{
    QString query = text;
    query.remove(u'#').remove(u'*');
    if (query.isEmpty() || query.size() > kMaxQueryLength)
        return;
    std::lock_guard guard(m_core->lock());
    std::vector<int> nameIds, phoneIds;
    m_core->t9SearchByDigits(query.toStdString(), nameIds, phoneIds);
    resultArray.clear();
    transformVector2Array(nameIds, phoneIds, resultArray);
}

bool T9SearchManager::isPhoneNumberExistInT9(const QString &text)
{
    if (text.isEmpty())
        return false;
    std::vector<int> nameIds, phoneIds;
    m_core->t9SearchByDigitsNoCache(text.toStdString(), nameIds, phoneIds);
    return !nameIds.empty() || !phoneIds.empty();
}

void T9SearchManager::getInfoByIdPinYin(int t9Id, QString &pinYin, QList<int> &pinYinPos, QList<int> &namePos)
{
    std::string text;
    std::vector<int> letters, chars;
    m_core->t9CoreNameMatchInfo(t9Id, text, letters, chars);
    pinYin.append(QString::fromStdString(text));
    pinYinPos.append(QList<int>(letters.begin(), letters.end()));
    namePos.append(QList<int>(chars.begin(), chars.end()));
}

void T9SearchManager::getInfoByIdPhoneNumber(int t9Id, QString &phoneNumber, QList<int> &phonePos)
{
    std::string number;
    std::vector<int> positions;
    m_core->t9CoreNumberMatchInfo(t9Id, number, positions);
    phoneNumber.append(QString::fromStdString(number));
    phonePos.append(QList<int>(positions.begin(), positions.end()));
}

void T9SearchManager::transformVector2Array(
    const std::vector<int> &nameIds, const std::vector<int> &phoneIds, QList<T9SearchItemPtr> &resultArray)
{
    std::lock_guard guard(m_core->lock());
    // A row is a record id with a number ("%@key%@"); their keys were given out as the items were made, so
    // a query only marks small integers.
    m_rowListed.resize(m_rowKeys.size(), 0);
    const unsigned listing = ++m_listing;
    resultArray.reserve(resultArray.size() + qsizetype(nameIds.size() + phoneIds.size()));
    auto take = [&](int id, int modeForName, int modeForOther) {
        const auto found = m_t9Id2RecordIdMap.constFind(id);
        if (found == m_t9Id2RecordIdMap.cend())
            return;
        T9SearchItem &item = **found;
        item.setMatchMode(item.searchContentIsNameOrPhone() ? modeForName : modeForOther);
        unsigned &listed = m_rowListed[size_t(item.rowKey())];
        if (listed == listing)
            return;
        listed = listing;
        resultArray.append(*found);
    };
    for (int id : nameIds)
        take(id, 1, 3);
    for (int id : phoneIds)
        take(id, 2, 2);
}

QHash<int, T9SearchItemPtr> T9SearchManager::t9Id2RecordIdMap() const
{
    std::lock_guard guard(m_core->lock());
    return m_t9Id2RecordIdMap;
}

void T9SearchManager::setT9Id2RecordIdMap(const QHash<int, T9SearchItemPtr> &map)
{
    std::lock_guard guard(m_core->lock());
    m_t9Id2RecordIdMap = map;
    for (const T9SearchItemPtr &item : std::as_const(m_t9Id2RecordIdMap))
        item->setRowKey(rowKeyFor(*item));
}
