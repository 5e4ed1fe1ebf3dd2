#include "dialer/DialRowsModel.h"

#include <QSize>

#include "dialer/DialController.h"

DialRowsModel::DialRowsModel(const DialController *dial, QObject *parent)
    : QAbstractListModel(parent)
    , m_dial(dial)
{
}

void DialRowsModel::reload()
{
    beginResetModel();
    m_count = m_dial->rowCount();
    endResetModel();
}

int DialRowsModel::heightOf(int row) const
{
    return row == m_dial->expandedRow() ? DialController::kExpandedRowHeight : DialController::kRowHeight;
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
    // The row's name as its cell shows it, for keyboard search, accessibility and the test driver; the
    // delegate paints the whole row.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const int row = index.row();
        if (m_dial->isShowingSearch()) {
            const auto &hits = m_dial->searchResult();
            return row < hits.size() && hits.at(row) ? hits.at(row)->name() : QString();
        }
        const CallRecord record = m_dial->historyRow(row);
        const QString name = record.name.isEmpty() ? record.phone : record.name;
        // A group of calls shows its count beside the name; a reader hears it too.
        if (role == Qt::AccessibleTextRole && record.groupCount >= 2)
            return QStringLiteral("%1 (%2)").arg(name).arg(record.groupCount);
        return name;
    }
    return {};
}
