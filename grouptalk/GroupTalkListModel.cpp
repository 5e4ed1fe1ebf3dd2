/*
 * Feeds a list view from groups and tips that are set separately: the groups alone decide the
 * rows, and the tips only mark them.
 */
#include "grouptalk/GroupTalkListModel.h"

#include "ui/RowRecord.h"

void GroupTalkListModel::setGroups(const QList<GroupObjectPtr> &groups)
{
    beginResetModel();
    m_groups = groups;
    endResetModel();
}

void GroupTalkListModel::setTips(const QHash<QString, QString> &tips)
{
    m_tips = tips;
    // A tip may have gone as well as come, so the whole range is announced; without rows there is
    // no valid index to announce.
    if (!m_groups.isEmpty())
        emit dataChanged(index(0), index(int(m_groups.size()) - 1));
}

GroupObjectPtr GroupTalkListModel::group(int row) const
{
    return row >= 0 && row < m_groups.size() ? m_groups.at(row) : nullptr;
}

int GroupTalkListModel::rowOf(const QString &groupId) const
{
    for (int i = 0; i < m_groups.size(); ++i)
        if (m_groups.at(i) && m_groups.at(i)->groupId() == groupId)
            return i;
    // group() answers null for -1, so the result can be passed straight on.
    return -1;
}

int GroupTalkListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_groups.size());
}

QVariant GroupTalkListModel::data(const QModelIndex &index, int role) const
{
    // group() checks the range, so an invalid index, whose row is -1, ends in the empty answer
    // below.
    const GroupObjectPtr g = group(index.row());
    if (!g || index.parent().isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return g->name().isEmpty() ? QStringLiteral("Voxlin群") : g->name();
    if (role == RowRecord::kRole)
        return RowRecord::group(g->groupId());
    return {};
}

QHash<int, QByteArray> GroupTalkListModel::roleNames() const
{
    return RowRecord::addedTo(QAbstractListModel::roleNames());
}
