#include "dialer/T9SearchManager.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "contacts/ContactHooks.h"
#include "contacts/ContactsList.h"
#include "dialer/DialerData.h"
#include "dialer/T9SearchCoreManager.h"
#include "models/ContactInfo.h"

namespace {
std::atomic<T9SearchManager *> g_t9Manager { nullptr };
std::once_flag g_made;
} // namespace

T9SearchManager *T9SearchManager::sharedInstance()
{
    std::call_once(g_made, [] { g_t9Manager = new T9SearchManager; });
    return g_t9Manager;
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
    T9SearchManager *manager = g_t9Manager;
    if (!manager)
        return;
    manager->m_t9Queue->sync([] {});
    std::lock_guard guard(manager->m_core->lock());
    manager->m_core->t9CoreClear();
    manager->_t9RecordId = 0;
    manager->m_items.clear();
    manager->m_itemsBase = 0;
    manager->m_idsOfRecord.clear();
    manager->m_rowKeys.clear();
    manager->m_rowListed.clear();
    manager->m_listing = 0;
    manager->m_building = false;
    manager->m_changedWhileBuilding.clear();
    manager->m_numbersToWarm.clear();
    manager->forgetRows();
}

namespace {

// One index entry to be: a contact's name (or company or note) with one of its numbers.
struct Row
{
    int recordId;
    QString text;
    QString number;
    bool nameOrPhone;
};

void appendRows(QList<Row> &rows, const ContactInfo &contact)
{
    const ContactInfo::Fields f = contact.snapshot();
    const QString name = f.name.isNull() ? QString(u""_qs) : f.name;
    for (const QString &number : f.numList)
        rows.append({ f.rcdId, name, number.isNull() ? QString(u""_qs) : number, true });
    for (const QString &other : { f.company, f.remark }) {
        if (other.isEmpty())
            continue;
        for (const QString &number : f.numList)
            rows.append({ f.rcdId, other, number.isNull() ? QString(u""_qs) : number, false });
    }
}

const char16_t *utf16(const QString &text)
{
    return reinterpret_cast<const char16_t *>(text.utf16());
}

} // namespace

void T9SearchManager::initT9SearchData()
{
    m_t9Queue->async([this] { buildFromAddressBook(); });
}

void T9SearchManager::buildFromAddressBook()
{
    // The persons are taken under the book's reader hold: the book may go while this queue runs.
    const std::optional<QList<ContactInfoPtr>> taken
        = ContactsList::withCurrent([this](ContactsList *list) -> std::optional<QList<ContactInfoPtr>> {
              if (!list)
                  return std::nullopt;
              {
                  std::lock_guard guard(m_core->lock());
                  m_building = true;
                  m_changedWhileBuilding.clear();
              }
              return list->allContacts();
          });
    if (!taken)
        return;
    const QList<ContactInfoPtr> &contacts = *taken;
    QList<Row> rows;
    rows.reserve(contacts.size() * 2);
    for (const ContactInfoPtr &contact : contacts)
        appendRows(rows, *contact);
    int base = 0;
    {
        std::lock_guard guard(m_core->lock());
        base = _t9RecordId;
        _t9RecordId += int(rows.size());
    }

    // Everything of the new index is made here, without the lock: searches go on over the old one.
    T9IndexBuild build;
    std::vector<T9SearchItemPtr> items;
    items.reserve(size_t(rows.size()));
    QHash<int, QList<int>> idsOfRecord;
    idsOfRecord.reserve(contacts.size());
    QHash<QPair<int, QString>, int> rowKeys;
    rowKeys.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        const int id = base + int(i);
        auto item = std::make_shared<T9SearchItem>();
        item->setRecordId(row.recordId);
        item->setT9RecordId(id);
        item->setPhoneNumber(row.number);
        item->setName(row.text);
        item->setSearchContentIsNameOrPhone(row.nameOrPhone);
        const QPair<int, QString> key { row.recordId, row.number };
        const auto found = rowKeys.constFind(key);
        item->setRowKey(found != rowKeys.cend() ? *found : *rowKeys.insert(key, int(rowKeys.size())));
        items.push_back(item);
        idsOfRecord[row.recordId].append(id);
        build.add(id, utf16(row.text), utf16(row.number));
    }

    {
        std::lock_guard guard(m_core->lock());
        m_core->t9CoreReplaceIndex(build);
        m_items.swap(items);
        forgetRows();
        m_itemsBase = base;
        m_idsOfRecord.swap(idsOfRecord);
        m_rowKeys.swap(rowKeys);
        m_rowListed.clear();
        m_listing = 0;
        m_building = false;
        // Contacts changed while the build ran may have been read before their change: take them again.
        const QSet<int> changed = std::exchange(m_changedWhileBuilding, {});
        for (int recordId : changed) {
            deleteOneSearchItem(recordId);
            addOneNewSearchItem(recordId);
        }
        // Digits typed while the book was read are searched again, over the new index.
        ContactHooks::instance().dialRerunKeypadSearch();
    }
    // A first key matches most of a big book (tens of milliseconds to search at 10,000 persons): search
    // those here rather than on the keystroke.
    m_core->t9CoreWarmOneKeyQueries();
    keepOneKeyRows();
    warmNumbers();
}

