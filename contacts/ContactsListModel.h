#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include "models/ContactInfo.h"

// The contacts tab's rows as one flat list over the tab's sections: a header per lettered section, the
// members row, the persons and the invite footer; or only the persons found by a search. The rows hold
// the tab's own person pointers; nothing here is a widget, so a reload costs the pointers it copies.
class ContactsListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class Kind { Header, Members, Person, Footer };
    struct Row
    {
        Kind kind = Kind::Person;
        // The section key of a header, else of the section the row stands in.
        QString key;
        ContactInfoPtr contact;
    };
    enum Role { KindRole = Qt::UserRole + 1, KeyRole };

    static constexpr int kHeaderHeight = 26;
    static constexpr int kFooterHeight = 90;
    static int heightOf(Kind kind);

    explicit ContactsListModel(QObject *parent = nullptr);

    // Replaces every row at once (search: the rows are results and draw their names as such).
    void setRows(QList<Row> rows, bool search);
    const Row &row(int index) const;
    bool isSearch() const { return m_search; }
    // The row's top in the list's content, rows stacked without gaps.
    int rowTop(int index) const;
    int contentHeight() const { return m_tops.isEmpty() ? 0 : m_tops.last(); }
    int headerCount() const { return m_headers; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Row> m_rows;
    // m_tops[i] is the top of row i; one more entry holds the content's height.
    QList<int> m_tops;
    bool m_search = false;
    int m_headers = 0;
};
