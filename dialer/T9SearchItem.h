#pragma once

#include <QList>
#include <QString>

#include <memory>

// One T9 index entry as the screens see it: a contact's name (or company or note) with one of its
// numbers. `matchMode` says how the last query found it: 1 name, 2 number, 3 company or note; the dial
// screen uses 4 for its call-history rows.
class T9SearchItem
{
public:
    int t9RecordId() const { return m_t9RecordId; }
    void setT9RecordId(int v) { m_t9RecordId = v; }
    int recordId() const { return m_recordId; }
    void setRecordId(int v) { m_recordId = v; }
    QString phoneNumber() const { return m_phoneNumber; }
    void setPhoneNumber(const QString &v) { m_phoneNumber = v; }
    QString name() const { return m_name; }
    void setName(const QString &v) { m_name = v; }
    bool searchContentIsNameOrPhone() const { return m_searchContentIsNameOrPhone; }
    void setSearchContentIsNameOrPhone(bool v) { m_searchContentIsNameOrPhone = v; }
    int matchMode() const { return m_matchMode; }
    void setMatchMode(int v) { m_matchMode = v; }
    // The manager's small number for this item's (recordId, phoneNumber): one result row each.
    int rowKey() const { return m_rowKey; }
    void setRowKey(int v) { m_rowKey = v; }

private:
    int m_rowKey = -1;
    int m_t9RecordId = 0;
    int m_recordId = 0;
    QString m_phoneNumber;
    QString m_name;
    bool m_searchContentIsNameOrPhone = true;
    int m_matchMode = 0;
};

using T9SearchItemPtr = std::shared_ptr<T9SearchItem>;

// The display form of one result row: texts and the positions to colour in each.
class T9SearchItemWrapper
{
public:
    QString phone() const { return m_phone; }
    void setPhone(const QString &v) { m_phone = v; }
    QString name() const { return m_name; }
    void setName(const QString &v) { m_name = v; }
    QString pinYin() const { return m_pinYin; }
    void setPinYin(const QString &v) { m_pinYin = v; }
    QList<int> &phonePos() { return m_phonePos; }
    QList<int> &namePos() { return m_namePos; }
    QList<int> &pinYinPos() { return m_pinYinPos; }
    const QList<int> &phonePos() const { return m_phonePos; }
    const QList<int> &namePos() const { return m_namePos; }
    const QList<int> &pinYinPos() const { return m_pinYinPos; }
    int matchMode() const { return m_matchMode; }
    void setMatchMode(int v) { m_matchMode = v; }
    int recordId() const { return m_recordId; }
    void setRecordId(int v) { m_recordId = v; }

private:
    QString m_phone;
    QString m_name;
    QString m_pinYin;
    QList<int> m_phonePos;
    QList<int> m_namePos;
    QList<int> m_pinYinPos;
    int m_matchMode = 0;
    int m_recordId = 0;
};