void T9SearchManager::noteChange(int recordId)
{
    if (m_building)
        m_changedWhileBuilding.insert(recordId);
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
    putItem(_t9RecordId, item);
    m_idsOfRecord[recordId].append(_t9RecordId);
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
    noteChange(contact->rcdId());
    QList<Row> rows;
    appendRows(rows, *contact);
    for (const Row &row : std::as_const(rows))
        addEntry(row.recordId, row.text, row.number, row.nameOrPhone);
    warmOneKeyQueriesSoon();
}

void T9SearchManager::addNoneNameOrPhoneContent2T9(
    const QString &text, int recordId, const QStringList &phoneList)
{
    if (text.isEmpty())
        return;
    std::lock_guard guard(m_core->lock());
    for (const QString &number : phoneList)
        addEntry(recordId, text, number, false);
    warmOneKeyQueriesSoon();
}

void T9SearchManager::addOneNewSearchItem(int recordId)
{
    const ContactInfoPtr contact = ContactsList::withCurrent(
        [recordId](ContactsList *list) { return list ? list->getContactInfoByRcdId(recordId) : ContactInfoPtr(); });
    if (contact)
        addContactInfo2T9Search(contact);
}

void T9SearchManager::deleteOneSearchItem(int recordId)
{
    std::lock_guard guard(m_core->lock());
    noteChange(recordId);
    const QList<int> keys = m_idsOfRecord.take(recordId);
    for (int key : keys) {
        m_core->t9CoreRemoveItem(key);
        if (T9SearchItemPtr *slot = itemSlot(key))
            slot->reset();
    }
    if (!keys.isEmpty()) {
        forgetRows();
        warmOneKeyQueriesSoon();
    }
}

void T9SearchManager::warmOneKeyQueriesSoon()
{
    // A change of one contact drops the one-key hits; a run of changes (a whole group edited) warms
    // them once, after the last.
    if (m_warmQueued.exchange(true))
        return;
    m_t9Queue->async([this] {
        m_warmQueued = false;
        m_core->t9CoreWarmOneKeyQueries();
        keepOneKeyRows();
        warmNumbers();
    });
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
    if (const auto kept = m_rowsKept.constFind(query); kept != m_rowsKept.cend()) {
        // Made the current query all the same: it is the one the rows' match renderings show.
        m_core->t9SelectByDigits(query.toStdString());
        if (m_modesOf != query) {
            applyModes(*kept);
            m_modesOf = query;
        }
        resultArray = kept->rows;
        warmNextKeysSoon(query);
        return;
    }
    std::vector<int> nameIds, phoneIds;
    m_core->t9SearchByDigits(query.toStdString(), nameIds, phoneIds);
    m_modesOf = query;
    if (query.size() == 1) {
        // A one-key query's rows are kept with their modes, for the next time it is typed.
        KeptRows listed = listRows(nameIds, phoneIds);
        applyModes(listed);
        resultArray = listed.rows;
        m_rowsKept.insert(query, std::move(listed));
    } else {
        resultArray.clear();
        transformVector2Array(nameIds, phoneIds, resultArray);
    }
    warmNextKeysSoon(query);
}

void T9SearchManager::applyModes(const KeptRows &listed)
{
    for (qsizetype i = 0; i < listed.rows.size(); ++i)
        listed.rows.at(i)->setMatchMode(listed.modes[size_t(i)]);
}

void T9SearchManager::warmNextKeysSoon(const QString &query)
{
    // While the finger goes to the next key: the second key of a big book narrows tens of thousands of
    // hits, and each later one thousands. Only the last query typed is warmed; one typed since makes its
    // own.
    if (query.size() >= kMaxQueryLength)
        return;
    m_nextKeysOf = query;
    // Once the hits of this key are painted: each row's paint renders its match under the core's lock,
    // which the warm holds for a whole search at a time.
    platform::dispatch_main_after_pending([this, typed = query] {
        m_t9Queue->async([this, typed] {
            // Asked under the core's lock, which the typing holds while it sets the query.
            const auto wanted = [this, &typed] { return m_nextKeysOf == typed; };
            m_core->t9CoreWarmNextKeys(typed.toStdString(), wanted);
            keepNextKeyRows(typed, wanted);
        });
    });
}

void T9SearchManager::keepNextKeyRows(const QString &typed, const std::function<bool()> &wanted)
{
    // The rows of the ten keys after the one typed, listed from their warmed hits: a row per hit's
    // record and number is made from each hit's item, all over memory, thousands on a big book's second
    // key. Rows are kept for the one-key queries, the way typed and its next keys only.
    {
        std::lock_guard guard(m_core->lock());
        if (!wanted())
            return;
        m_rowsKept.removeIf([&](const auto &kept) {
            const QString &query = kept.key();
            return query.size() > 1 && !typed.startsWith(query)
                && !(query.size() == typed.size() + 1 && query.startsWith(typed));
        });
    }
    for (const char key : std::string_view("0123456789")) {
        std::lock_guard guard(m_core->lock());
        if (!wanted())
            return;
        keepRowsOfKeptHits(typed + QChar::fromLatin1(key));
    }
}

