#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <vector>

#include "dialer/DialRows.h"
#include "dialer/T9SearchItem.h"
#include "models/CallRecord.h"

// The dial screen's rows: the history groups, or while a number is typed the search hits for it, and
// which row is expanded. The only data of the list; the row delegate paints from it.
class DialRowsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // The history groups, newest first; shown at the next reload.
    void setHistory(std::vector<CallRecord> records) { m_history = std::move(records); }
    const std::vector<CallRecord> &history() const { return m_history; }
    void removeHistoryRow(int row);
    // The rows shown from now: the hits for the number typed while searching, the history otherwise.
    void reload(bool showingSearch, const QList<T9SearchItemPtr> &hits, const QString &typed, int expandedRow);

    bool isShowingSearch() const { return m_showingSearch; }
    int expandedRow() const { return m_expandedRow; }
    int heightOf(int row) const;
    // A history row; an empty record (and a log line) past the end.
    CallRecord historyRow(int row) const;
    // A hit row as it shows; empty past the end.
    T9SearchItemWrapper hitRow(int row) const;
    // The number the row calls.
    QString rowNumber(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<CallRecord> m_history;
    QList<T9SearchItemPtr> m_hits;
    QString m_typed;
    bool m_showingSearch = false;
    int m_expandedRow = -1;
    int m_count = 0;
};
