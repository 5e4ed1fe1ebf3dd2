#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include "contacts/ContactsSections.h"

// The contacts tab's rows as one flat list over the tab's sections: a header per lettered section, the
// members row, the persons and the invite footer; or only the persons found by a search. The rows hold
// the tab's own person pointers; nothing here is a widget, so a reload costs the pointers it copies.
// New rows are told to the view as the rows that came, went or changed, so that one edit moves no other
// row and the list keeps its scroll.
class ContactsListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using Kind = contacts::RowKind;
    using Row = contacts::Row;
    enum Role { KindRole = Qt::UserRole + 1, KeyRole };

    static constexpr int kHeaderHeight = 26;
    static constexpr int kFooterHeight = 90;
    static constexpr int kPersonHeight = 56;
    static int heightOf(Kind kind);

    explicit ContactsListModel(QObject *parent = nullptr);

    // Takes these rows (search: the rows are results and draw their names as such). The rows kept from
    // before stay where the view has them; only the rows that went or came are removed and inserted, and
    // the kept rows are told changed, as their persons may have been edited in place. A switch between
    // search and sections resets the list.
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
    static constexpr int kMaxChangeRuns = 16;
    static constexpr int kMaxChangeRows = 64;
    // Removes and inserts the rows that went and came; false when the rows cannot be matched one to one
    // (a row found twice) or differ in too many places: the caller resets.
    bool applyChanges(QList<Row> &rows);
    void measure();

    QList<Row> m_rows;
    // m_tops[i] is the top of row i; one more entry holds the content's height.
    QList<int> m_tops;
    bool m_search = false;
    int m_headers = 0;
};