void T9SearchManager::forgetRows()
{
    m_rowsKept.clear();
    m_modesOf.clear();
}

void T9SearchManager::keepOneKeyRows()
{
    // The rows of every one-key query the core keeps hits of, made without setting any item's mode: the
    // rows on screen go on showing theirs.
    for (const char key : std::string_view("023456789")) {
        std::lock_guard guard(m_core->lock());
        keepRowsOfKeptHits(QString(QChar::fromLatin1(key)));
    }
}

void T9SearchManager::keepRowsOfKeptHits(const QString &query)
{
    std::vector<int> nameIds, phoneIds;
    if (m_rowsKept.contains(query) || !m_core->t9CoreKeptHits(query.toStdString(), nameIds, phoneIds))
        return;
    m_rowsKept.insert(query, listRows(nameIds, phoneIds));
}

bool T9SearchManager::isPhoneNumberExistInT9(const QString &text)
{
    if (text.isEmpty())
        return false;
    return m_core->t9CoreHasHits(text.toStdString());
}

void T9SearchManager::warmNumbersSoon(const QStringList &numbers)
{
    std::vector<std::string> wanted;
    wanted.reserve(size_t(numbers.size()));
    for (const QString &number : numbers) {
        if (!number.isEmpty())
            wanted.push_back(number.toStdString());
    }
    {
        std::lock_guard guard(m_core->lock());
        m_numbersToWarm = std::move(wanted);
    }
    m_t9Queue->async([this] { warmNumbers(); });
}

void T9SearchManager::warmNumbers()
{
    std::vector<std::string> numbers;
    {
        std::lock_guard guard(m_core->lock());
        numbers = m_numbersToWarm;
    }
    // One number at a time under the lock: a keystroke waits at most one number's search.
    for (const std::string &number : numbers)
        m_core->t9CoreHasHits(number);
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
    const KeptRows listed = listRows(nameIds, phoneIds);
    applyModes(listed);
    resultArray.append(listed.rows);
}

T9SearchManager::KeptRows T9SearchManager::listRows(const std::vector<int> &nameIds, const std::vector<int> &phoneIds)
{
    std::lock_guard guard(m_core->lock());
    // A row is a record id with a number ("%@key%@"); their keys were given out as the items were made, so
    // a query only marks small integers. The first hit of a row lists it, with the mode that hit shows.
    m_rowListed.resize(m_rowKeys.size(), 0);
    const unsigned listing = ++m_listing;
    KeptRows listed;
    listed.rows.reserve(qsizetype(nameIds.size() + phoneIds.size()));
    listed.modes.reserve(nameIds.size() + phoneIds.size());
    auto take = [&](int id, int modeForName, int modeForOther) {
        const T9SearchItemPtr *found = itemSlot(id);
        if (!found || !*found)
            return;
        const T9SearchItem &item = **found;
        unsigned &mark = m_rowListed[size_t(item.rowKey())];
        if (mark == listing)
            return;
        mark = listing;
        listed.rows.append(*found);
        listed.modes.push_back(qint8(item.searchContentIsNameOrPhone() ? modeForName : modeForOther));
    };
    for (int id : nameIds)
        take(id, 1, 3);
    for (int id : phoneIds)
        take(id, 2, 2);
    return listed;
}

T9SearchItemPtr *T9SearchManager::itemSlot(int t9Id)
{
    const qint64 at = qint64(t9Id) - m_itemsBase;
    return at >= 0 && at < qint64(m_items.size()) ? &m_items[size_t(at)] : nullptr;
}

void T9SearchManager::putItem(int t9Id, T9SearchItemPtr item)
{
    if (m_items.empty())
        m_itemsBase = t9Id;
    if (t9Id < m_itemsBase) {
        m_items.insert(m_items.begin(), size_t(m_itemsBase - t9Id), nullptr);
        m_itemsBase = t9Id;
    }
    const size_t at = size_t(t9Id - m_itemsBase);
    if (at >= m_items.size())
        m_items.resize(at + 1);
    m_items[at] = std::move(item);
    forgetRows();
}

QHash<int, T9SearchItemPtr> T9SearchManager::t9Id2RecordIdMap() const
{
    std::lock_guard guard(m_core->lock());
    QHash<int, T9SearchItemPtr> map;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i])
            map.insert(m_itemsBase + int(i), m_items[i]);
    }
    return map;
}

void T9SearchManager::setT9Id2RecordIdMap(const QHash<int, T9SearchItemPtr> &map)
{
    std::lock_guard guard(m_core->lock());
    m_items.clear();
    m_idsOfRecord.clear();
    forgetRows();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        it.value()->setRowKey(rowKeyFor(*it.value()));
        m_idsOfRecord[it.value()->recordId()].append(it.key());
        putItem(it.key(), it.value());
    }
}
