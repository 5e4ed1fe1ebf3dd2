/*
 * Serves either the call history or the current search hits to the list, with rows, heights and
 * names all depending on state that reload() sets in one step. The row count is a snapshot taken
 * there, while the history can be replaced or shortened at other times without a model signal. For
 * that reason the history accessors check the vector's real size as well as the count, and a
 * reload must follow a history change.
 */
#include "dialer/DialRowsModel.h"

#include <QSize>

#include "core/MyLog.h"
#include "ui/RowRecord.h"

// Leaves m_count as it was and emits nothing; a row outside the history is ignored.
void DialRowsModel::removeHistoryRow(int row)
{
    if (row >= 0 && row < int(m_history.size()))
        m_history.erase(m_history.begin() + row);
}

void DialRowsModel::reload(
    bool showingSearch, const QList<T9SearchItemPtr> &hits, const QString &typed, int expandedRow)
{
    beginResetModel();
    m_showingSearch = showingSearch;
    m_hits = hits;
    m_typed = typed;
    m_expandedRow = expandedRow;
    m_count = showingSearch ? int(m_hits.size()) : int(m_history.size());
    endResetModel();
}

int DialRowsModel::heightOf(int row) const
{
    // The row >= 0 test matters because an m_expandedRow of -1 means no expanded row, and a row of
    // -1 would otherwise match it.
    return row >= 0 && row == m_expandedRow ? dialrows::kExpandedRowHeight : dialrows::kRowHeight;
}

CallRecord DialRowsModel::historyRow(int row) const
{
    if (row < 0 || row >= int(m_history.size())) {
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("TEST 通话记录为空，返回默认"));
        return {};
    }
    return m_history[size_t(row)];
}

T9SearchItemWrapper DialRowsModel::hitRow(int row) const
{
    return row >= 0 && row < m_hits.size() ? dialrows::hitRow(m_hits.at(row), m_typed) : T9SearchItemWrapper();
}

QString DialRowsModel::rowNumber(int row) const
{
    // A row still within m_count but already gone from the history passes this test; historyRow()
    // then returns a default record.
    if (row < 0 || row >= m_count)
        return {};
    return m_showingSearch ? hitRow(row).phone() : dialrows::callNumber(historyRow(row));
}

int DialRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

QVariant DialRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_count)
        return {};
    if (role == Qt::SizeHintRole)
        return QSize(0, heightOf(index.row()));
    if (role == RowRecord::kRole) {
        // Search hits carry no call record, so this role is empty for them.
        if (m_showingSearch || index.row() >= int(m_history.size()))
            return {};
        const CallRecord &record = m_history[size_t(index.row())];
        return RowRecord::call(record.phone, record.tick);
    }
    // The row's name as its cell shows it, for keyboard search, accessibility and the test driver; the
    // delegate paints the whole row.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const int row = index.row();
        if (m_showingSearch)
            return m_hits.at(row) ? m_hits.at(row)->name() : QString();
        // The history may have changed since the count was taken (the reload follows at once).
        if (row >= int(m_history.size()))
            return QString();
        // An unnamed group of 3 calls from 10086 displays as 10086 and is read out as 10086 (3).
        const CallRecord &record = m_history[size_t(row)];
        const QString name = record.name.isEmpty() ? record.phone : record.name;
        // A group of calls shows its count beside the name; a reader hears it too.
        if (role == Qt::AccessibleTextRole && record.groupCount >= 2)
            return QStringLiteral("%1 (%2)").arg(name).arg(record.groupCount);
        return name;
    }
    return {};
}

QHash<int, QByteArray> DialRowsModel::roleNames() const
{
    return RowRecord::addedTo(QAbstractListModel::roleNames());
}
