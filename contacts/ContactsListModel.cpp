#include "contacts/ContactsListModel.h"

#include "contacts/ContactsView.h"

#include "ui/ContactCell.h"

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
    return ContactCell::kListRowHeight;
}

ContactsListModel::ContactsListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void ContactsListModel::setRows(QList<Row> rows, bool search)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_search = search;
    m_tops.resize(m_rows.size() + 1);
    m_headers = 0;
    int top = 0;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        m_tops[i] = top;
        top += heightOf(m_rows.at(i).kind);
        m_headers += m_rows.at(i).kind == Kind::Header;
    }
    m_tops[m_rows.size()] = top;
    endResetModel();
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
    case Qt::DisplayRole:
        if (r.kind == Kind::Members)
            return ContactsView::kMembersName;
        return r.kind == Kind::Header ? r.key : r.contact ? r.contact->name() : QString();
    case Qt::SizeHintRole:
        return QSize(0, heightOf(r.kind));
    default:
        return {};
    }
}
