/*
 * Keeps the friend list as one flat array of rows and answers questions about their heights and
 * positions. setRows() replaces everything at once and computes the running tops, so rowTop() and
 * contentHeight() are plain lookups that hold until the next setRows(). Heights come from
 * heightOf() for the tops and for the size hint alike, which keeps scrolling positions and drawn
 * rows in agreement.
 */
#include "friends/screens/FriendRowsModel.h"

#include <QSize>

#include "ui/RowRecord.h"

int FriendRowsModel::heightOf(const Row &row)
{
    switch (row.kind) {
    case Kind::Header:
        return row.height;
    case Kind::Strip:
        return kStripHeight;
    case Kind::Empty:
        return kNoticeHeight;
    case Kind::Footer:
        return kFooterHeight;
    case Kind::Letter:
    case Kind::Birthday:
    case Kind::Search:
        break;
    }
    return kFriendHeight;
}

FriendRowsModel::FriendRowsModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void FriendRowsModel::setRows(QList<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // One more entry than rows, the last holding the total. A strip, a friend and a footer give 0,
    // 68, 124 and 214, so rowTop(3) is the end of the content.
    m_tops.resize(m_rows.size() + 1);
    int top = 0;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        m_tops[i] = top;
        top += heightOf(m_rows.at(i));
    }
    m_tops[m_rows.size()] = top;
    endResetModel();
}

const FriendRowsModel::Row &FriendRowsModel::row(int index) const
{
    // An index out of range gets this shared blank row, so callers always receive a valid
    // reference. References into m_rows last only until the next setRows().
    static const Row none { Kind::Empty, {}, nullptr, -1, 0 };
    return index >= 0 && index < m_rows.size() ? m_rows.at(index) : none;
}

int FriendRowsModel::rowTop(int index) const
{
    return index >= 0 && index < m_tops.size() ? m_tops.at(index) : -1;
}

int FriendRowsModel::sectionRow(int section) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).section == section)
            return int(i);
    }
    return -1;
}

int FriendRowsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent reports none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FriendRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (r.kind == Kind::Footer)
            return QStringLiteral("邀请好友");
        return r.text;
    case Qt::SizeHintRole:
        return QSize(0, heightOf(r));
    case RowRecord::kRole:
        return r.friendInfo ? RowRecord::friendRow(r.friendInfo->voxlinId()) : QVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> FriendRowsModel::roleNames() const
{
    return RowRecord::addedTo(QAbstractListModel::roleNames());
}
