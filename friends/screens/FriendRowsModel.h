#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include "models/FriendInfo.h"

// The friend list's rows as one flat list: the new-friend strip under its header, the birthday rows,
// each letter's header and friends, the empty-list notice and the invite footer; or the search results
// alone. Nothing here is a widget: a rebuild costs the pointers it copies.
class FriendRowsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class Kind { Header, Strip, Letter, Birthday, Search, Empty, Footer };
    struct Row
    {
        Kind kind = Kind::Letter;
        // A header's text; the shown name of a friend row.
        QString text;
        FriendInfoPtr friendInfo;
        // The section the row stands in (0 strip, 1 birthdays, 2.. the letters), -1 for results.
        int section = -1;
        // A header's height: the strip's and the birthdays' are a point lower than the letters'.
        int height = 0;
    };

    static constexpr int kStripHeight = 68;
    static constexpr int kFriendHeight = 56;
    static constexpr int kNoticeHeight = 90;
    static constexpr int kFooterHeight = 90;
    static int heightOf(const Row &row);

    explicit FriendRowsModel(QObject *parent = nullptr);

    void setRows(QList<Row> rows);
    const Row &row(int index) const;
    // The row's top in the list's content, rows stacked without gaps; the content's height.
    int rowTop(int index) const;
    int contentHeight() const { return m_tops.isEmpty() ? 0 : m_tops.last(); }
    // The first row (its header) of a section, or -1.
    int sectionRow(int section) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
    QList<int> m_tops;
};
