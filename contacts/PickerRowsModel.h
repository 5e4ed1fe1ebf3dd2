#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include "models/ContactInfo.h"

// The picker's rows as one flat list: a header per lettered section and its entries, or the search
// results alone, and the invite footer of the friend modes. A row keeps the section and position it
// stands at, so that a scroll position can be remembered and found again by them.
class PickerRowsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class Kind { Header, Entry, Footer };
    struct Row
    {
        Kind kind = Kind::Entry;
        QString key;
        // 1-based section among the letter keys (0 for search results), and the entry's place in it.
        int section = 0;
        int row = -1;
        ContactInfoPtr entry;
        // The friend modes: the address of the friend's picture.
        QString faceUrl;
    };
    // What decides how an entry row looks.
    struct Look
    {
        int mode = 0;
        bool chosenTab = false;
        bool search = false;
    };

    static constexpr int kHeaderHeight = 25;
    static constexpr int kEntryHeight = 46;
    static constexpr int kFooterHeight = 90;
    static int heightOf(Kind kind);

    explicit PickerRowsModel(QObject *parent = nullptr);

    void setRows(QList<Row> rows, const Look &look);
    const Row &row(int index) const;
    const Look &look() const { return m_look; }
    // The list row of the entry at `row` of `section`, or -1.
    int rowOf(int section, int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Row> m_rows;
    Look m_look;
};
