#include "contacts/ContactsListModel.h"

#include <QHash>

#include <algorithm>


namespace {

// The positions (into `values`) of one longest strictly increasing run of values, in order.
QList<int> longestIncreasing(const QList<int> &values)
{
    QList<int> tails; // position of the smallest tail of each length
    QList<int> before(values.size(), -1);
    for (int i = 0; i < values.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), values.at(i),
            [&values](int position, int value) { return values.at(position) < value; });
        if (at != tails.begin())
            before[i] = *(at - 1);
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QList<int> run(tails.size());
    int n = int(tails.size());
    for (int i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = before.at(i))
        run[--n] = i;
    return run;
}

} // namespace

int ContactsListModel::heightOf(Kind kind)
{
    switch (kind) {
    case Kind::Header:
        return kHeaderHeight;
    case Kind::Footer:
        return kFooterHeight;
    case Kind::Members:
    case Kind::Person:
        break;
    }
    return kPersonHeight;
}

ContactsListModel::ContactsListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void ContactsListModel::setRows(QList<Row> rows, bool search)
{
    if (search == m_search && !m_rows.isEmpty() && !rows.isEmpty() && applyChanges(rows)) {
        m_rows = std::move(rows);
        measure();
        // Kept rows may show a person edited in place; their heights stay.
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), { Qt::DisplayRole });
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    m_search = search;
    measure();
    endResetModel();
}

bool ContactsListModel::applyChanges(QList<Row> &rows)
{
    QHash<contacts::Row, int> newAt;
    newAt.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        if (newAt.contains(rows.at(i)))
            return false;
        newAt.insert(rows.at(i), i);
    }
    // Each old row's place among the new ones (-1: gone).
    QList<int> oldToNew(m_rows.size(), -1);
    QList<bool> taken(rows.size(), false);
    for (int i = 0; i < m_rows.size(); ++i) {
        const int at = newAt.value(m_rows.at(i), -1);
        if (at >= 0 && taken.at(at))
            return false;
        if (at >= 0)
            taken[at] = true;
        oldToNew[i] = at;
    }
    // The rows kept: the most old rows whose order the new rows keep; a row that moved past others goes
    // and comes again.
    QList<int> keptOld;
    QList<int> keptNewAt;
    for (int i = 0; i < oldToNew.size(); ++i) {
        if (oldToNew.at(i) >= 0) {
            keptOld.append(i);
            keptNewAt.append(oldToNew.at(i));
        }
    }
    QList<bool> keep(m_rows.size(), false);
    QList<bool> kept(rows.size(), false);
    for (int position : longestIncreasing(keptNewAt)) {
        keep[keptOld.at(position)] = true;
        kept[keptNewAt.at(position)] = true;
    }
    // Many scattered changes (a new search, another filter) or most rows changed (the book's first load)
    // are a new list rather than an edit.
    const auto runs = [](const QList<bool> &stays) {
        int count = 0;
        for (int i = 0; i < stays.size(); ++i)
            count += !stays.at(i) && (i == 0 || stays.at(i - 1));
        return count;
    };
    const qsizetype changed = keep.count(false) + kept.count(false);
    if (runs(keep) + runs(kept) > kMaxChangeRuns
        || (changed > kMaxChangeRows && 2 * changed > std::max(rows.size(), m_rows.size())))
        return false;
    for (int last = int(m_rows.size()) - 1; last >= 0;) {
        if (keep.at(last)) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !keep.at(first - 1))
            --first;
        beginRemoveRows({}, first, last);
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
    for (int first = 0; first < rows.size();) {
        if (kept.at(first)) {
            ++first;
            continue;
        }
        int last = first;
        while (last + 1 < rows.size() && !kept.at(last + 1))
            ++last;
        beginInsertRows({}, first, last);
        m_rows = m_rows.first(first) + rows.mid(first, last - first + 1) + m_rows.sliced(first);
        endInsertRows();
        first = last + 1;
    }
    return true;
}

void ContactsListModel::measure()
{
    m_tops.resize(m_rows.size() + 1);
    m_headers = 0;
    int top = 0;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        m_tops[i] = top;
        top += heightOf(m_rows.at(i).kind);
        m_headers += m_rows.at(i).kind == Kind::Header;
    }
    m_tops[m_rows.size()] = top;
}

const ContactsListModel::Row &ContactsListModel::row(int index) const
{
    static const Row none;
    return index >= 0 && index < m_rows.size() ? m_rows.at(index) : none;
}

int ContactsListModel::rowTop(int index) const
{
    return index >= 0 && index < m_tops.size() ? m_tops.at(index) : -1;
}

int ContactsListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ContactsListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return int(r.kind);
    case KeyRole:
        return r.key;
    case Qt::AccessibleTextRole:
        // The line painted under the members row's name, for whoever reads the rows rather than sees them.
        return r.kind == Kind::Members ? contacts::membersRowTip().text : QString();
    case Qt::DisplayRole:
        if (r.kind == Kind::Members)
            return contacts::membersRowName();
        return r.kind == Kind::Header ? r.key : r.contact ? r.contact->name() : QString();
    case Qt::SizeHintRole:
        return QSize(0, heightOf(r.kind));
    default:
        return {};
    }
}
