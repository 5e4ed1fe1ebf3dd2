#include "grouptalk/GroupChatListModel.h"

#include "grouptalk/GroupChatCell.h"
#include "grouptalk/GroupChatView.h"

GroupChatListModel::Seen GroupChatListModel::seenOf(const ChatCellObject &row, bool userIsCreater)
{
    const GroupMember &member = *row.groupMember;
    const UserBaseInfoPtr profile = member.userBaseInfo();
    return { member.showName(), GroupChatCell::shownStatus(member), profile ? profile->faceUrl() : QString(),
        row.isCreateor, GroupChatView::rowButtonTitles(member.callStatus(), userIsCreater) };
}

bool GroupChatListModel::setRows(const QList<ChatCellObjectPtr> &rows, bool userIsCreater)
{
    QList<ChatCellObjectPtr> kept;
    kept.reserve(rows.size());
    for (const ChatCellObjectPtr &row : rows) {
        // A row without a member cannot be shown or acted on.
        if (row && row->groupMember)
            kept.append(row);
    }
    QList<Seen> seen;
    seen.reserve(kept.size());
    for (const ChatCellObjectPtr &row : std::as_const(kept))
        seen.append(seenOf(*row, userIsCreater));
    // The call reads its members afresh as new objects (a pull, an entry, a re-read of the call):
    // the same members in the same order are the same rows.
    const auto idsOf = [](const QList<ChatCellObjectPtr> &list) {
        QStringList ids;
        ids.reserve(list.size());
        for (const ChatCellObjectPtr &row : list)
            ids.append(row->groupMember->userId());
        return ids;
    };
    if (idsOf(kept) != idsOf(m_rows)) {
        beginResetModel();
        m_rows = kept;
        m_seen = seen;
        endResetModel();
        return true;
    }
    m_rows = kept;
    // The same rows in the same order: only those that show something else are repainted, each run
    // of neighbours in one notice.
    for (int i = 0; i < seen.size();) {
        if (seen.at(i) == m_seen.at(i)) {
            ++i;
            continue;
        }
        int last = i;
        while (last + 1 < seen.size() && !(seen.at(last + 1) == m_seen.at(last + 1)))
            ++last;
        for (int j = i; j <= last; ++j)
            m_seen[j] = seen.at(j);
        emit dataChanged(index(i), index(last));
        i = last + 1;
    }
    return false;
}

ChatCellObjectPtr GroupChatListModel::row(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

int GroupChatListModel::rowOf(const QString &userId) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i)->groupMember->userId() == userId)
            return i;
    return -1;
}

int GroupChatListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant GroupChatListModel::data(const QModelIndex &index, int role) const
{
    if (index.parent().isValid() || index.row() < 0 || index.row() >= m_seen.size())
        return {};
    const Seen &seen = m_seen.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return seen.name;
    if (role == StatusRole)
        return seen.status;
    return {};
}
