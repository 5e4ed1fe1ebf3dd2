#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "dialer/T9SearchItem.h"
#include "platform/Dispatch.h"

class ContactInfo;
class T9SearchCoreManager;

// The address book's T9 index as the screens see it: one entry per number of each contact (and per
// number again for its company and note), each under an id of its own that is never reused. Filled from
// the in-memory address book once it is loaded, kept current contact by contact, asked for keypad
// queries by the dial screen. Every operation holds the core's lock, so the build on t9Queue, the
// checker's changes and the searches on the GUI thread never interleave inside one operation.
class T9SearchManager
{
public:
    static T9SearchManager *sharedInstance();
    ~T9SearchManager();
    T9SearchManager(const T9SearchManager &) = delete;
    T9SearchManager &operator=(const T9SearchManager &) = delete;

    // Builds the index from the whole address book on t9Queue; returns at once.
    void initT9SearchData();
    void addContactInfo2T9Search(const std::shared_ptr<ContactInfo> &contact);
    void addNoneNameOrPhoneContent2T9(const QString &text, int recordId, const QStringList &phoneList);
    void addOneNewSearchItem(int recordId);
    void deleteOneSearchItem(int recordId);
    void modifyOneSearchItem(int recordId);

    // One keypad query; the list keeps its contents when the query, without "#" and "*", is empty or
    // longer than 24 characters.
    void getSearchResult(const QString &text, QList<T9SearchItemPtr> &resultArray);
    bool isPhoneNumberExistInT9(const QString &text);
    void getInfoByIdPinYin(int t9Id, QString &pinYin, QList<int> &pinYinPos, QList<int> &namePos);
    void getInfoByIdPhoneNumber(int t9Id, QString &phoneNumber, QList<int> &phonePos);
    void transformVector2Array(const std::vector<int> &nameIds, const std::vector<int> &phoneIds,
        QList<T9SearchItemPtr> &resultArray);

    QHash<int, T9SearchItemPtr> t9Id2RecordIdMap() const;
    void setT9Id2RecordIdMap(const QHash<int, T9SearchItemPtr> &map);

    platform::SerialQueue &t9Queue() { return *m_t9Queue; }

    // Waits for the index build, then forgets every entry and id, as at start-up.
    static void resetForTesting();

    static constexpr int kMaxQueryLength = 24;

private:
    T9SearchManager();
    void addEntry(int recordId, const QString &name, const QString &number, bool nameOrPhone);
    int rowKeyFor(const T9SearchItem &item);

    int _t9RecordId = 0;
    T9SearchCoreManager *m_core;
    std::unique_ptr<platform::SerialQueue> m_t9Queue;
    QHash<int, T9SearchItemPtr> m_t9Id2RecordIdMap;
    // One row key per (record id, number) ever indexed, and the marks of the rows a query has listed.
    QHash<QPair<int, QString>, int> m_rowKeys;
    std::vector<unsigned> m_rowListed;
    unsigned m_listing = 0;
};
