/*
 * Holds the rows as handed over and answers the view and PickerRowDelegate from them. setRows
 * replaces list and look within one reset, so the view is not told of new rows while the old mode
 * still stands; references taken from row() end there.
 */
#include "contacts/PickerRowsModel.h"

#include <QSize>

int PickerRowsModel::heightOf(Kind kind)
{
    switch (kind) {
    case Kind::Header:
        return kHeaderHeight;
    case Kind::Footer:
        return kFooterHeight;
    case Kind::Entry:
        break;
    }
    return kEntryHeight;
}

PickerRowsModel::PickerRowsModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void PickerRowsModel::setRows(QList<Row> rows, const Look &look)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_look = look;
    endResetModel();
}

const PickerRowsModel::Row &PickerRowsModel::row(int index) const
{
    // An index out of range gets an empty header instead of a failure: it measures 25 high and
    // carries no entry.
    static const Row none { Kind::Header, {}, 0, -1, nullptr, {} };
    return index >= 0 && index < m_rows.size() ? m_rows.at(index) : none;
}

// Matched on the stored pair, not computed: in a list of header, (1, 0), (1, 1), header, (2, 0),
// rowOf(2, 0) gives 4.
int PickerRowsModel::rowOf(int section, int row) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const Row &r = m_rows.at(i);
        if (r.kind == Kind::Entry && r.section == section && r.row == row)
            return int(i);
    }
    return -1;
}

int PickerRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PickerRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (r.kind == Kind::Footer)
            return QStringLiteral("邀请好友");
        return r.kind == Kind::Header ? r.key : r.entry ? r.entry->name() : QString();
    case Qt::SizeHintRole:
        return QSize(0, heightOf(r.kind));
    default:
        return {};
    }
}
