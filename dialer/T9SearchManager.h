#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "dialer/T9SearchItem.h"
#include "platform/Dispatch.h"

class ContactInfo;
class T9SearchCoreManager;

// The address book's T9 index as the screens see it: one entry per number of each contact (and per
// number again for its company and note), each under an id of its own that is never reused. Built whole
// from each snapshot of the in-memory address book on t9Queue and swapped in, replacing the one before;
// kept current contact by contact in between; asked for keypad queries by the dial screen. Every
// operation holds the core's lock, so the swap, the checker's changes and the searches on the GUI
// thread never interleave inside one operation, while the build itself runs without it. Any thread.
class T9SearchManager
{
public:
    static T9SearchManager *sharedInstance();
    ~T9SearchManager();
    T9SearchManager(const T9SearchManager &) = delete;
    T9SearchManager &operator=(const T9SearchManager &) = delete;

    // Builds a new index from the whole address book on t9Queue and puts it in place of the current one;
    // returns at once. Changes of single contacts made while it builds are carried over.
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
    // Answers isPhoneNumberExistInT9 for these numbers on t9Queue, now and after every later change of
    // the index, so that a key typed over a call history finds them answered (only the last set given
    // is kept).
    void warmNumbersSoon(const QStringList &numbers);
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
    struct Snapshot;

    T9SearchManager();
    void buildFromAddressBook();
    void addEntry(int recordId, const QString &name, const QString &number, bool nameOrPhone);
    int rowKeyFor(const T9SearchItem &item);
    T9SearchItemPtr *itemSlot(int t9Id);
    void putItem(int t9Id, T9SearchItemPtr item);
    // Records a single-contact change for a build under way, which re-applies it after its swap.
    void noteChange(int recordId);
    void warmOneKeyQueriesSoon();

    int _t9RecordId = 0;
    T9SearchCoreManager *m_core;
    std::unique_ptr<platform::SerialQueue> m_t9Queue;
    // The items by id, at index id - m_itemsBase: a query turns thousands of ids into rows, and a vector
    // does that without hashing. Ids only grow, so single adds after a build extend it at its end.
    std::vector<T9SearchItemPtr> m_items;
    int m_itemsBase = 0;
    // The ids of each record's entries, so that a change of one contact touches only its own.
    QHash<int, QList<int>> m_idsOfRecord;
    // One row key per (record id, number) indexed since the last build, and the marks of the rows a
    // query has listed.
    QHash<QPair<int, QString>, int> m_rowKeys;
    std::vector<unsigned> m_rowListed;
    unsigned m_listing = 0;
    bool m_building = false;
    QSet<int> m_changedWhileBuilding;
    std::atomic<bool> m_warmQueued { false };
    // The numbers warmNumbersSoon was last given, under the core's lock.
    std::vector<std::string> m_numbersToWarm;
    void warmNumbers();
    // The rows of each one-key query since the items last changed, with the mode each row shows: a
    // first key lists most of a big book (89,000 rows at 50,000 persons), and making its rows again
    // touched every hit's item. The query whose modes the listed items carry now, if any: a row's mode
    // is set on its item, and another query's rows may have set another.
    struct KeptRows
    {
        QList<T9SearchItemPtr> rows;
        std::vector<qint8> modes;
    };
    QHash<QString, KeptRows> m_rowsKept;
    QString m_modesOf;
    void forgetRows();
    // The rows of a query's hits, one per record and number, each with the mode its first hit shows;
    // sets no item's mode (applyModes does).
    KeptRows listRows(const std::vector<int> &nameIds, const std::vector<int> &phoneIds);
    static void applyModes(const KeptRows &listed);
    void keepOneKeyRows();
    // Lists and keeps the rows of a query whose hits the core keeps, unless they are kept already; under
    // the core's lock.
    void keepRowsOfKeptHits(const QString &query);
    // The query typed last, whose next keys are to be warmed, under the core's lock.
    QString m_nextKeysOf;
    void warmNextKeysSoon(const QString &query);
    void keepNextKeyRows(const QString &typed, const std::function<bool()> &wanted);
};
